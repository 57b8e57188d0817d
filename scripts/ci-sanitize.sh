#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UBSan (build-asan/),
# leak detection on, stopping at the first report. The module is built with
# the same flags and dlopen'd by the instrumented test programs.
#   scripts/ci-sanitize.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
# The tests labelled slow (the long search against the reference) run in the
# release suite; here they would take many times as long.
ctest --preset asan -j "$jobs" -LE slow
