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
