# Cross build for 32-bit big-endian MIPS Linux with Debian's
# g++-mips-linux-gnu; programs run under qemu-user (qemu-mips), so ctest works
# as it does natively.
#   cmake -S . -B build-mips -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mips-linux-gnu.cmake \
#     -DGTest_DIR=<GoogleTest built for the target>/lib/cmake/GTest
# scripts/ci-mips.sh does all of it, GoogleTest included.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)

set(FNS_MIPS_TRIPLE mips-linux-gnu)
set(FNS_MIPS_SYSROOT /usr/${FNS_MIPS_TRIPLE})

set(CMAKE_C_COMPILER ${FNS_MIPS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${FNS_MIPS_TRIPLE}-g++)

# Target libraries and headers come from the cross sysroot (and from prefixes
# given explicitly, such as GoogleTest's); build tools from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH ${FNS_MIPS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest, and test discovery, run target programs through the emulator, which
# finds the target's loader and libraries in the sysroot.
find_program(FNS_QEMU_MIPS qemu-mips REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${FNS_QEMU_MIPS} -L ${FNS_MIPS_SYSROOT})
