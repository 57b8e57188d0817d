#!/usr/bin/env bash
# How often fns-classify names a file's MIME type as file(1) does: a
# stratified sample of this machine's readable regular files, drawn with a
# fixed seed, run through `fns-classify --mime-type` and `file --mime-type`,
# compared after the aliases that bench/accuracy.py documents (the reviewed
# cases of bench/words_exceptions.tsv, where file is wrong, left out); then the same
# on the corpus of files people make (bench/corpus.sh, made in
# BUILD_DIR/corpus when it is missing), in its groups: the originals, and
# copies cut to 10 bytes, without a suffix and with a misleading one.
#
#   bench/accuracy.sh [BUILD_DIR]    (default: build)
#
#   SEED=N        another sample (default 10)
#   SCALE=X       each place's share of the sample times X (default 1)
#   TOP=N         how many groups of disagreement to print (default 25)
#   DETAILS=FILE  also write every file with both answers, tab-separated
#   DB=FILE       classify with another types database (fns-classify --db)
#   CORPUS=DIR    another corpus (CORPUS= : the sample alone)
#   EXCEPTIONS=FILE  another list of reviewed cases (EXCEPTIONS= : none, so
#                 that the figure with every case of file's counted is seen)
#
# file(1) is the point of comparison here only: fns-classify never runs it.
set -euo pipefail
script=$(readlink -f "$0")
root=$(dirname "$script")/..
build=$(readlink -f "${1:-$root/build}")
classify=$build/fns-classify
[[ -x $classify ]] || { echo "bench/accuracy.sh: $classify is missing; build first" >&2; exit 2; }
command -v file >/dev/null || { echo "bench/accuracy.sh: file(1) is not installed (apt-get install file)" >&2; exit 2; }
exceptions=${EXCEPTIONS-$root/bench/words_exceptions.tsv}
common=(--classify "$classify" --source "$(readlink -f "$root")" --top "${TOP:-25}" ${DB:+--db "$(readlink -f "$DB")"}
        ${exceptions:+--exceptions "$(readlink -f "$exceptions")"})
python3 "$root/bench/accuracy.py" "${common[@]}" --seed "${SEED:-10}" --scale "${SCALE:-1}" ${DETAILS:+--details "$DETAILS"}
corpus=${CORPUS-$build/corpus}
[[ -n $corpus ]] || exit 0
[[ -f $corpus/list ]] || "$root/bench/corpus.sh" "$corpus" >&2
echo
python3 "$root/bench/accuracy.py" "${common[@]}" --corpus "$corpus" ${DETAILS:+--details "$DETAILS.corpus"}
