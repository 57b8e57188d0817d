#!/usr/bin/env bash
# The library's face to the dynamic loader: the functions it defines are
# exactly those its header declares, each documented in docs/library.md, and
# nothing else (no C++ symbol, none of the module's or the host's).
#   check_library_exports.sh READELF LIBRARY HEADER DOC
set -euo pipefail
readelf=$1 library=$2 header=$3 doc=$4
[[ -f $library ]] || { echo "check_library_exports: no library at $library" >&2; exit 1; }
defined=$("$readelf" --dyn-syms -W "$library" |
  awk '$1 ~ /^[0-9]+:$/ && NF >= 8 && $7 != "UND" && $4 != "SECTION" {sub(/@.*/, "", $8); print $8}' | sort -u)
# Every name followed by '(' at the start of a declaration in the header.
declared=$(sed -n 's/^[a-z_ *]*\b\(fns_[a-z_]*\)(.*/\1/p' "$header" | sort -u)
status=0
if [[ $defined != "$declared" ]]; then
  echo "check_library_exports: the library's symbols differ from the header's calls:" >&2
  diff <(echo "$declared") <(echo "$defined") | sed 's/^/    /' >&2 || true
  status=1
fi
for name in $declared; do
  grep -q "\b$name\b" "$doc" || { echo "check_library_exports: $name is not documented in $doc" >&2; status=1; }
done
((status == 0)) && echo "check_library_exports: $(wc -w <<<"$defined") calls, as the header declares them"
exit $status
