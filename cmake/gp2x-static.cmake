# Read after project() in a static gp2x build (cmake/gp2x.cmake): CMake's platform files set the
# library suffixes after the toolchain file, so only the static archives are asked for here.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
