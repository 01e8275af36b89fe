# Cross build with Debian's arm-linux-gnueabi compiler (crossbuild-essential-armel: ARMv5TE, soft
# float) against a sysroot of armel libraries made by tools/arm-sysroot:
#
#   cmake -S . -B build/arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake \
#         -DQUARTONE_ARM_SYSROOT=$(tools/arm-sysroot | tail -n1)
#
# The C library and libstdc++ are the cross compiler's own (/usr/arm-linux-gnueabi), so the
# sysroot is searched for libraries and headers but is not passed as --sysroot. Programs built
# here run under qemu-arm, which CMake uses as the emulator for tests and test discovery.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(QUARTONE_ARM_TRIPLET arm-linux-gnueabi)
# What package-gp2x makes here tests the packaging step; the program in it cannot start on the
# handheld (EABI and a C library for Linux 3.2 and later, ARMv5TE code), so it is not named for it.
set(QUARTONE_ARCHIVE_KIND armel-test)
set(QUARTONE_ARM_CROSS_ROOT /usr/${QUARTONE_ARM_TRIPLET})
set(CMAKE_C_COMPILER ${QUARTONE_ARM_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUARTONE_ARM_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QUARTONE_ARM_TRIPLET})

set(QUARTONE_ARM_SYSROOT "" CACHE PATH "Folder made by tools/arm-sysroot (its root/)")
# try_compile projects read the toolchain file again; they need the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUARTONE_ARM_SYSROOT)
if(NOT IS_DIRECTORY "${QUARTONE_ARM_SYSROOT}/usr/lib/${QUARTONE_ARM_TRIPLET}")
  message(FATAL_ERROR
    "QUARTONE_ARM_SYSROOT must name the sysroot made by tools/arm-sysroot, not '${QUARTONE_ARM_SYSROOT}'")
endif()

set(CMAKE_FIND_ROOT_PATH ${QUARTONE_ARM_SYSROOT} ${QUARTONE_ARM_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The libraries that SDL and SDL_image load in turn live in the sysroot: the linker follows them
# there, and so does the loader under qemu.
set(QUARTONE_ARM_LIBRARY_PATH
  ${QUARTONE_ARM_SYSROOT}/lib/${QUARTONE_ARM_TRIPLET}
  ${QUARTONE_ARM_SYSROOT}/usr/lib/${QUARTONE_ARM_TRIPLET}
  ${QUARTONE_ARM_SYSROOT}/usr/lib/${QUARTONE_ARM_TRIPLET}/pulseaudio)
list(JOIN QUARTONE_ARM_LIBRARY_PATH ":" QUARTONE_ARM_LIBRARY_PATH_STRING)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${QUARTONE_ARM_LIBRARY_PATH_STRING}")

find_program(QUARTONE_QEMU_ARM qemu-arm)
if(QUARTONE_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUARTONE_QEMU_ARM} -L ${QUARTONE_ARM_CROSS_ROOT}
    -E LD_LIBRARY_PATH=${QUARTONE_ARM_LIBRARY_PATH_STRING})
endif()
