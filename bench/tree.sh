#!/usr/bin/env bash
# Classifying a whole tree against only listing it: times, side by side in
# one run, `fns-classify -r TREE` on its default workers beside
# `fdfind -t f -H -I . TREE` (fd, a parallel walker, listing the files and
# reading none), and `fns-classify -r -j 1 TREE` beside `find TREE -type f`.
#
#   bench/tree.sh [BUILD_DIR]     (default: build; TREE=DIR walks another tree
#                                  than /usr; CPUS=2,3 runs everything on those
#                                  cores only, as on a small CI machine)
#
# Needs fns-classify in BUILD_DIR (a Release build), fdfind (Debian's
# fd-find, which setup.sh --all installs; only this script runs it) and
# hyperfine when present (plain timing otherwise).
set -euo pipefail
script=$(readlink -f "$0")
cd "$(dirname "$script")/.."
build=${1:-build}
tree=${TREE:-/usr}
classify=$build/fns-classify
[[ -x $classify ]] || { echo "bench/tree.sh: $classify is missing; build first" >&2; exit 2; }
command -v fdfind >/dev/null || { echo "bench/tree.sh: fdfind is missing (apt-get install fd-find)" >&2; exit 2; }

if [[ -n ${CPUS:-} && -z ${FNS_BENCH_PINNED:-} ]]; then
  # Re-run under taskset: nproc, fd's threads and fns-classify's default workers follow.
  FNS_BENCH_PINNED=1 exec taskset -c "$CPUS" "$script" "$build"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Warm the caches (directories, inodes, every file's first page) before any timing.
"$classify" -r "$tree" >/dev/null 2>&1 || true
"$classify" -r "$tree" >/dev/null 2>&1 || true
files=$(fdfind -t f -H -I . "$tree" 2>/dev/null | wc -l)
lines=$("$classify" -r "$tree" 2>/dev/null | wc -l)
cores=$(nproc)
echo "$tree: $files regular files (fns-classify writes $lines lines: links, FIFOs and sockets too), nproc $cores, $(uname -m)"

declare -A seconds
if command -v hyperfine >/dev/null; then
  json=$work/times.json
  hyperfine --style basic --warmup 3 --min-runs 15 --ignore-failure --export-json "$json" \
    -n fdfind "fdfind -t f -H -I . $tree" \
    -n classify-default "$classify -r $tree" \
    -n find "find $tree -type f" \
    -n classify-j1 "$classify -r -j 1 $tree"
  # Medians, which a stray slow run moves less than means.
  while read -r name value; do seconds[$name]=$value; done < <(
    python3 - "$json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(r["command"], r["median"])
PY
  )
else
  # Plain timing: the best of 15 runs of each.
  best() {
    local best_ns=0 start end i
    for i in $(seq 15); do
      start=$(date +%s%N)
      "$@" >/dev/null 2>&1 || true
      end=$(date +%s%N)
      if ((best_ns == 0 || end - start < best_ns)); then best_ns=$((end - start)); fi
    done
    awk -v ns="$best_ns" 'BEGIN { printf "%.6f", ns / 1e9 }'
  }
  seconds[fdfind]=$(best fdfind -t f -H -I . "$tree")
  seconds[classify-default]=$(best "$classify" -r "$tree")
  seconds[find]=$(best find "$tree" -type f)
  seconds[classify-j1]=$(best "$classify" -r -j 1 "$tree")
fi

awk -v n="$files" -v fd="${seconds[fdfind]}" -v all="${seconds[classify-default]}" -v find="${seconds[find]}" \
    -v one="${seconds[classify-j1]}" -v cores="$cores" 'BEGIN {
  printf "\n%-34s %10s %14s %12s\n", "", "seconds", "files/s", "vs listing"
  printf "%-34s %10.4f %14.0f %11s\n", "fdfind -t f -H -I (listing only)", fd, n / fd, "1.00x"
  printf "%-34s %10.4f %14.0f %11.2fx\n", "fns-classify -r (" cores " workers)", all, n / all, all / fd
  printf "%-34s %10.4f %14.0f %11s\n", "find -type f (listing only)", find, n / find, "1.00x"
  printf "%-34s %10.4f %14.0f %11.2fx\n", "fns-classify -r -j 1", one, n / one, one / find
  if (cores >= 8)
    printf "\ngoal: default workers within 1.3x fdfind'"'"'s listing: %s (%.2fx)\n", all <= 1.3 * fd ? "met" : "MISSED", all / fd
  else
    printf "\n(the 1.3x goal is set for 8 cores or more; here %.2fx fdfind'"'"'s listing)\n", all / fd
}'
