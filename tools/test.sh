#!/bin/sh
# Installs what is missing, then builds and runs every test three ways:
#  1. AddressSanitizer and UndefinedBehaviorSanitizer: every suite (build-test);
#  2. ThreadSanitizer: the suites of the code that runs on worker threads (build-tsan);
#  3. the Release configuration with its default options, tests and benchmarks
#     included, built as users and packagers build it (build-release-all);
# then every fuzz target for a short time, and last the Debian package: built with
# tools/package.sh and checked (tests/package/check.sh).
set -e
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs="$(nproc)"

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DSORVANE_SANITIZE=ON
cmake --build build-test -j"$jobs"
(cd build-test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DSORVANE_TSAN=ON -DSORVANE_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target threaded_tests
(cd build-tsan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" -L threaded)

cmake -S . -B build-release-all -DCMAKE_BUILD_TYPE=Release
cmake --build build-release-all -j"$jobs"

# Fuzz targets (clang and libFuzzer, built in build-fuzz): each parser of outside bytes
# runs 12 seconds, about a minute and a half in all. tests/run-fuzz.sh SECONDS runs them
# longer.
sh tests/run-fuzz.sh 12

# The Debian package (build-package, out/): its files, dependencies and lintian, its
# desktop entry, metadata and manual page, and the program installed from it into a
# scratch root and run by a user who is not root.
sh tests/package/check.sh
