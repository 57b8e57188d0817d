#!/usr/bin/env bash
# Makes the corpus of files people make themselves: images of each common
# format and colour type, audio, video containers, archives, compressed
# data, office documents, databases, fonts, bytecode, packages, ELF for two
# architectures, scripts and text in each encoding; then copies of each cut
# to its first 10 bytes, without its suffix, and with a misleading suffix.
#
#   bench/corpus.sh [OUT_DIR [VARIANT]]   (default: build/corpus, variant 1)
#
# VARIANT 2 makes the same kinds from other samples (other sizes, colours,
# tones, texts and programs): a second corpus to check figures on.
#
# OUT_DIR/orig/FAMILY/NAME, OUT_DIR/cut/..., OUT_DIR/nosuffix/...,
# OUT_DIR/misnamed/... and OUT_DIR/list (every file, one a line). The same
# tools give the same bytes: fixed inputs, seeds and times throughout.
# The tools come from `scripts/setup.sh --all`; a kind whose tool is missing
# is left out and named on standard error.
set -euo pipefail
script=$(readlink -f "$0")
root=$(dirname "$script")/..
out=${1:-$root/build/corpus}
exec python3 "$root/bench/corpus.py" "$out" "${2:-1}"
