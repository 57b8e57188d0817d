#!/usr/bin/env bash
# The release module's face to the dynamic loader, read from its ELF tables:
#   - it defines exactly two dynamic symbols, init_mgr (a function) and
#     cookie_name_tab (an object of 4 x 3 pointers), both global;
#   - it leaves vor_get_attribute_id and vor_get_attribute undefined, and
#     every other symbol it needs comes, versioned, from the C library;
#   - its only needed library is the C library (libc.so.N).
# readelf reads any ELF, so the check works as well on a cross-built module.
#   check_exports.sh READELF MODULE
set -euo pipefail
readelf=$1 module=$2
failures=0
fail() {
  echo "check_exports: $*" >&2
  failures=$((failures + 1))
}

[[ -f $module ]] || { echo "check_exports: no module at $module" >&2; exit 1; }
class=$("$readelf" -h "$module" | awk '/Class:/ {print $2}')
case $class in
  ELF64) pointer=8 ;;
  ELF32) pointer=4 ;;
  *) echo "check_exports: unknown ELF class '$class'" >&2; exit 1 ;;
esac

# Symbol lines: Num: Value Size Type Bind Vis Ndx Name [(version)]
symbols=$("$readelf" --dyn-syms -W "$module" | awk '$1 ~ /^[0-9]+:$/ && NF >= 8')
defined=$(awk '$7 != "UND" && $4 != "SECTION" {print $8}' <<<"$symbols" | sort)
expected=$(printf '%s\n' cookie_name_tab init_mgr)
if [[ $defined != "$expected" ]]; then
  fail "defined dynamic symbols are not exactly init_mgr and cookie_name_tab:"
  echo "$defined" | sed 's/^/    /' >&2
fi
describe() { awk -v n="$1" '$7 != "UND" && $8 == n {print $4, $5, $3}' <<<"$symbols"; }
[[ $(describe init_mgr) == "FUNC GLOBAL "* ]] || fail "init_mgr is not a global function: $(describe init_mgr)"
[[ $(describe cookie_name_tab) == "OBJECT GLOBAL $((12 * pointer))" ]] ||
  fail "cookie_name_tab is not a global table of 12 pointers: $(describe cookie_name_tab)"

for call in vor_get_attribute_id vor_get_attribute; do
  awk -v n="$call" '$7 == "UND" && $8 == n {found = 1} END {exit !found}' <<<"$symbols" ||
    fail "$call is not left undefined for the host"
done
# Strong undefined symbols other than the host calls must be the C library's.
foreign=$(awk '$7 == "UND" && $5 == "GLOBAL" && $8 != "vor_get_attribute_id" && $8 != "vor_get_attribute" &&
               $8 !~ /@GLIBC_/ {print $8}' <<<"$symbols")
[[ -z $foreign ]] || fail "undefined symbols from outside the C library: $(echo $foreign)"

needed=$("$readelf" -d -W "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [[ ! $needed =~ ^libc\.so\.[0-9]+$ ]]; then
  fail "needed libraries are not just the C library:"
  echo "${needed:-(none)}" | sed 's/^/    /' >&2
fi

if ((failures)); then
  echo "check_exports: $failures problem(s) in $module" >&2
  exit 1
fi
echo "check_exports: $module exports init_mgr and cookie_name_tab and needs $needed"
