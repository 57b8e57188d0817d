#!/usr/bin/env bash
# Static checks of the module's code (module/), the engine's (engine/) and the
# command's (cli/): clang-tidy with the checks of .clang-tidy (engine/ and
# cli/ have their own, which start from it), then cppcheck, both reading the
# compile commands of a configured (not built) tree in build-static/. Any
# finding of either fails the run.
#   scripts/ci-static.sh
# Environment: STATIC_BUILD (build folder, default build-static),
#              JOBS (parallel clang-tidy runs, default nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${STATIC_BUILD:-build-static}")
jobs=${JOBS:-$(nproc)}

# Only the compile commands are needed; the module's own flags come with them.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DFNS_BUILD_TESTS=OFF -DFNS_BUILD_TOOLS=ON -DFNS_BUILD_BENCH=OFF -DFNS_BUILD_FUZZ=OFF >/dev/null
# The built-in database's compiled source is made by a build step (it is in
# the compile commands, though no check reads it).
cmake --build "$build" --target fns_builtin_database -j "$jobs" >/dev/null

mapfile -t sources < <(git ls-files -- 'module/*.cpp' 'engine/*.cpp' 'cli/*.cpp')
if ((${#sources[@]} == 0)); then
  echo "ci-static: no sources found" >&2
  exit 1
fi

status=0
echo "== clang-tidy (${#sources[@]} files)"
# One clang-tidy per file, JOBS at a time; its findings are errors
# (WarningsAsErrors in .clang-tidy), so any finding gives a non-zero exit.
# The compile commands are GCC's: a GCC-only warning option is not clang's
# to judge.
if ! printf '%s\n' "${sources[@]}" |
    xargs -P "$jobs" -n 1 clang-tidy --quiet -p "$build" --extra-arg=-Wno-unknown-warning-option 2>/dev/null; then
  echo "== clang-tidy: findings above" >&2
  status=1
fi

echo "== cppcheck"
mkdir -p "$build/cppcheck"
# useStlAlgorithm is off: the loops it would replace walk small constant
# tables, and read more plainly as loops in code that otherwise stays C-like.
# shadowFunction is off: a local named like some member function (built,
# test, total) hides nothing that is called there, and -Wshadow, an error in
# CI's builds, catches the shadowing that can mislead. unusedStructMember is
# off: cppcheck misses members read through constant tables and comparators.
filters=()
for s in "${sources[@]}"; do filters+=("--file-filter=$PWD/$s"); done
if ! cppcheck --project="$build/compile_commands.json" "${filters[@]}" \
    --enable=warning,style,performance,portability --std=c++20 --language=c++ \
    --inline-suppr --suppress=missingIncludeSystem --suppress=unmatchedSuppression --suppress=useStlAlgorithm \
    --suppress=shadowFunction --suppress=unusedStructMember \
    --error-exitcode=1 --quiet -j "$jobs" --cppcheck-build-dir="$build/cppcheck"; then
  echo "== cppcheck: findings above" >&2
  status=1
fi
((status == 0)) && echo "== static checks: clean"
exit $status
