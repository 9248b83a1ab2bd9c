#!/bin/sh
# The benchmark of the run without a window: builds bench_commandline and the program in
# a Release build without sanitizers (build-bench beside the sources, or the folder
# given), then runs it on a virtual X display with the xcb platform, which the window's
# way needs; the benchmark starts `sorvane-mp3 --encode` itself without a display.
#
#   bench/commandline.sh [build dir] [--runs N]      (e.g. bench/commandline.sh --runs 5)
#
# Needs cmake, xvfb-run and lame (tools/install-deps.sh). Run it on an idle machine.
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$SRC/build-bench
case "${1:-}" in
  ''|--*) ;;
  *) BUILD=$1; shift ;;
esac
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF -DSORVANE_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bench_commandline sorvane-mp3 bladeenc_dll -j2 >/dev/null
cd "$BUILD/bin"
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1280x1024x24" ./bench_commandline "$@"
