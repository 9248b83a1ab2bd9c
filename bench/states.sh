#!/bin/sh
# The benchmark of the list's states: builds bench_states in a Release build without
# sanitizers (build-bench beside the sources) and the batch benchmark of the commit before
# the list had states (its sources taken from git into build-bench-before), then runs the
# two side by side on a virtual X display with the xcb platform.
#
#   bench/states.sh [--runs N]
#
# Needs git, cmake, xvfb-run (tools/install-deps.sh). Run it on an idle machine.
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$SRC/build-bench
BEFORE=$SRC/build-bench-before
# The last commit whose input list was a list of bare names.
BEFORE_COMMIT=37c3dd5
if [ ! -x "$BEFORE/build/bin/bench_batch" ]; then
  rm -rf "$BEFORE/src"
  mkdir -p "$BEFORE/src"
  git -C "$SRC" archive "$BEFORE_COMMIT" | tar -x -C "$BEFORE/src"
  cmake -S "$BEFORE/src" -B "$BEFORE/build" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF -DSORVANE_BENCH=ON >/dev/null
  cmake --build "$BEFORE/build" --target bench_batch bladeenc_dll -j2 >/dev/null
fi
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF -DSORVANE_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bench_states bladeenc_dll -j2 >/dev/null
cd "$BUILD/bin"
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1280x1024x24" ./bench_states "$BEFORE/build/bin/bench_batch" "$@"
