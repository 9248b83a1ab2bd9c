#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time.
#   tests/run-fuzz.sh SECONDS [TARGET...]
# SECONDS is the time for each target; the targets default to all of them. The corpus of
# each target (seeded by the target's own code) grows in $FUZZ_BUILD_DIR/fuzz/corpus,
# inputs that fail are kept in $FUZZ_BUILD_DIR/fuzz/artifacts, logs in .../fuzz/logs.
# Exits non-zero when a target finds a failing input.
set -e
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || ! [ "$1" -gt 0 ] 2>/dev/null; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
targets=${*:-"fuzz_wavinfo fuzz_id3v1 fuzz_registry fuzz_bladeenc fuzz_audioinput fuzz_tagsource fuzz_replaygainframes fuzz_id3v2frames fuzz_mirrorrecord"}
build=${FUZZ_BUILD_DIR:-build-fuzz}

tools/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DSORVANE_FUZZ=ON -DSORVANE_TESTS=OFF -DSORVANE_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target $targets

work="$build/fuzz"
passed=0
failed=0
for t in $targets; do
  mkdir -p "$work/corpus/$t" "$work/artifacts/$t" "$work/logs"
  log="$work/logs/$t.log"
  echo "== $t: $seconds s"
  # A smaller quarantine than ASan's 256 MiB keeps a long run's memory flat.
  if SORVANE_FUZZ_SEEDS="$work/corpus/$t" UBSAN_OPTIONS=print_stacktrace=1 \
     ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64}" \
     "$work/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$work/artifacts/$t/" "$work/corpus/$t" >"$log" 2>&1; then
    passed=$((passed + 1))
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log"
  else
    failed=$((failed + 1))
    tail -n 60 "$log"
    echo "$t FAILED; the input is in $work/artifacts/$t/"
  fi
done
echo "fuzz targets: $passed clean, $failed with a failing input"
[ "$failed" -eq 0 ]
