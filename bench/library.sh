#!/usr/bin/env bash
# The library against the command: the usual list of bench/classify.sh
# classified through libfns_classify from C (fns-library-classify, which
# writes the command's lines) and by fns-classify -j 1, alternately, on one
# core. Prints both medians and their ratio, with the load beside them.
#
#   bench/library.sh [BUILD_DIR]   (default: build; FILES=N, CPU=K: the core, default 0)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
build=${1:-build}
count=${FILES:-20000}
cpu=${CPU:-0}
for program in fns-classify fns-library-classify fns-read-loop; do
  [[ -x $build/$program ]] || { echo "bench/library.sh: $build/$program is missing; build first" >&2; exit 2; }
done
command -v hyperfine >/dev/null || { echo "bench/library.sh: needs hyperfine" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
list=$work/files.txt
find /usr -xdev -type f -readable ! -name $'*\n*' -print 2>/dev/null | head -n "$count" >"$list" || true
"$build/fns-read-loop" "$list" >/dev/null
"$build/fns-read-loop" "$list" >/dev/null
# The same lines, or the comparison means nothing.
"$build/fns-classify" -j 1 -f "$list" >"$work/command.txt"
"$build/fns-library-classify" "$list" >"$work/library.txt"
cmp -s "$work/command.txt" "$work/library.txt" ||
  { echo "bench/library.sh: the library's lines differ from the command's" >&2; exit 1; }
echo "$(wc -l <"$list") files; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# Alternated in rounds, so that a change of load falls on both.
for round in 1 2 3; do
  taskset -c "$cpu" hyperfine -N --style none --warmup 3 --min-runs 15 --export-json "$work/round$round.json" \
    -n command "$build/fns-classify -j 1 -f $list" \
    -n library "$build/fns-library-classify $list" >/dev/null
done
python3 - "$work"/round*.json <<'PY'
import json, statistics, sys
times = {"command": [], "library": []}
for path in sys.argv[1:]:
    for r in json.load(open(path))["results"]:
        times[r["command"]] += r["times"]
c, l = statistics.median(times["command"]), statistics.median(times["library"])
print(f"fns-classify -j 1: median {c * 1000:.1f} ms over {len(times['command'])} runs")
print(f"library from C:    median {l * 1000:.1f} ms over {len(times['library'])} runs")
print(f"library / command: {l / c:.3f} (goal: at most 1.05: {'met' if l <= 1.05 * c else 'MISSED'})")
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
