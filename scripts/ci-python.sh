#!/usr/bin/env bash
# CI's check of the Python package as a user installs it: the command built
# in build-python/ (to compare answers with), then one pip install of the
# source tree that builds libfns_classify itself, and the package's tests.
# Environment: JOBS (default nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake -S . -B build-python -G Ninja -DCMAKE_BUILD_TYPE=Release -DFNS_BUILD_TESTS=OFF
cmake --build build-python -j "$jobs" --target fns-classify
FRESH=1 JOBS=$jobs scripts/python-test.sh build-python
