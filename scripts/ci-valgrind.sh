#!/usr/bin/env bash
# The module's own test programs under valgrind memcheck, then the classifier
# library's, all built in build-valgrind/:
# any invalid read or write, use of an uninitialised value, or a definite or
# indirect leak fails the run. The build is optimised with debug information,
# the way the module ships, and without sanitizers, which valgrind cannot
# run beside.
#   scripts/ci-valgrind.sh
# Environment: VALGRIND_BUILD (build folder, default build-valgrind),
#              LIBRARY_CALLS (calls of the library's run, default 200000),
#              JOBS (parallel build jobs, default nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${VALGRIND_BUILD:-build-valgrind}")
jobs=${JOBS:-$(nproc)}

# One build folder for both halves, with only the programs valgrind runs
# (and what they load or spawn) built.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFNS_BUILD_TESTS=ON -DFNS_BUILD_TOOLS=ON -DFNS_BUILD_BENCH=OFF -DFNS_BUILD_FUZZ=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fns_mgr module_tests unit_tests alloc_tests c_host_test \
  library_tests library_soak fns-classify fns_fixture_pie

# The whole of each program runs in one valgrind process, which is far
# quicker than one per test case. c_host_test is the host written in C,
# given the module to load.
programs=()
for p in module_tests unit_tests alloc_tests c_host_test; do
  [[ -x $build/$p ]] && programs+=("$p")
done
if ((${#programs[@]} == 0)); then
  echo "ci-valgrind: no test program was built" >&2
  exit 1
fi

# alloc_tests puts its own malloc family in front of the C library's to fail
# allocations on purpose; valgrind would replace it with its own and make
# those tests fail. nouserintercepts leaves a program's own malloc alone and
# still watches the C library's, which that malloc forwards to.
status=0
for p in "${programs[@]}"; do
  echo "== valgrind $p"
  log=$build/valgrind-$p.log
  args=(--gtest_brief=1)
  [[ $p == c_host_test ]] && args=("$build/fns_mgr.so")
  if valgrind --tool=memcheck --soname-synonyms=somalloc=nouserintercepts \
      --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
      --track-origins=yes --child-silent-after-fork=yes --log-file="$log" \
      "$build/$p" "${args[@]}"; then
    echo "== $p: clean"
  else
    echo "== $p: FAILED under valgrind" >&2
    cat "$log" >&2
    status=1
  fi
done

# The classifier library: its tests (they spawn fns-classify, which
# valgrind leaves alone) and many calls in a row.
library_build=$build
for run in "library_tests --gtest_brief=1" "library_soak ${LIBRARY_CALLS:-200000} $library_build"; do
  read -r p args <<<"$run"
  echo "== valgrind $p"
  log=$library_build/valgrind-$p.log
  # shellcheck disable=SC2086
  if valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
      --track-origins=yes --child-silent-after-fork=yes --log-file="$log" \
      "$library_build/$p" $args; then
    echo "== $p: clean"
  else
    echo "== $p: FAILED under valgrind" >&2
    cat "$log" >&2
    status=1
  fi
done
exit $status
