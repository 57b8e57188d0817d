#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, ASan + UBSan) and runs them.
#   fuzz/run.sh TARGET|all SECONDS [WORKERS]
#   fuzz/run.sh --build-only       builds them all, runs none
# TARGET is a fuzzer name (fuzz_build_match, fuzz_cookies, fuzz_matcher, fuzz_elf, fuzz_describers) or
# "all" for every fuzz/fuzz_*.cpp in turn. Each runs SECONDS seconds with
# WORKERS parallel processes (default 1; more use libFuzzer's fork mode, which
# stops at the first crash). The seeds in fuzz/corpus/TARGET are only read;
# what the fuzzer finds goes to build-fuzz/corpus/TARGET, crashes to
# build-fuzz/artifacts/. A fuzzer's own reports (a disagreement with the
# reference: pattern, name and both answers) and each crash input, in
# base64, are printed here as well, so that CI's log alone reproduces it:
#   base64 -d > crash <<< '...'; build-fuzz/TARGET crash
# Environment: FUZZ_BUILD (build folder, default build-fuzz),
#              JOBS (parallel build jobs, default nproc),
#              FUZZ_PREBUILT=1 (run what --build-only built, without touching
#              the build: several runs may then share one folder at once).
# Exits non-zero when any fuzzer failed, or when a target has a source in
# fuzz/ but was not built.
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=0
[[ ${1:-} == --build-only ]] && build_only=1
if ((!build_only && $# < 2)); then
  echo "usage: fuzz/run.sh TARGET|all SECONDS [WORKERS], or fuzz/run.sh --build-only" >&2
  exit 2
fi
target=${1:-} seconds=${2:-} workers=${3:-1}
build=${FUZZ_BUILD:-build-fuzz}

# Every fuzzer is built in one folder, so the module's instrumented objects
# are compiled once for all of them.
if [[ -z ${FUZZ_PREBUILT:-} ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFNS_BUILD_FUZZ=ON -DFNS_BUILD_TESTS=OFF -DFNS_BUILD_TOOLS=OFF -DFNS_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j "${JOBS:-$(nproc)}"
fi
((build_only)) && exit 0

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
    echo "== $t: FAILED, not built" >&2
    status=1
    continue
  fi
  corpus=$build/corpus/$t artifacts=$build/artifacts logs=$build/logs/$t
  mkdir -p "$corpus" "$artifacts" "$logs"
  rm -f "$logs"/fuzz*.log
  seeds=()
  [[ -d fuzz/corpus/$t ]] && seeds=("$root/fuzz/corpus/$t")
  # -close_fd_mask=2 silences the module's own diagnostic; sanitizer reports,
  # the fuzzer's status and the fuzzers' own reports (written to a copy of
  # stderr taken before libFuzzer closes it, fuzz/fuzz_report.h) still come
  # through.
  args=(-max_total_time="$seconds" -timeout=30 -close_fd_mask=2 -print_final_stats=1
        -artifact_prefix="$artifacts/$t-")
  [[ -f fuzz/$t.dict ]] && args+=(-dict="$root/fuzz/$t.dict")
  echo "== $t: ${seconds}s, $workers worker(s)"
  failed=0
  ((workers > 1)) && args+=(-fork="$workers")
  started=$logs/started
  touch "$started"
  "$exe" "${args[@]}" "$corpus" "${seeds[@]}" >"$logs/fuzz.log" 2>&1 || failed=1
  grep -E "^(stat::number_of_executed_units|stat::new_units_added|Done )|^#[0-9]+: .*job:" "$logs/fuzz.log" |
    tail -n 4 || true
  if grep -q -E "^(==[0-9]+==ERROR|SUMMARY:|.*runtime error)" "$logs/fuzz.log"; then failed=1; fi
  grep -E "(DISAGREEMENT|CHECK FAILED)" "$logs/fuzz.log" | head -n 20 || true
  while IFS= read -r -d '' crash; do
    failed=1
    echo "== $t: crash input $crash ($(stat -c %s "$crash") bytes), base64:"
    base64 -w 0 "$crash"
    echo
  done < <(find "$artifacts" -maxdepth 1 -type f -name "$t-*" -newer "$started" -print0)
  if ((failed)); then
    echo "== $t: FAILED, see $logs/fuzz.log and $artifacts/" >&2
    status=1
  fi
done
exit $status
