#!/usr/bin/env bash
# A sweep of the automatic player over many seeds, to catch a stop on seeds the tests do not run:
# story runs on `stories` seeds of `runs` runs each and strategy games on `games` seeds of `seasons`
# seasons each, `jobs` at a time (default: every core). Each run's log is kept under <build>/sweep/;
# prints one line per stopped run with its first lines, then a summary, and fails when one stopped.
# Usage: sweep.sh <build dir> [stories] [runs] [games] [seasons] [first seed] [jobs]
# Defaults: 40 story seeds x 10 runs, 3 strategy seeds x 12 seasons, seeds from 1000 on.
set -u
build=${1:?usage: sweep.sh <build dir> [stories] [runs] [games] [seasons] [first seed] [jobs]}
stories=${2:-40} runs=${3:-10} games=${4:-3} seasons=${5:-12} first=${6:-1000}
jobs=${7:-$(nproc)}
player="$build/bin/v4play"
game="$build/game"
logs="$build/sweep"
if [ ! -x "$player" ] || [ ! -d "$game" ]; then
  echo "sweep: no $player or $game (build the release preset first)" >&2
  exit 2
fi
rm -rf "$logs"
mkdir -p "$logs"
start=$(date +%s)
export V4_SWEEP_PLAYER="$player" V4_SWEEP_GAME="$game" V4_SWEEP_LOGS="$logs"
{
  for s in $(seq "$first" $((first + stories - 1))); do echo "story $s --story --runs $runs"; done
  for s in $(seq "$first" $((first + games - 1))); do echo "seasons $s --seasons $seasons"; done
} | xargs -P "$jobs" -L 1 bash -c '
  kind=$0 seed=$1
  shift
  "$V4_SWEEP_PLAYER" "$V4_SWEEP_GAME" --seed "$seed" "$@" > "$V4_SWEEP_LOGS/$kind-$seed.log" 2>&1
  echo $? > "$V4_SWEEP_LOGS/$kind-$seed.rc"' || true
ok=0 stopped=0
for rc in "$logs"/*.rc; do
  [ -e "$rc" ] || continue
  if [ "$(cat "$rc")" = 0 ]; then
    ok=$((ok + 1))
  else
    stopped=$((stopped + 1))
    log=${rc%.rc}.log
    name=$(basename "$log" .log)
    echo "== $name (exit $(cat "$rc")): seed ${name#*-}, log $log"
    grep -A 12 -m 1 '^stuck:' "$log" || tail -n 12 "$log"
  fi
done
expected=$((stories + games))
missing=$((expected - ok - stopped))
echo "sweep: $stories story seeds x $runs runs, $games strategy seeds x $seasons seasons, seeds from $first," \
  "$jobs at a time, $(($(date +%s) - start)) s; logs in $logs"
echo "sweep: $ok passed, $((stopped + missing)) failed"
[ "$stopped" = 0 ] && [ "$missing" = 0 ]
