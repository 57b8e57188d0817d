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
# The long search against the reference (LongSearch) runs in the
# release suite; here it would take many times as long. Every other test, the
# slow ones included, runs here.
ctest --preset asan -j "$jobs" -E '^Shards/LongSearch\.'
