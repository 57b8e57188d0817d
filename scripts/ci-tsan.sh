#!/usr/bin/env bash
# ThreadSanitizer on what runs threads: the engine's tests (entries matched
# from many threads at once) and fns-classify's tests, which run the program
# with several workers (-j N), and the library's, which share one classifier
# between threads. Everything they use, the module and the
# classifier included, is built with -fsanitize=thread in build-tsan/
# (cmake --preset tsan). A race reported in any process, the classifier's
# own runs included, fails the step: each report goes to a log file of its
# own, and any such file is a failure even when the test itself passed.
#   scripts/ci-tsan.sh
# Environment: JOBS (parallel build jobs, default nproc; above 1, the three
#              programs run side by side).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build=$PWD/build-tsan

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"

reports=$build/tsan-reports
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:log_path=$reports/tsan"

# Run as one process each, so the whole of each program is watched; the
# programs spawn the classifier themselves. With more than one job they run
# side by side, each one's output kept apart and printed in turn.
status=0
programs=(host_tests cli_tests library_tests)
pids=()
for program in "${programs[@]}"; do
  if ((jobs > 1)); then
    "$build/$program" --gtest_brief=1 >"$reports/$program.out" 2>&1 &
    pids+=($!)
  else
    echo "== tsan $program"
    "$build/$program" --gtest_brief=1 || { echo "== $program: FAILED under ThreadSanitizer" >&2; status=1; }
  fi
done
for i in "${!pids[@]}"; do
  program=${programs[i]}
  code=0
  wait "${pids[i]}" || code=$?
  echo "== tsan $program"
  cat "$reports/$program.out"
  ((code == 0)) || { echo "== $program: FAILED under ThreadSanitizer" >&2; status=1; }
done

shopt -s nullglob
logs=("$reports"/tsan.*)
if ((${#logs[@]})); then
  echo "== ThreadSanitizer reports:" >&2
  cat "${logs[@]}" >&2
  status=1
fi
((status == 0)) && echo "== tsan: no race reported"
exit $status
