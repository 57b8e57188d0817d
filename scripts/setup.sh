#!/usr/bin/env bash
# Installs what building and testing fns_mgr needs on Debian 12, skipping
# packages that are already there. Uses sudo for apt-get when not root.
#   scripts/setup.sh           build, tests, the classifier and its Python
#                              package (pybind11, Debian's Python, pytest)
#   scripts/setup.sh --all     also fuzzing, sanitizers, static checks, the
#                              coverage report, the 32-bit big-endian cross
#                              target, what the benchmarks run (file(1) for
#                              bench/accuracy.sh, fd-find for bench/tree.sh),
#                              the programs that call file(1) which the tests
#                              run with fns-classify in its place (debhelper,
#                              strip-nondeterminism, libtool), and the tools
#                              that make the file-system images the tests read,
#                              and those bench/corpus.sh makes its files with
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config googletest libgtest-dev libbenchmark-dev
          libtomlplusplus-dev libpugixml-dev libcli11-dev nlohmann-json3-dev libarchive-dev
          pybind11-dev python3-dev python3-venv python3-setuptools python3-pytest)
if [[ "${1:-}" == "--all" ]]; then
  packages+=(clang libclang-rt-14-dev llvm valgrind clang-tidy cppcheck gcovr
             g++-mips-linux-gnu qemu-user file python3 hyperfine fd-find
             debhelper dh-strip-nondeterminism libtool libtool-bin
             genisoimage xorriso e2fsprogs dosfstools exfatprogs ntfs-3g btrfs-progs xfsprogs
             squashfs-tools util-linux fdisk gdisk cryptsetup-bin
             imagemagick sox ffmpeg zip p7zip-full xz-utils zstd bzip2 lz4 lzip lzop cpio sqlite3
             gettext ncurses-bin python3-fonttools python3-brotli fonts-dejavu-core
             git gnupg locales fp-compiler)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
