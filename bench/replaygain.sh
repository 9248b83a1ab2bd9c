#!/bin/sh
# The benchmark of ReplayGain's cost in the batch run with its figures and ratios: builds
# it in a Release build without sanitizers (build-bench beside the sources, or the folder
# given), then runs it on a virtual X display with the xcb platform, as the program meets
# a desktop.
#
#   bench/replaygain.sh [build dir] [--runs N]      (e.g. bench/replaygain.sh --runs 3)
#
# Needs cmake, xvfb-run, lame and loudgain (tools/install-deps.sh). Run it on an idle
# machine.
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$SRC/build-bench
case "${1:-}" in
  ''|--*) ;;
  *) BUILD=$1; shift ;;
esac
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF -DSORVANE_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bench_replaygain bladeenc_dll -j2 >/dev/null
cd "$BUILD/bin"
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1280x1024x24" ./bench_replaygain "$@"
