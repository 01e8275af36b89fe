# What players get. On a desktop, `cmake --install` puts the game and its data together under
# lib/quartone, links bin/quartone to it (the game finds data/ beside its real location) and adds
# a menu entry and an icon. For the handheld, the `package-gp2x` target makes the archive that is
# unzipped onto the SD card: a folder with quartone.gpe, data/, the icon and the controls.

set(QUARTONE_DIST_DIR ${PROJECT_SOURCE_DIR}/dist)

if(QUARTONE_TARGET STREQUAL "desktop")
  set(QUARTONE_INSTALL_DIR lib/quartone)
  install(TARGETS quartone RUNTIME DESTINATION ${QUARTONE_INSTALL_DIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${QUARTONE_INSTALL_DIR}/data)
  # A relative link, so the installed tree can be moved as a whole (and staged with DESTDIR).
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(REMOVE \"\${bin}/quartone\")
    file(CREATE_LINK ../${QUARTONE_INSTALL_DIR}/quartone \"\${bin}/quartone\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/quartone -> ../${QUARTONE_INSTALL_DIR}/quartone\")")
  install(FILES ${QUARTONE_DIST_DIR}/quartone.desktop DESTINATION share/applications)
  install(FILES ${QUARTONE_DIST_DIR}/quartone.png DESTINATION share/icons/hicolor/32x32/apps)

  # Installs into a scratch prefix and runs the installed game through its bin/ link.
  if(QUARTONE_TESTS AND NOT CMAKE_CROSSCOMPILING)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME install COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/install_test.py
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
      ${QUARTONE_DIST_DIR}/quartone.txt ${stage}/quartone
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
