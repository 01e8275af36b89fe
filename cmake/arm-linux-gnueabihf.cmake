# Cross build with Debian's arm-linux-gnueabihf compiler (crossbuild-essential-armhf: ARMv7, hard float)
# for today's ARM Linux handhelds, against a sysroot of armhf libraries (SDL 1.2 as sdl12-compat
# over SDL2, SDL_image) made by tools/arm-sysroot:
#
#   cmake -S . -B build/armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake \
#         -DQUARTONE_ARM_SYSROOT=$(tools/arm-sysroot --arch armhf | tail -n1)
#
# Programs built here run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUARTONE_ARM_ARCH armhf) # tools/arm-sysroot and tools/qemu-arm call it so
set(QUARTONE_ARM_TRIPLET arm-linux-gnueabihf)
set(QUARTONE_ARCHIVE_KIND armhf)
include(${CMAKE_CURRENT_LIST_DIR}/arm-cross.cmake)
