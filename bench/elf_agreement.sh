#!/usr/bin/env bash
# How often fns-classify's line for an ELF file is file(1)'s, word for word:
# every ELF file of bench/accuracy.sh's sample of this machine (the same
# seed gives the same sample), and ELF files built here for the purpose (32-
# and 64-bit, both byte orders through the MIPS cross compiler when present,
# static, static PIE, stripped and not, with debugging information, a shared
# library, objects), both run with LC_ALL=C TZ=UTC.
#
#   bench/elf_agreement.sh [BUILD_DIR]    (default: build)
#
#   SEED=N     another sample (default 10)
#   SCALE=X    each place's share of the sample times X (default 1)
#   TOP=N      how many disagreements to print (default 20)
#
# file(1) is the point of comparison here only: fns-classify never runs it.
set -euo pipefail
script=$(readlink -f "$0")
root=$(dirname "$script")/..
build=$(readlink -f "${1:-$root/build}")
classify=$build/fns-classify
[[ -x $classify ]] || { echo "bench/elf_agreement.sh: $classify is missing; build first" >&2; exit 2; }
command -v file >/dev/null || { echo "bench/elf_agreement.sh: file(1) is not installed (apt-get install file)" >&2; exit 2; }
export LC_ALL=C TZ=UTC
exec python3 "$root/bench/elf_agreement.py" --classify "$classify" --source "$(readlink -f "$root")" \
  --seed "${SEED:-10}" --scale "${SCALE:-1}" --top "${TOP:-20}"
