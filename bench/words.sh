#!/usr/bin/env bash
# How often fns-classify -b says what file -b says, in file's words: on the
# machine's sample (bench/accuracy.py's, seeds 1 to 5, the lowest reported)
# and on the corpus of bench/corpus.sh (made in BUILD_DIR/corpus when it is
# missing). Both run under LC_ALL=C TZ=UTC. Prints lines identical, first
# field identical and file's fields kept in order, overall and per family,
# and the largest groups of lines that differ. Cases where file is wrong are
# left out only through bench/words_exceptions.tsv, each with its evidence.
#
#   bench/words.sh [BUILD_DIR]    (default: build)
#
#   SEEDS=1,2,3,4,5   the samples     CORPUS=DIR   another corpus (CORPUS= none)
#   TOP=N             groups shown    DETAILS=FILE every file with both lines
#
# file(1) is the point of comparison here only: fns-classify never runs it.
set -euo pipefail
script=$(readlink -f "$0")
root=$(readlink -f "$(dirname "$script")/..")
build=$(readlink -f "${1:-$root/build}")
classify=$build/fns-classify
[[ -x $classify ]] || { echo "bench/words.sh: $classify is missing; build first" >&2; exit 2; }
command -v file >/dev/null || { echo "bench/words.sh: file(1) is not installed (apt-get install file)" >&2; exit 2; }
corpus=${CORPUS-$build/corpus}
if [[ -n $corpus && ! -f $corpus/list ]]; then
  "$root/bench/corpus.sh" "$corpus" >&2
fi
echo "file: $(file --version | head -1); $(date -u +%Y-%m-%d)"
exec python3 "$root/bench/words.py" --classify "$classify" --source "$root" --seeds "${SEEDS:-1,2,3,4,5}" \
  --exceptions "$root/bench/words_exceptions.tsv" --top "${TOP:-15}" ${corpus:+--corpus "$corpus"} \
  ${DETAILS:+--details "$DETAILS"}
