#!/usr/bin/env bash
# CI's check of the Python package as a user installs it: the command built
# in build-python/ (to compare answers with; CLASSIFY_BUILD's if given), then
# one pip install of the source tree that builds libfns_classify itself, and
# the package's tests.
# Environment: JOBS (default nproc), CLASSIFY_BUILD (a release build
# folder whose fns-classify is used instead, CI's test suite's build/).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
if [[ -n ${CLASSIFY_BUILD:-} ]]; then
  mkdir -p build-python
  FNS_CLASSIFY_COMMAND=$(realpath -m "$CLASSIFY_BUILD/fns-classify")
  export FNS_CLASSIFY_COMMAND
else
  cmake -S . -B build-python -G Ninja -DCMAKE_BUILD_TYPE=Release -DFNS_BUILD_TESTS=OFF
  cmake --build build-python -j "$jobs" --target fns-classify
fi
FRESH=1 JOBS=$jobs scripts/python-test.sh build-python
