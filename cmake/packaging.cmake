# What players get. On a desktop, `cmake --install` puts the game and its data together under
# lib/quartone, links bin/quartone to it (the game finds data/ beside its real location) and adds
# a menu entry, the icons, the software centre's description, a manual page and the licence;
# `cpack` (tools/package-deb) makes the same into a Debian package. For the handheld, the
# `package-gp2x` target makes the archive that is unzipped onto the SD card: a folder with
# quartone.gpe, data/, the icon, the controls, the licence and the notices of the libraries
# linked into the program.


# Where the project is published, and who answers for its packages. The software centre's entry
# takes its screenshot from the home page (screenshot.png beside the web page).
set(QUARTONE_HOMEPAGE "https://quartone.github.io/" CACHE STRING
  "The project's home page, ending in /; the screenshot is published there too")
set(QUARTONE_MAINTAINER "The Quartone developers <quartone@users.noreply.github.com>" CACHE STRING
  "Name and address of whoever answers for the packages")
set(QUARTONE_APP_ID io.github.quartone.quartone)
set(QUARTONE_RELEASE_DATE 2026-12-17)
set(QUARTONE_ICON_SIZES 16 24 32 48 64 128 256)


if(QUARTONE_TARGET STREQUAL "desktop")
  set(QUARTONE_INSTALL_DIR lib/quartone)
  set(QUARTONE_BIN_DIR bin CACHE STRING
    "Where the link that starts the game is installed (games in a Debian package)")
  install(TARGETS quartone RUNTIME DESTINATION ${QUARTONE_INSTALL_DIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${QUARTONE_INSTALL_DIR}/data)
  # A relative link, so the installed tree can be moved as a whole (and staged with DESTDIR).
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUARTONE_BIN_DIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(REMOVE \"\${bin}/quartone\")
    file(CREATE_LINK ../${QUARTONE_INSTALL_DIR}/quartone \"\${bin}/quartone\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/quartone -> ../${QUARTONE_INSTALL_DIR}/quartone\")")
  install(FILES ${QUARTONE_DIST_DIR}/quartone.desktop DESTINATION share/applications)
  foreach(size ${QUARTONE_ICON_SIZES})
    install(FILES ${QUARTONE_DIST_DIR}/icons/${size}x${size}/quartone.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  configure_file(${QUARTONE_DIST_DIR}/quartone.metainfo.xml.in
    ${CMAKE_BINARY_DIR}/dist/${QUARTONE_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/dist/${QUARTONE_APP_ID}.metainfo.xml DESTINATION share/metainfo)

  # The licence (Debian's copyright file: the program holds no one else's code, and links the
  # libraries it uses), and the changelog and manual page compressed as Debian has them (gzip -n:
  # no name, no time).
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  file(WRITE ${CMAKE_BINARY_DIR}/dist/copyright "${licence}")
  configure_file(${QUARTONE_DIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/dist/changelog @ONLY)
  configure_file(${QUARTONE_DIST_DIR}/quartone.6 ${CMAKE_BINARY_DIR}/dist/quartone.6 @ONLY)
  find_program(QUARTONE_GZIP gzip REQUIRED)
  foreach(name changelog quartone.6)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dist/${name}.gz
      COMMAND ${QUARTONE_GZIP} -n -9 -f -k ${CMAKE_BINARY_DIR}/dist/${name}
      DEPENDS ${CMAKE_BINARY_DIR}/dist/${name}
      VERBATIM)
  endforeach()
  add_custom_target(quartone_docs ALL
    DEPENDS ${CMAKE_BINARY_DIR}/dist/changelog.gz ${CMAKE_BINARY_DIR}/dist/quartone.6.gz)
  install(FILES ${CMAKE_BINARY_DIR}/dist/copyright ${CMAKE_BINARY_DIR}/dist/changelog.gz
    DESTINATION share/doc/quartone)
  install(FILES ${CMAKE_BINARY_DIR}/dist/quartone.6.gz DESTINATION share/man/man6)

  # The Debian package: `cpack` in the build folder makes quartone_<version>_<arch>.deb. Its
  # dependencies come from dpkg-shlibdeps, which reads the libraries the program links.
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME quartone)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_CONTACT "${QUARTONE_MAINTAINER}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUARTONE_HOMEPAGE}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "four-colour sequence-memory game")
  set(CPACK_PACKAGE_DESCRIPTION "Four lamps light up one at a time, each with its own tone. Repeat the
sequence with the keys, a gamepad or a click on the lamps: every round you
repeat correctly comes back one random step longer, up to 99 steps.")
  include(CPack)

  # Installs into a scratch prefix and runs the installed game through its bin/ link.
  if(QUARTONE_TESTS AND NOT CMAKE_CROSSCOMPILING)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME install COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/e2e/install_test.py
      ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
  endif()
endif()

# The handheld's archive. Made from whatever target the build is for, but only a build with the
# handheld's SDK (cmake/gp2x.cmake) gives a program the handheld runs, and only that one is named
# for it; any other is a test of the packaging, named for its compiler (armel-test with Debian's
# cross compiler, which cmake/arm-linux-gnueabi.cmake says).
find_program(QUARTONE_ZIP zip)
if(NOT QUARTONE_ARCHIVE_KIND)
  set(QUARTONE_ARCHIVE_KIND ${CMAKE_SYSTEM_PROCESSOR}-test)
endif()
set(QUARTONE_GP2X_ARCHIVE
  ${CMAKE_BINARY_DIR}/quartone-${PROJECT_VERSION}-${QUARTONE_ARCHIVE_KIND}.zip)
set(stage ${CMAKE_BINARY_DIR}/gp2x-package)
if(QUARTONE_ZIP)
  file(MAKE_DIRECTORY ${stage})
  # The handheld's program links SDL, SDL_image, libpng and zlib into itself.
  quartone_notices(${stage}/NOTICES sdl sdl_image libpng zlib)
  # Stripped: the symbols are of no use on the handheld, and the archive is smaller.
  if(CMAKE_STRIP)
    set(strip_command ${CMAKE_STRIP} ${stage}/quartone/quartone.gpe)
  else()
    set(strip_command ${CMAKE_COMMAND} -E true)
  endif()
  add_custom_target(package-gp2x
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}/quartone ${QUARTONE_GP2X_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/quartone
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quartone> ${stage}/quartone/quartone.gpe
    COMMAND ${strip_command}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/data ${stage}/quartone/data
    COMMAND ${CMAKE_COMMAND} -E copy ${QUARTONE_DIST_DIR}/quartone.png
      ${QUARTONE_DIST_DIR}/quartone.txt ${PROJECT_SOURCE_DIR}/LICENSE ${stage}/NOTICES
      ${stage}/quartone
    COMMAND ${QUARTONE_ZIP} -q -X -r ${QUARTONE_GP2X_ARCHIVE} quartone
    WORKING_DIRECTORY ${stage}
    DEPENDS quartone
    COMMENT "Packing ${QUARTONE_GP2X_ARCHIVE}"
    VERBATIM)
else()
  add_custom_target(package-gp2x
    COMMAND ${CMAKE_COMMAND} -E echo "package-gp2x needs zip (tools/install-deps arm)"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()

# The port for today's ARM Linux handhelds carries sdl12-compat beside the program and SDL_image
# in it. Ports keep one licence a part in licenses/LICENSE.<part>.txt (tools/package-port takes
# this build's): the game's code and its data, each under its own part of LICENSE, and the other
# people's code, each under its notice.
if(QUARTONE_TARGET STREQUAL "handheld_linux")
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(FIND "${licence}" "The data (" data_at)
  string(FIND "${licence}" "Other people's code" others_at)
  math(EXPR data_length "${others_at} - ${data_at}")
  string(SUBSTRING "${licence}" 0 ${data_at} code_licence)
  string(SUBSTRING "${licence}" ${data_at} ${data_length} data_licence)
  set(licences ${CMAKE_BINARY_DIR}/licenses)
  file(REMOVE_RECURSE ${licences})
  file(WRITE ${licences}/LICENSE.quartone.txt "${code_licence}")
  file(WRITE ${licences}/LICENSE.quartone-data.txt "${data_licence}")
  foreach(part sdl12-compat:sdl12-compat sdl_image:SDL_image)
    string(REPLACE ":" ";" part ${part})
    list(GET part 0 notice)
    list(GET part 1 name)
    configure_file(${QUARTONE_DIST_DIR}/notices/${notice}.txt ${licences}/LICENSE.${name}.txt
      COPYONLY)
  endforeach()
endif()

# The port for today's ARM Linux handhelds, from any build: tools/package-port makes the aarch64
# and armhf programs in cross builds of their own and packs them with data/ into port/quartone.zip
# and the pull request's folder port/ports/quartone/.
add_custom_target(package-port
  COMMAND ${PROJECT_SOURCE_DIR}/tools/package-port ${CMAKE_BINARY_DIR}/port
  COMMENT "Packing ${CMAKE_BINARY_DIR}/port/quartone.zip"
  USES_TERMINAL
  VERBATIM)
