# Writes the game's sound files, in the order src/game.cpp loads them, as JSON for the end-to-end
# tests (tests/e2e/harness.py):
#   cmake -DSOURCE=src/game.cpp -DOUTPUT=sound_files.json -P cmake/sound_files.cmake
# gives {"SOUND_FILES": ["data/g4.wav", ...], "GAME_OVER_SOUND": 4}: the initialiser of
# `SOUND_FILES[GAME_SOUNDS]` (the lamps' tones, then the game-over sound) and the index of
# `GAME_OVER_SOUND`. Anything but a list of string literals there, or a missing declaration, stops
# the build, so that the tests never read a list the game does not load.
file(READ ${SOURCE} text)
string(REGEX REPLACE "//[^\n]*" "" text "${text}")

if(NOT text MATCHES "SOUND_FILES\\[GAME_SOUNDS\\] = {([^}]*)};")
  message(FATAL_ERROR "${SOURCE}: no `SOUND_FILES[GAME_SOUNDS] = {...};`")
endif()
string(REGEX REPLACE "[ \t\r\n]+" "" files "${CMAKE_MATCH_1}")
string(REPLACE "," ";" files "${files}")
set(names)
foreach(file IN LISTS files)
  if(NOT file MATCHES "^\"([^\"\\\\]+)\"$")
    message(FATAL_ERROR "${SOURCE}: SOUND_FILES: `${file}` is not a plain string literal")
  endif()
  list(APPEND names "\"${CMAKE_MATCH_1}\"")
endforeach()
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "${SOURCE}: SOUND_FILES is empty")
endif()

if(NOT text MATCHES "GAME_OVER_SOUND = ([0-9]+);")
  message(FATAL_ERROR "${SOURCE}: no `GAME_OVER_SOUND = <number>;`")
endif()
set(game_over ${CMAKE_MATCH_1})
if(NOT game_over LESS count)
  message(FATAL_ERROR "${SOURCE}: GAME_OVER_SOUND ${game_over} is not one of the ${count} sounds")
endif()

list(JOIN names ", " joined)
file(WRITE ${OUTPUT} "{\n  \"SOUND_FILES\": [${joined}],\n  \"GAME_OVER_SOUND\": ${game_over}\n}\n")
