# Cross build for the GP2X with the handheld's own SDK: an arm-linux GCC (Open2x names it
# arm-open2x-linux-, older SDKs arm-linux-) and a sysroot holding the SDK's C library and its
# port of SDL 1.2 and SDL_image with libpng and zlib. Not tested on these machines: there is no
# SDK and no handheld here (see README.md).
#
#   cmake -S . -B build/gp2x -DCMAKE_TOOLCHAIN_FILE=cmake/gp2x.cmake -DQUARTONE_TESTS=OFF \
#         -DGP2X_TOOLCHAIN_DIR=/opt/open2x/gcc-4.1.1-glibc-2.3.6 \
#         -DGP2X_PREFIX=arm-open2x-linux- -DGP2X_SYSROOT=/opt/open2x/gcc-4.1.1-glibc-2.3.6/arm-open2x-linux
#   cmake --build build/gp2x --target package-gp2x
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(GP2X_TOOLCHAIN_DIR /opt/open2x/gcc-4.1.1-glibc-2.3.6 CACHE PATH
  "The SDK's toolchain folder (its bin/ holds the compilers)")
set(GP2X_PREFIX arm-open2x-linux- CACHE STRING
  "Prefix of the SDK's compiler names: arm-open2x-linux- or arm-linux-")
set(GP2X_SYSROOT ${GP2X_TOOLCHAIN_DIR}/arm-open2x-linux CACHE PATH
  "The SDK's sysroot: its C library, SDL 1.2, SDL_image, libpng and zlib")
set(GP2X_STATIC ON CACHE BOOL
  "Link statically, so the program does not depend on the libraries of the handheld's firmware")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  GP2X_TOOLCHAIN_DIR GP2X_PREFIX GP2X_SYSROOT GP2X_STATIC GP2X_STATIC_LIBRARIES)

# The archive of package-gp2x is named for the handheld: this is the build it runs. The SDK's
# GCC 4.x builds the game alone, in C++98.
set(QUARTONE_ARCHIVE_KIND gp2x)
set(QUARTONE_GAME_ONLY ON)

# The game is built for the handheld's platform layer, launcher and memory window.
set(QUARTONE_TARGET gp2x CACHE STRING
  "What the game is built for: desktop, gp2x, web or handheld_linux")

set(CMAKE_C_COMPILER ${GP2X_TOOLCHAIN_DIR}/bin/${GP2X_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${GP2X_TOOLCHAIN_DIR}/bin/${GP2X_PREFIX}g++)
set(CMAKE_SYSROOT ${GP2X_SYSROOT})
set(CMAKE_FIND_ROOT_PATH ${GP2X_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The handheld's CPU: an ARM920T (ARMv4T) without a floating-point unit, running ARM code.
set(CMAKE_C_FLAGS_INIT "-march=armv4t -mtune=arm920t -marm -msoft-float")
set(CMAKE_CXX_FLAGS_INIT "-march=armv4t -mtune=arm920t -marm -msoft-float")
set(GP2X_STATIC_LIBRARIES "-lpng -lz -lm -lpthread -ldl" CACHE STRING
  "What the static SDL and SDL_image of the SDK need after them on the link line")
if(GP2X_STATIC)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
  set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/gp2x-static.cmake)
  set(CMAKE_CXX_STANDARD_LIBRARIES "${GP2X_STATIC_LIBRARIES}")
endif()
