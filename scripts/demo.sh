#!/usr/bin/env bash
# Sets up (installing what is missing), builds fns-classify and the module in
# build/ (Release), then classifies a handful of this system's files with the
# built-in types database.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

scripts/setup.sh
# The build's chatter is kept in build/demo-build.log and shown only when it fails.
mkdir -p build
if ! { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release &&
       cmake --build build -j "$(nproc)" --target fns-classify; } >build/demo-build.log 2>&1; then
  cat build/demo-build.log >&2
  echo "scripts/demo.sh: the build failed (log: build/demo-build.log)" >&2
  exit 1
fi

# The first existing match of a glob, or nothing.
first() {
  local f
  for f in "$@"; do
    if [[ -e $f ]]; then
      printf '%s\n' "$f"
      return
    fi
  done
}

files=(/bin/ls)
libc=$(first /usr/lib/*/libc.so.6 /lib/*/libc.so.6)
[[ -n $libc ]] && files+=("$libc")
files+=(/etc/passwd)
# An image and a compressed file, when the system has them.
png=$(find /usr/share -name '*.png' -type f -print -quit 2>/dev/null || true)
[[ -n $png ]] && files+=("$png")
gz=$(find /usr/share/doc -name '*.gz' -type f -print -quit 2>/dev/null || true)
[[ -n $gz ]] && files+=("$gz")
files+=(/usr/share /dev/null README.md cli/main.cpp scripts/setup.sh data/types.toml)

show() {
  echo "\$ $*"
  "$@"
}

show build/fns-classify "${files[@]}"
echo
show build/fns-classify --mime /bin/ls README.md /usr/share
