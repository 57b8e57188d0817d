#!/usr/bin/env bash
# How much fns-classify costs beyond reading the files: times, side by side
# and on the same list of regular files under /usr, the plain read loop
# (open, read the first 4096 bytes, close), the safe loop (fns-read-loop
# --safe: what a classifier that must not open devices does at the least,
# with the care fns-classify takes: the status without following links,
# then, for a regular file only, an open that follows no link, takes no
# terminal and waits for no FIFO, the opened descriptor checked, the read
# and the close), the same safe loop on threads each with a descriptor table
# of its own at the thread count that is fastest here (the machine's limit),
# fns-classify with one worker and fns-classify with its default workers.
#
#   bench/classify.sh [BUILD_DIR]     (default: build; FILES=N changes the list size;
#                                      CPUS=0,1 runs everything on those cores only,
#                                      as on a small CI machine; CLASSIFY_ARGS="--mime-info"
#                                      gives fns-classify those options, another database say)
#
# Needs fns-read-loop and fns-classify in BUILD_DIR (a Release
# build) and hyperfine when present (plain timing otherwise).
set -euo pipefail
script=$(readlink -f "$0")
cd "$(dirname "$script")/.."
build=${1:-build}
read -r -a extra <<<"${CLASSIFY_ARGS:-}"
count=${FILES:-20000}
loop=$build/fns-read-loop
classify=$build/fns-classify
for program in "$loop" "$classify"; do
  [[ -x $program ]] || { echo "bench/classify.sh: $program is missing; build first" >&2; exit 2; }
done

if [[ -n ${CPUS:-} ]]; then
  # Re-run under taskset: nproc and fns-classify's default workers follow.
  if [[ -z ${FNS_BENCH_PINNED:-} ]]; then
    FNS_BENCH_PINNED=1 exec taskset -c "$CPUS" "$script" "$build"
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
list=$work/files.txt

# Regular files that this user can read; names with a newline could not be
# listed one a line.
find /usr -xdev -type f -readable ! -name $'*\n*' -print 2>/dev/null | head -n "$count" >"$list" || true
found=$(wc -l <"$list")
if ((found < count)); then
  echo "bench/classify.sh: only $found regular files under /usr (wanted $count); timing those" >&2
fi
((found > 0)) || exit 2

# Warm the cache: every file's first page read twice before any timing.
"$loop" "$list" >/dev/null
"$loop" "$list" >/dev/null
# A sanity check: one line per file, in the order of the list.
lines=$("$classify" "${extra[@]}" -f "$list" | wc -l)
((lines == found)) || { echo "bench/classify.sh: fns-classify wrote $lines lines for $found files" >&2; exit 1; }

cores=$(nproc)
echo "$found files, nproc $cores, $(uname -m)${extra[*]:+, fns-classify ${extra[*]}}, load $(cut -d' ' -f1-3 /proc/loadavg)"

# The safe loop's best thread count: each count up to the cores, the best of 7 runs.
best_threads=1 best_ns=0
for ((t = 1; t <= cores; t++)); do
  for i in $(seq 7); do
    start=$(date +%s%N)
    "$loop" --safe --threads "$t" "$list" >/dev/null
    end=$(date +%s%N)
    if ((best_ns == 0 || end - start < best_ns)); then best_ns=$((end - start)) best_threads=$t; fi
  done
done
echo "the safe loop with per-thread tables is fastest on $best_threads threads"

declare -A seconds
if command -v hyperfine >/dev/null; then
  json=$work/times.json
  hyperfine --style basic --warmup 3 --min-runs 15 --export-json "$json" \
    -n read-loop "$loop $list" \
    -n safe-loop "$loop --safe $list" \
    -n threads-loop "$loop --safe --threads $best_threads $list" \
    -n classify-j1 "$classify ${extra[*]} -j 1 -f $list" \
    -n classify-default "$classify ${extra[*]} -f $list"
  # Medians, which a stray slow run moves less than means.
  while read -r name value; do seconds[$name]=$value; done < <(
    python3 - "$json" <<'EOF'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(r["command"], r["median"])
EOF
  )
else
  # Plain timing: the best of 15 runs of each.
  best() {
    local best_ns=0 start end i
    for i in $(seq 15); do
      start=$(date +%s%N)
      "$@" >/dev/null
      end=$(date +%s%N)
      if ((best_ns == 0 || end - start < best_ns)); then best_ns=$((end - start)); fi
    done
    awk -v ns="$best_ns" 'BEGIN { printf "%.6f", ns / 1e9 }'
  }
  seconds[read-loop]=$(best "$loop" "$list")
  seconds[safe-loop]=$(best "$loop" --safe "$list")
  seconds[threads-loop]=$(best "$loop" --safe --threads "$best_threads" "$list")
  seconds[classify-j1]=$(best "$classify" "${extra[@]}" -j 1 -f "$list")
  seconds[classify-default]=$(best "$classify" "${extra[@]}" -f "$list")
fi

awk -v n="$found" -v loop="${seconds[read-loop]}" -v safe="${seconds[safe-loop]}" -v one="${seconds[classify-j1]}" \
    -v all="${seconds[classify-default]}" -v limit="${seconds[threads-loop]}" -v threads="$best_threads" \
    -v cores="$cores" 'BEGIN {
  printf "\n%-32s %10s %14s %10s %12s\n", "", "seconds", "files/s", "vs safe", "vs limit"
  printf "%-32s %10.4f %14.0f %9.2fx %11.2fx\n", "fns-read-loop", loop, n / loop, loop / safe, loop / limit
  printf "%-32s %10.4f %14.0f %9.2fx %11.2fx\n", "fns-read-loop --safe", safe, n / safe, 1, safe / limit
  printf "%-32s %10.4f %14.0f %9.2fx %11.2fx\n", "safe loop, " threads " threads (limit)", limit, n / limit,
         limit / safe, 1
  printf "%-32s %10.4f %14.0f %9.2fx %11.2fx\n", "fns-classify -j 1", one, n / one, one / safe, one / limit
  printf "%-32s %10.4f %14.0f %9.2fx %11.2fx\n", "fns-classify (default workers)", all, n / all, all / safe,
         all / limit
  printf "\ngoal: -j 1 within 1.2x the safe loop on one thread: %s (%.2fx)\n", (one <= 1.2 * safe) ? "met" : "MISSED",
         one / safe
  printf "goal: default workers within 1.5x the safe loop at its best thread count: %s (%.2fx)\n",
         (all <= 1.5 * limit) ? "met" : "MISSED", all / limit
}'
