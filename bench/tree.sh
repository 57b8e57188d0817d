#!/usr/bin/env bash
# Classifying a whole tree against only listing it: times, side by side in
# one run, `fns-classify -r TREE` on its default workers beside
# `fdfind -t f -H -I . TREE` (fd, a parallel walker, listing the files and
# reading none), and `fns-classify -r -j 1 TREE` beside `find TREE -type f`;
# and both beside fns-walk-loop, a walk that does for every file the least a
# classifier must (status, open, fstat, read 4 KiB, close) on threads with
# descriptor tables of their own, at its fastest thread count and on one
# thread: the machine's limit. Peak memory (RSS) is given beside fdfind's.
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
walk=$build/fns-walk-loop
for program in "$classify" "$walk"; do
  [[ -x $program ]] || { echo "bench/tree.sh: $program is missing; build first" >&2; exit 2; }
done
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
echo "$tree: $files regular files (fns-classify writes $lines lines: links, FIFOs and sockets too), nproc $cores, $(uname -m), load $(cut -d' ' -f1-3 /proc/loadavg)"

# The walk's best thread count: each count up to the cores, the best of 5 runs.
best_threads=1 best_ns=0
for ((t = 1; t <= cores; t++)); do
  for i in $(seq 5); do
    start=$(date +%s%N)
    "$walk" --threads "$t" "$tree" >/dev/null
    end=$(date +%s%N)
    if ((best_ns == 0 || end - start < best_ns)); then best_ns=$((end - start)) best_threads=$t; fi
  done
done
echo "the walk with per-thread tables is fastest on $best_threads threads"

declare -A seconds
if command -v hyperfine >/dev/null; then
  json=$work/times.json
  hyperfine --style basic --warmup 3 --min-runs 15 --ignore-failure --export-json "$json" \
    -n fdfind "fdfind -t f -H -I . $tree" \
    -n classify-default "$classify -r $tree" \
    -n find "find $tree -type f" \
    -n classify-j1 "$classify -r -j 1 $tree" \
    -n walk-best "$walk --threads $best_threads $tree" \
    -n walk-1 "$walk --threads 1 $tree"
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
  seconds[walk-best]=$(best "$walk" --threads "$best_threads" "$tree")
  seconds[walk-1]=$(best "$walk" --threads 1 "$tree")
fi

# Peak memory in KiB, the least of 3 runs.
peak() {
  local least=0 i kb
  for i in 1 2 3; do
    /usr/bin/time -o "$work/rss" -f %M "$@" >/dev/null 2>&1 || true
    kb=$(tail -n 1 "$work/rss")
    if ((least == 0 || kb < least)); then least=$kb; fi
  done
  echo "$least"
}
if [[ -x /usr/bin/time ]]; then
  rss_classify=$(peak "$classify" -r "$tree")
  rss_fd=$(peak fdfind -t f -H -I . "$tree")
else
  rss_classify=0 rss_fd=0
fi

awk -v n="$files" -v fd="${seconds[fdfind]}" -v all="${seconds[classify-default]}" -v find="${seconds[find]}" \
    -v one="${seconds[classify-j1]}" -v limit="${seconds[walk-best]}" -v limit1="${seconds[walk-1]}" \
    -v threads="$best_threads" -v cores="$cores" -v rss="$rss_classify" -v rss_fd="$rss_fd" 'BEGIN {
  printf "\n%-36s %10s %14s %12s %10s\n", "", "seconds", "files/s", "vs listing", "vs limit"
  printf "%-36s %10.4f %14.0f %11s %9.2fx\n", "fdfind -t f -H -I (listing only)", fd, n / fd, "1.00x", fd / limit
  printf "%-36s %10.4f %14.0f %11s %9.2fx\n", "walk, " threads " threads (limit)", limit, n / limit, "", 1
  printf "%-36s %10.4f %14.0f %11.2fx %9.2fx\n", "fns-classify -r (" cores " cores)", all, n / all, all / fd,
         all / limit
  printf "%-36s %10.4f %14.0f %11s %9s\n", "find -type f (listing only)", find, n / find, "1.00x", ""
  printf "%-36s %10.4f %14.0f %11s %9.2fx\n", "walk, 1 thread", limit1, n / limit1, "", 1
  printf "%-36s %10.4f %14.0f %11.2fx %9.2fx\n", "fns-classify -r -j 1", one, n / one, one / find, one / limit1
  if (rss > 0)
    printf "\npeak memory: fns-classify -r %.1f MiB, fdfind %.1f MiB (%.2fx)\n", rss / 1024, rss_fd / 1024, rss / rss_fd
  want = cores >= 8 ? 1.3 : 1.5
  printf "\ngoal: default workers within %.1fx the walk at its best thread count: %s (%.2fx)\n", want,
         all <= want * limit ? "met" : "MISSED", all / limit
  if (rss > 0)
    printf "goal: peak memory no more than fdfind'"'"'s: %s\n", rss <= rss_fd ? "met" : "MISSED"
}'
