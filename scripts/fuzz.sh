#!/usr/bin/env bash
# Builds the fuzz targets with AFL++ and runs each for FUZZ_SECONDS (default 60) on its seeds, up to
# JOBS targets at once, then prints every target's rate and findings. Crashing inputs are left in
# build/fuzz/findings/<family>/default/crashes; copy one to fuzz/regressions/<family>/ with its mend
# so that the normal build replays it from then on. FUZZ_TARGETS="save script" runs only those.
set -eu
cd "$(dirname "$0")/.."
secs=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}

if ! command -v afl-g++-fast >/dev/null || ! command -v afl-fuzz >/dev/null; then
  echo "installing afl++"
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y afl++; else sudo apt-get install -y afl++; fi
fi

# The sample data comes from the release build when there is one (built there by the normal
# tools), so that the fuzzing build compiles only the targets and their libraries.
sample=()
if [ -f build/release/build.ninja ]; then
  cmake --build build/release --target sample_data -j "$jobs"
  sample=("-DV4_FUZZ_SAMPLE_DIR=$PWD/build/release/game")
fi

# GCC plugin mode (afl-g++-fast) first: AFL++'s libFuzzer-compatible driver with its deferred fork
# server and persistent loop. Distribution packages may ship a plugin built for another build of
# the same GCC, which refuses to load; then AFL++'s classic GCC mode (afl-g++, assembler
# instrumentation) with our own driver, built without instrumentation, which gives the same:
# the set-up once, before the fork server, and many inputs per child.
probe=$(mktemp -d)
printf 'int main(void) { return 0; }\n' > "$probe/p.c"
mkdir -p build/fuzz
if AFL_QUIET=1 afl-gcc-fast "$probe/p.c" -o "$probe/p" >/dev/null 2>&1; then
  mode=plugin
  extra=()
else
  mode=classic
  echo "afl-gcc-fast does not work with this GCC; using afl-g++ (classic GCC mode)"
  c++ -O2 -std=c++20 -c fuzz/afl_classic_driver.cpp -o build/fuzz/afl-classic-driver.o
  # AddressSanitizer hangs the fork server in this mode: crashes are found by their signal, and
  # the ASan build replays them once they are under fuzz/regressions/.
  extra=(-DCMAKE_C_COMPILER=afl-gcc -DCMAKE_CXX_COMPILER=afl-g++ -DV4_SANITIZE=OFF
         "-DV4_FUZZ_DRIVER=$PWD/build/fuzz/afl-classic-driver.o")
fi
rm -rf "$probe"
if [ "$(cat build/fuzz/.mode 2>/dev/null)" != "$mode" ] || [ ! -f build/fuzz/build.ninja ]; then
  rm -rf build/fuzz/CMakeCache.txt build/fuzz/CMakeFiles
fi
cmake --preset fuzz "${extra[@]}" "${sample[@]}" >/dev/null
echo "$mode" > build/fuzz/.mode
cmake --build build/fuzz --target fuzz_targets -j "$jobs"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
# Other work shares the machine: no pinning to a core. The set-up before the fork server (copying
# sample data, making slots) may take seconds.
export AFL_NO_AFFINITY=1 AFL_FORKSRV_INIT_TMOUT=60000
# Loads read whole files of up to megabytes: malloc keeps such blocks on its heap instead of mapping
# and unmapping (and page-faulting) them anew on every run.
export GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824

families=()
for list in build/fuzz/fuzz/*.seeds; do
  family=$(basename "$list" .seeds)
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $family "* ]]; then continue; fi
  families+=("$family")
done

# One target: seeds, then afl-fuzz for secs; its module folders go to a scratch folder that is
# removed afterwards (afl-fuzz ends the fork server with a kill, which skips the target's clean-up).
run_one() {
  local family=$1 list=build/fuzz/fuzz/$1.seeds
  local in=build/fuzz/seeds/$family out=build/fuzz/findings/$family
  rm -rf "$in" "$out"; mkdir -p "$in" "$out"
  # AFL++ takes seeds up to 1 MB; larger sample files are left out.
  while IFS= read -r p; do
    [ -n "$p" ] || continue
    find "$p" -type f -size -1024k ! -name '.*' 2>/dev/null | while IFS= read -r f; do
      cp "$f" "$in/$(basename "$f")"
    done
  done < "$list"
  if [ -z "$(ls -A "$in")" ]; then printf 'seed\n' > "$in/seed"; fi
  local scratch
  scratch=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp )/v4fuzz-$family-XXXXXX")
  # The input reaches the target by stdin (AFL++'s own driver takes it from shared memory).
  V4_FUZZ_TMP=$scratch afl-fuzz -V "$secs" -t 2000 -i "$in" -o "$out" -- "build/fuzz/fuzz/fuzz_$family" \
    >"$out.log" 2>&1 || echo "afl-fuzz failed for $family (see $out.log)" >"$out.failed"
  rm -rf "$scratch"
}

echo "fuzzing ${#families[@]} targets for $secs s each, $jobs at once"
rm -f build/fuzz/findings/*.failed
running=0
for family in "${families[@]}"; do
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
  echo "== $family started $(date -u +%H:%M:%S)"
  run_one "$family" &
  running=$((running + 1))
done
wait

found=0
printf '\n%-8s %10s %8s %7s %8s %6s %8s\n' target execs exec/s corpus crashes hangs stability
for family in "${families[@]}"; do
  out=build/fuzz/findings/$family
  st=$out/default/fuzzer_stats
  if [ -f "$out.failed" ] || [ ! -f "$st" ]; then
    printf '%-8s failed (see %s.log)\n' "$family" "$out"
    found=1
    continue
  fi
  stat() { awk -v k="$1" '$1 == k { print $3 }' "$st"; }
  crashes=$(find "$out"/default/crashes -type f ! -name README.txt 2>/dev/null | wc -l)
  hangs=$(find "$out"/default/hangs -type f 2>/dev/null | wc -l)
  printf '%-8s %10s %8s %7s %8s %6s %8s\n' "$family" "$(stat execs_done)" "$(stat execs_per_sec)" \
    "$(stat corpus_count)" "$crashes" "$hangs" "$(stat stability)"
  if [ "$crashes" -gt 0 ] || [ "$hangs" -gt 0 ]; then found=1; fi
done
if [ "$found" -ne 0 ]; then echo "findings or failures: see build/fuzz/findings/<target>/default"; fi
exit $found
