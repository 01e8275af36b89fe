# What every ARM cross build shares: Debian's cross compiler for QUARTONE_ARM_TRIPLET against a
# sysroot made by tools/arm-sysroot, with qemu (through tools/qemu-arm) as the emulator for tests.
# Read by the toolchain files (cmake/arm-linux-gnueabi.cmake, arm-linux-gnueabihf.cmake,
# aarch64-linux-gnu.cmake), which set CMAKE_SYSTEM_PROCESSOR, QUARTONE_ARM_TRIPLET and
# QUARTONE_ARM_ARCH first.
set(CMAKE_SYSTEM_NAME Linux)
set(QUARTONE_ARM_CROSS_ROOT /usr/${QUARTONE_ARM_TRIPLET})
set(CMAKE_C_COMPILER ${QUARTONE_ARM_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUARTONE_ARM_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QUARTONE_ARM_TRIPLET})

set(QUARTONE_ARM_SYSROOT "" CACHE PATH "Folder made by tools/arm-sysroot (its root/)")
# try_compile projects read the toolchain file again; they need the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUARTONE_ARM_SYSROOT)
if(NOT IS_DIRECTORY "${QUARTONE_ARM_SYSROOT}/usr/lib/${QUARTONE_ARM_TRIPLET}")
  message(FATAL_ERROR "QUARTONE_ARM_SYSROOT must name the sysroot made by tools/arm-sysroot for "
    "${QUARTONE_ARM_TRIPLET}, not '${QUARTONE_ARM_SYSROOT}'")
endif()

# A sysroot with a C library of its own (the Debian 11 userland of armhf and arm64, older than the
# cross compiler's) replaces the compiler's: its headers, start files and libraries are the only
# ones searched, so that what is built runs on that C library and any newer one. Only GCC's own
# headers and libgcc, and libstdc++'s headers, are the compiler's.
if(EXISTS "${QUARTONE_ARM_SYSROOT}/usr/include/stdio.h")
  set(QUARTONE_ARM_OWN_LIBC ON)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=include
    OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpversion
    OUTPUT_VARIABLE gcc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(cxx_include ${QUARTONE_ARM_CROSS_ROOT}/include/c++/${gcc_version})
  set(c_include "-isystem ${gcc_include} -isystem ${QUARTONE_ARM_SYSROOT}/usr/include/${QUARTONE_ARM_TRIPLET} -isystem ${QUARTONE_ARM_SYSROOT}/usr/include")
  set(CMAKE_C_FLAGS_INIT "--sysroot=${QUARTONE_ARM_SYSROOT} -nostdinc ${c_include}")
  set(CMAKE_CXX_FLAGS_INIT "--sysroot=${QUARTONE_ARM_SYSROOT} -nostdinc -isystem ${cxx_include} -isystem ${cxx_include}/${QUARTONE_ARM_TRIPLET} -isystem ${cxx_include}/backward ${c_include}")
  set(own_libc_link "--sysroot=${QUARTONE_ARM_SYSROOT} -B${QUARTONE_ARM_SYSROOT}/usr/lib/${QUARTONE_ARM_TRIPLET}/ -L${QUARTONE_ARM_SYSROOT}/lib/${QUARTONE_ARM_TRIPLET} -L${QUARTONE_ARM_SYSROOT}/usr/lib/${QUARTONE_ARM_TRIPLET}")
  # SDL_image is linked in, PNG alone (src/platform/png_only_image.cpp stands in for the other
  # formats): firmwares carry libpng and zlib, but not the JPEG, TIFF and WebP libraries at the
  # versions a packaged SDL_image names.
  set(QUARTONE_SDL_IMAGE_PNG_ONLY ON)
  set(SDL_IMAGE_LIBRARY ${QUARTONE_ARM_SYSROOT}/usr/lib/${QUARTONE_ARM_TRIPLET}/libSDL_image.a)
  # libdl is loaded with the game, whether it calls it or not: sdl12-compat's calls to dlopen
  # are bound there on a C library older than 2.34 (tools/glibc-floor).
  set(CMAKE_CXX_STANDARD_LIBRARIES "-lpng16 -lz -lm -Wl,--no-as-needed -ldl -Wl,--as-needed")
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
set(CMAKE_EXE_LINKER_FLAGS_INIT "${own_libc_link} -Wl,-rpath-link,${QUARTONE_ARM_LIBRARY_PATH_STRING}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${own_libc_link}")

if(QUARTONE_ARM_ARCH STREQUAL "arm64")
  find_program(QUARTONE_QEMU_ARM qemu-aarch64)
else()
  find_program(QUARTONE_QEMU_ARM qemu-arm)
endif()
if(QUARTONE_QEMU_ARM)
  get_filename_component(QUARTONE_QEMU_WRAPPER ${CMAKE_CURRENT_LIST_DIR}/../tools/qemu-arm ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUARTONE_QEMU_WRAPPER} ${QUARTONE_ARM_ARCH}
    ${QUARTONE_ARM_SYSROOT})
endif()
