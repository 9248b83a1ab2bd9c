#!/bin/sh
# The list benchmark: builds it in a Release build without sanitizers (build-bench beside
# the sources, or the folder given), then runs it on a virtual X display with the xcb
# platform: the entry model and its view, and beside it the QListWidget the list was,
# each in a process of its own.
#
#   bench/biglist.sh [build dir] [--entries N]
#
# Needs cmake and xvfb-run (tools/install-deps.sh). Run it on an idle machine.
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$SRC/build-bench
case "${1:-}" in
  ''|--*) ;;
  *) BUILD=$1; shift ;;
esac
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF -DSORVANE_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bench_biglist bladeenc_dll -j2 >/dev/null
cd "$BUILD/bin"
for way in model listwidget; do
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" ./bench_biglist --way "$way" "$@"
done
