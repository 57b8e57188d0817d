#!/usr/bin/env bash
# How much fns-classify costs beyond reading the files: times, side by side
# and on the same list of regular files under /usr, the plain read loop
# (open, read the first 4096 bytes, close), the safe loop (fns-read-loop
# --safe: what a classifier that must not open devices does at the least,
# with the care fns-classify takes: the status without following links,
# then, for a regular file only, an open that follows no link, takes no
# terminal and waits for no FIFO, the opened descriptor checked, the read
# and the close), fns-classify with one worker and fns-classify with its
# default workers (one per core).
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
echo "$found files, nproc $cores, $(uname -m)${extra[*]:+, fns-classify ${extra[*]}}"

declare -A seconds
if command -v hyperfine >/dev/null; then
  json=$work/times.json
  hyperfine --style basic --warmup 3 --min-runs 15 --export-json "$json" \
    -n read-loop "$loop $list" \
    -n safe-loop "$loop --safe $list" \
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
  seconds[classify-j1]=$(best "$classify" "${extra[@]}" -j 1 -f "$list")
  seconds[classify-default]=$(best "$classify" "${extra[@]}" -f "$list")
fi

awk -v n="$found" -v loop="${seconds[read-loop]}" -v safe="${seconds[safe-loop]}" -v one="${seconds[classify-j1]}" \
    -v all="${seconds[classify-default]}" -v cores="$cores" 'BEGIN {
  printf "\n%-28s %10s %14s %10s %10s\n", "", "seconds", "files/s", "vs loop", "vs safe"
  printf "%-28s %10.4f %14.0f %9.2fx %9.2fx\n", "fns-read-loop", loop, n / loop, 1, loop / safe
  printf "%-28s %10.4f %14.0f %9.2fx %9.2fx\n", "fns-read-loop --safe", safe, n / safe, safe / loop, 1
  printf "%-28s %10.4f %14.0f %9.2fx %9.2fx\n", "fns-classify -j 1", one, n / one, one / loop, one / safe
  printf "%-28s %10.4f %14.0f %9.2fx %9.2fx\n", "fns-classify (" cores " workers)", all, n / all, all / loop, all / safe
  wanted = (cores < 8 ? cores : 8) / 1.6
  # 1.3: text is judged on a window of 64 KiB, ELF files are read where
  # their headers point.
  printf "\ngoal: -j 1 within 1.3x the safe loop: %s (%.2fx)\n", (one <= 1.3 * safe) ? "met" : "MISSED", one / safe
  printf "goal: default workers at least min(cores, 8) / 1.6 = %.2f times faster than -j 1: %s (%.2fx)\n",
         wanted, (one / all >= wanted) ? "met" : "MISSED", one / all
  printf "goal: default workers faster than the plain loop: %s (%.2fx)\n", all < loop ? "met" : "MISSED", all / loop
}'
