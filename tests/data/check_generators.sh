#!/usr/bin/env bash
# The committed data the generators under data/ui/gen/ write is what they write: each runs on a
# copy of data/ and the copy must match the committed tree byte for byte, so a hand edit of a
# generated file (or a generator changed without running it) is caught.
# Usage: check_generators.sh <source root>
set -u
root=$1
gen=$root/data/ui/gen
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cp -r "$root/data" "$work/data" || exit 1
# Layouts first: the faces and the tutorial's pictures are read off them. Any generator not named
# here runs afterwards, so a new one is checked too.
order=(slg_layouts front_layouts omake_layouts kassen_layout faces slg_art kassen_art story_art tutorial_art)
for f in "$gen"/*.py; do
  name=$(basename "$f" .py)
  [[ " ${order[*]} " == *" $name "* ]] || order+=("$name")
done
fail=0
for name in "${order[@]}"; do
  if [ ! -f "$gen/$name.py" ]; then
    echo "$name.py: named in this check but not in data/ui/gen"
    fail=1
    continue
  fi
  if ! out=$(cd "$work" && python3 -B "data/ui/gen/$name.py" 2>&1); then
    echo "$name.py failed:"
    echo "$out"
    fail=1
  fi
done
# A generator's output that differs from, or is missing in, the committed tree.
diffs=$(diff -rq "$root/data" "$work/data" 2>&1)
if [ -n "$diffs" ]; then
  echo "${diffs//$work\/data/<generated>}"
  echo "the committed data differs from what data/ui/gen writes: run the generator instead of editing its output"
  fail=1
fi
exit $fail
