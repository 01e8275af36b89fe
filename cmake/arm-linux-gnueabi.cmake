# Cross build with Debian's arm-linux-gnueabi compiler (crossbuild-essential-armel: ARMv5TE, soft
# float) against a sysroot of armel libraries made by tools/arm-sysroot:
#
#   cmake -S . -B build/arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake \
#         -DQUARTONE_ARM_SYSROOT=$(tools/arm-sysroot | tail -n1)
#
# The C library and libstdc++ are the cross compiler's own (/usr/arm-linux-gnueabi), so the
# sysroot is searched for libraries and headers but is not passed as --sysroot. Programs built
# here run under qemu-arm, which CMake uses as the emulator for tests and test discovery.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUARTONE_ARM_ARCH armel) # tools/arm-sysroot and tools/qemu-arm call it so

set(QUARTONE_ARM_TRIPLET arm-linux-gnueabi)
# What package-gp2x makes here tests the packaging step; the program in it cannot start on the
# handheld (EABI and a C library for Linux 3.2 and later, ARMv5TE code), so it is not named for it.
set(QUARTONE_ARCHIVE_KIND armel-test)
include(${CMAKE_CURRENT_LIST_DIR}/arm-cross.cmake)
