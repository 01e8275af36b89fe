# Cross build with Debian's aarch64-linux-gnu compiler (crossbuild-essential-arm64)
# for today's ARM Linux handhelds, against a sysroot of arm64 libraries (SDL 1.2 as sdl12-compat
# over SDL2, SDL_image) made by tools/arm-sysroot:
#
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DQUARTONE_ARM_SYSROOT=$(tools/arm-sysroot --arch arm64 | tail -n1)
#
# Programs built here run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUARTONE_ARM_ARCH arm64) # tools/arm-sysroot and tools/qemu-arm call it so
set(QUARTONE_ARM_TRIPLET aarch64-linux-gnu)
set(QUARTONE_ARCHIVE_KIND arm64)
include(${CMAKE_CURRENT_LIST_DIR}/arm-cross.cmake)
