#!/bin/sh
# Installs what is missing, builds with the sanitizers and runs every test.
set -e
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DSORVANE_SANITIZE=ON
cmake --build build-test -j"$(nproc)"
cd build-test
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
# Fuzz targets (clang and libFuzzer, built in build-fuzz): each parser of outside bytes
# runs 12 seconds, under a minute in all. tests/run-fuzz.sh SECONDS runs them longer.
cd .. && sh tests/run-fuzz.sh 12
