#!/usr/bin/env bash
# Line and branch coverage of the module (module/) by the whole test suite:
# a Debug build with gcov counters in build-coverage/ (cmake --preset
# coverage), every test run, then gcovr's report, per file and in all, on the
# standard output, and as HTML pages in build-coverage/coverage/index.html.
# The module's code is counted wherever the tests reach it: loaded as
# fns_mgr.so (by the module, engine and classifier tests) and linked in (unit,
# matcher and allocation tests).
# A report, not a gate: it fails only when the build or a test does.
#   scripts/coverage.sh            (needs scripts/setup.sh --all, for gcovr)
# Environment: JOBS (parallel build jobs and tests, default nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build=$PWD/build-coverage

cmake --preset coverage >/dev/null
cmake --build --preset coverage -j "$jobs"

# Counters from an earlier run would be added to this one's.
find "$build" -name '*.gcda' -delete
# The long search against the reference (LongSearch) runs in the release suite; with
# counters it would take many times as long.
ctest --preset coverage -j "$jobs" -E '^Shards/LongSearch\.'

# Branches the compiler adds for exceptions and ones it knows are never
# taken are not the code's own. The counters are read once, into a
# tracefile that each report then formats.
mkdir -p "$build/coverage"
tracefile=$build/coverage/coverage.json
gcovr --root "$PWD" --object-directory "$build" \
  --filter "$PWD/module/" \
  --exclude-unreachable-branches --exclude-throw-branches --json "$tracefile"
report=(gcovr --root "$PWD" --add-tracefile "$tracefile")
echo
echo "== lines, per file"
"${report[@]}" --txt
echo
echo "== branches, per file"
"${report[@]}" --txt --branches
"${report[@]}" --html-details "$build/coverage/index.html" --print-summary
echo "== details: $build/coverage/index.html"
