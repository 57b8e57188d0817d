#!/usr/bin/env bash
# Builds everything in build/ (benchmarks included, so that they keep building)
# and runs the whole test suite, quick and slow tests alike, then the Python
# package's tests (scripts/python-test.sh, over the library built here).
# Environment: JOBS (parallel build jobs and tests, default nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DFNS_BUILD_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
scripts/python-test.sh build
