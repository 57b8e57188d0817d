#!/usr/bin/env bash
# How often fns-classify names a file's MIME type as file(1) does: a
# stratified sample of this machine's readable regular files, drawn with a
# fixed seed, run through `fns-classify --mime-type` and `file --mime-type`,
# compared after the aliases that bench/accuracy.py documents.
#
#   bench/accuracy.sh [BUILD_DIR]    (default: build)
#
#   SEED=N        another sample (default 10)
#   SCALE=X       each place's share of the sample times X (default 1)
#   TOP=N         how many groups of disagreement to print (default 25)
#   DETAILS=FILE  also write every file with both answers, tab-separated
#   DB=FILE       classify with another types database (fns-classify --db)
#
# file(1) is the point of comparison here only: fns-classify never runs it.
set -euo pipefail
script=$(readlink -f "$0")
root=$(dirname "$script")/..
build=$(readlink -f "${1:-$root/build}")
classify=$build/fns-classify
[[ -x $classify ]] || { echo "bench/accuracy.sh: $classify is missing; build first" >&2; exit 2; }
command -v file >/dev/null || { echo "bench/accuracy.sh: file(1) is not installed (apt-get install file)" >&2; exit 2; }
exec python3 "$root/bench/accuracy.py" --classify "$classify" --source "$(readlink -f "$root")" \
  --seed "${SEED:-10}" --top "${TOP:-25}" --scale "${SCALE:-1}" ${DB:+--db "$(readlink -f "$DB")"} ${DETAILS:+--details "$DETAILS"}
