#!/usr/bin/env bash
# The installed library as a program's build finds it: `cmake --install` into
# a fresh prefix, then the example built with nothing but pkg-config's flags
# for that prefix, and run from there.
#   installed_check.sh CMAKE BUILD_DIR CC EXAMPLE_SOURCE
set -euo pipefail
cmake=$1 build=$2 cc=$3 example=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
pc=$(find "$work/prefix" -name fns_classify.pc)
[[ -n $pc ]] || { echo "installed_check: no fns_classify.pc installed" >&2; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc") PKG_CONFIG_LIBDIR=/nonexistent
[[ -f $work/prefix/include/fns_classify.h ]] || { echo "installed_check: no header" >&2; exit 1; }
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Werror "$example" $(pkg-config --cflags --libs fns_classify) -o "$work/classify_files"
libdir=$(pkg-config --variable=libdir fns_classify)
out=$(LD_LIBRARY_PATH=$libdir "$work/classify_files" /etc/passwd)
[[ $out == "/etc/passwd: ASCII text" ]] || { echo "installed_check: the example said: $out" >&2; exit 1; }
# The library it ran with is the installed one, found through its soname.
# (ldd's whole output is taken first: grep -q leaving early would fail ldd under pipefail.)
loaded=$(LD_LIBRARY_PATH=$libdir ldd "$work/classify_files")
grep -qF "$libdir/libfns_classify.so.1" <<<"$loaded" ||
  { echo "installed_check: the example did not load the installed library" >&2; exit 1; }
echo "installed_check: built against $pc and ran"
