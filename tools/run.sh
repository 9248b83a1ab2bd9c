#!/bin/sh
# Installs what is missing, builds the program and starts it.
set -e
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF -DSORVANE_BENCH=OFF
cmake --build build-release -j"$(nproc)" --target sorvane-mp3
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
  echo "sorvane-mp3 is built at build-release/bin/sorvane-mp3, but there is no display to show it on."
  echo "Run it on a desktop session, or under a virtual display:"
  echo "  xvfb-run -a build-release/bin/sorvane-mp3"
  exit 1
fi
exec build-release/bin/sorvane-mp3 "$@"
