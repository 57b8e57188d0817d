#!/usr/bin/env bash
# The module's test suite on 32-bit big-endian MIPS, under qemu-user.
# GoogleTest is built for the target from the sources of Debian's googletest
# package, then the project is cross-built in build-mips/ and ctest runs every
# test program through qemu-mips.
#   scripts/ci-mips.sh            (needs scripts/setup.sh --all)
# Environment: MIPS_BUILD (build folder, default build-mips).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${MIPS_BUILD:-build-mips}")
jobs=${JOBS:-$(nproc)}
toolchain=$PWD/cmake/toolchain-mips-linux-gnu.cmake
gtest_prefix=$build/googletest-prefix

if [[ ! -f $gtest_prefix/lib/cmake/GTest/GTestConfig.cmake ]]; then
  cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$gtest_prefix" \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$build/googletest" -j "$jobs"
  cmake --install "$build/googletest" >/dev/null
fi

# The classifier and engine programs are host tools; only the module, the
# stand-in host and the tests are built for the target.
cmake -S . -B "$build/project" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_FIND_ROOT_PATH="$gtest_prefix" -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" \
  -DFNS_BUILD_TESTS=ON -DFNS_BUILD_TOOLS=OFF -DFNS_BUILD_BENCH=OFF -DFNS_BUILD_FUZZ=OFF
cmake --build "$build/project" -j "$jobs"

# The module itself must be what the target expects: a 32-bit big-endian MIPS object.
readelf -h "$build/project/fns_mgr.so" | grep -E "Class|Data|Machine"
readelf -h "$build/project/fns_mgr.so" | grep -q "ELF32" 
readelf -h "$build/project/fns_mgr.so" | grep -q "big endian"

# The long search against the reference (LongSearch) runs in the
# native release suite; under the emulator it would take far longer; every other test runs here.
ctest --test-dir "$build/project" --output-on-failure -j "$jobs" -E '^Shards/LongSearch\.'
