# The web build: emscripten's compilers make a page that plays the game.
#
#   emcmake cmake -S . -B build/web -DQUARTONE_TARGET=web
#   cmake --build build/web --target quartone     (tools/run-web does both and serves the page)
#
# Browsers have no SDL 1.2, so the game links its own (src/sdl_web/): the same interface,
# values and drawing as SDL 1.2, over the page's canvas and Web Audio. It stands in for SDL and
# SDL_image as find_package would give them.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "QUARTONE_TARGET=web needs emscripten: configure with emcmake cmake")
endif()

add_subdirectory(${PROJECT_SOURCE_DIR}/src/sdl_web ${CMAKE_BINARY_DIR}/sdl_web)
set(QUARTONE_SDL_WEB_INCLUDE ${PROJECT_SOURCE_DIR}/src/sdl_web/include)
# The page's own files: its shell and its script. The build writes the shell that emscripten takes
# with the table of buttons in its script (QUARTONE_WEB_SHELL, from src/platform/buttons.h: the
# target buttons_json in CMakeLists.txt).
set(QUARTONE_WEB_DIR ${PROJECT_SOURCE_DIR}/src/platform/web)
set(QUARTONE_WEB_SHELL ${CMAKE_BINARY_DIR}/shell.html)

add_library(SDL::SDL INTERFACE IMPORTED)
set_target_properties(SDL::SDL PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${QUARTONE_SDL_WEB_INCLUDE}
  INTERFACE_LINK_LIBRARIES quartone_sdl_web)
set(SDL_INCLUDE_DIR ${QUARTONE_SDL_WEB_INCLUDE})
set(SDL_IMAGE_INCLUDE_DIRS ${QUARTONE_SDL_WEB_INCLUDE})
set(SDL_IMAGE_LIBRARIES "")

# What a visit keeps for playing offline (the service worker, sw.js): what the page loads, its
# manifest and its favicon as it installs (QUARTONE_WEB_FILES), the manifest's icons when the
# browser first asks for them (QUARTONE_WEB_LATER). The cache is named by a hash of them all.
set(QUARTONE_WEB_FILES quartone.html quartone.js quartone.wasm quartone.data
  quartone.webmanifest icon-32.png)
set(QUARTONE_WEB_LATER icon-192.png icon-512.png icon-maskable-192.png)

# The page: quartone.html with its script, its wasm and the data files packed beside them.
function(quartone_web_page target)
  # The page's files alone, in site/, ready to be served.
  set_target_properties(${target} PROPERTIES SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
  target_link_options(${target} PRIVATE
    -sENVIRONMENT=web
    # The main loop sleeps in SDL_Delay between frames, handing the page its thread back.
    -sASYNCIFY
    # Ending the game runs its exit chain, as on the other targets.
    -sEXIT_RUNTIME=1
    -sALLOW_MEMORY_GROWTH=1
    # emscripten's PNG decoder, for IMG_LoadPNG_RW.
    -sSTB_IMAGE=1
    -sEXPORTED_FUNCTIONS=_main,_web_audio_mix,_web_audio_rewind,_web_audio_input_changed,_web_button,_web_pointer
    # A presented frame waits until the browser has painted it.
    -sASYNCIFY_IMPORTS=web_video_wait
    -sMINIFY_HTML=0
    --js-library ${QUARTONE_WEB_DIR}/web.js
    --shell-file ${QUARTONE_WEB_SHELL}
    --preload-file ${PROJECT_SOURCE_DIR}/data@/data)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    ${QUARTONE_WEB_DIR}/web.js ${QUARTONE_WEB_SHELL})
  add_dependencies(${target} buttons_json)
  # Beside the page: the licence, the notices of the code built into it (emscripten's run time
  # and its PNG decoder), the screenshot that the home page shows, the
  # manifest and icons that let a browser install the page, and the service worker that keeps
  # it all for playing offline, written last, from the files as they are now.
  if(target STREQUAL "quartone")
    quartone_notices(${CMAKE_BINARY_DIR}/NOTICES emscripten stb_image)
    set(site ${CMAKE_BINARY_DIR}/site)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
      ${QUARTONE_WEB_DIR}/quartone.webmanifest ${QUARTONE_WEB_DIR}/sw.js.in
      ${QUARTONE_DIST_DIR}/icons/32x32/quartone.png ${QUARTONE_DIST_DIR}/web/icon-192.png
      ${QUARTONE_DIST_DIR}/web/icon-512.png ${QUARTONE_DIST_DIR}/web/icon-maskable-192.png)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/NOTICES
        ${QUARTONE_DIST_DIR}/screenshot.png ${QUARTONE_WEB_DIR}/quartone.webmanifest
        ${QUARTONE_DIST_DIR}/web/icon-192.png ${QUARTONE_DIST_DIR}/web/icon-512.png
        ${QUARTONE_DIST_DIR}/web/icon-maskable-192.png ${site}
      COMMAND ${CMAKE_COMMAND} -E copy ${QUARTONE_DIST_DIR}/icons/32x32/quartone.png
        ${site}/icon-32.png
      COMMAND ${CMAKE_COMMAND} -DSITE=${site} -DTEMPLATE=${QUARTONE_WEB_DIR}/sw.js.in
        "-DFILES=${QUARTONE_WEB_FILES}" "-DLATER=${QUARTONE_WEB_LATER}"
        -P ${PROJECT_SOURCE_DIR}/cmake/web_offline.cmake
      VERBATIM)
  endif()
endfunction()

# The time of a main-loop frame in the page (bench/frame_cost.cpp, bench/web-budgets): built only
# when asked for.
function(quartone_web_bench)
  add_executable(frame_cost EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/frame_cost.cpp)
  set_target_properties(frame_cost PROPERTIES CXX_STANDARD 98 CXX_EXTENSIONS OFF)
  target_link_libraries(frame_cost PRIVATE quartone_core quartone_platform_web)
  quartone_web_page(frame_cost)
endfunction()
