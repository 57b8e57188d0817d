#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, ASan + UBSan) and runs them.
#   fuzz/run.sh TARGET|all SECONDS [JOBS]
# TARGET is a fuzzer name (fuzz_build_match, fuzz_cookies, fuzz_matcher) or
# "all" for each in turn. Each runs SECONDS seconds with JOBS parallel workers
# (default 1). The seeds in fuzz/corpus/TARGET are only read; what the fuzzer
# finds goes to build-fuzz/corpus/TARGET, crashes to build-fuzz/artifacts/.
# Environment: FUZZ_BUILD (build folder, default build-fuzz).
# Exits non-zero when any fuzzer failed; a target that is not built is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

if (($# < 2)); then
  echo "usage: fuzz/run.sh TARGET|all SECONDS [JOBS]" >&2
  exit 2
fi
target=$1 seconds=$2 jobs=${3:-1}
build=${FUZZ_BUILD:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFNS_BUILD_FUZZ=ON -DFNS_BUILD_TESTS=OFF -DFNS_BUILD_TOOLS=OFF -DFNS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

if [[ $target == all ]]; then
  targets=()
  for source in fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("$name")
  done
else
  targets=("$target")
fi

root=$PWD
build=$(realpath -m "$build")
status=0
for t in "${targets[@]}"; do
  exe=$build/$t
  if [[ ! -x $exe ]]; then
    echo "== $t: not built, skipped"
    continue
  fi
  corpus=$build/corpus/$t artifacts=$build/artifacts logs=$build/logs/$t
  mkdir -p "$corpus" "$artifacts" "$logs"
  rm -f "$logs"/fuzz-*.log
  seeds=()
  [[ -d fuzz/corpus/$t ]] && seeds=("$root/fuzz/corpus/$t")
  # -close_fd_mask=2 silences the module's own diagnostic; sanitizer reports
  # and the fuzzer's status still come through.
  args=(-max_total_time="$seconds" -timeout=30 -close_fd_mask=2 -print_final_stats=1
        -artifact_prefix="$artifacts/$t-")
  [[ -f fuzz/$t.dict ]] && args+=(-dict="$root/fuzz/$t.dict")
  echo "== $t: ${seconds}s, $jobs job(s)"
  if ((jobs > 1)); then
    # One log per worker: build-fuzz/logs/TARGET/fuzz-N.log.
    (cd "$logs" && "$exe" -jobs="$jobs" -workers="$jobs" "${args[@]}" "$corpus" "${seeds[@]}" >/dev/null 2>&1) \
      || status=1
    grep -h -E "^stat::number_of_executed_units" "$logs"/fuzz-*.log || true
  else
    "$exe" "${args[@]}" "$corpus" "${seeds[@]}" >"$logs/fuzz-0.log" 2>&1 || status=1
    tail -n 12 "$logs/fuzz-0.log"
  fi
  if grep -q -E "^(==[0-9]+==ERROR|SUMMARY:|.*runtime error)" "$logs"/fuzz-*.log; then status=1; fi
  ((status == 0)) || echo "== $t: FAILED, see $logs/ and $artifacts/"
done
exit $status
