#!/usr/bin/env bash
# The committed data the generators under data/ write is what they write: every generator (each
# Python file under data/: the world's provinces and castles, the battle field's models, the
# layouts and pictures of data/ui/gen) runs on a copy of data/, and the copy must match the
# committed tree byte for byte, so a hand edit of a generated file (or a generator changed without
# running it) is caught.
# Usage: check_generators.sh <source root>
set -u
root=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cp -r "$root/data" "$work/data" || exit 1
# Those others read first: the castles are placed in the provinces' shapes, and the faces and the
# tutorial's pictures are read off the layouts. Any generator not named here runs afterwards, so a
# new one is checked too.
order=(world/shapes world/castles models/kassen/gen_kassen_models
       ui/gen/slg_layouts ui/gen/front_layouts ui/gen/omake_layouts ui/gen/kassen_layout ui/gen/faces
       ui/gen/slg_art ui/gen/kassen_art ui/gen/story_art ui/gen/tutorial_art)
while IFS= read -r f; do
  name=${f#"$root/data/"}
  name=${name%.py}
  [[ " ${order[*]} " == *" $name "* ]] || order+=("$name")
done < <(find "$root/data" -name '*.py' -type f | sort)
fail=0
for name in "${order[@]}"; do
  if [ ! -f "$root/data/$name.py" ]; then
    echo "data/$name.py: named in this check but not there"
    fail=1
    continue
  fi
  if ! out=$(cd "$work" && python3 -B "data/$name.py" 2>&1); then
    echo "data/$name.py failed:"
    echo "$out"
    fail=1
  fi
done
# A generator's output that differs from, or is missing in, the committed tree.
diffs=$(diff -rq "$root/data" "$work/data" 2>&1)
if [ -n "$diffs" ]; then
  echo "${diffs//$work\/data/<generated>}"
  echo "the committed data differs from what its generator under data/ writes: run the generator instead of editing its output"
  fail=1
fi
exit $fail
