# Writes the board's geometry (src/board_layout.h) as JSON, for the tests that are not C++ (the
# browser tests, tests/web/support.mjs):
#   cmake -DHEADER=src/board_layout.h -DOUTPUT=board_layout.json -P cmake/board_layout.cmake
# Every `static const int NAME = value;` becomes "NAME": value, and every
# `static const int NAME[N] = {a, b, ...};` "NAME": [a, b, ...]. A value may name the constants
# above it and use + - * / and brackets. Any other declaration stops the build, so that nothing in
# the header is left out unseen.
file(READ ${HEADER} text)
string(REGEX REPLACE "//[^\n]*" "" text "${text}")
# Each declaration up to its semicolon, which would split a CMake list.
string(REGEX MATCHALL "static const [^;]*" declarations "${text}")

set(names)
set(json "{")
set(separator "\n")
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE "[ \t\r\n]+" " " declaration "${declaration}")
  if(declaration MATCHES "^static const int ([A-Z][A-Z0-9_]*) = ([^{};]+)$")
    set(name ${CMAKE_MATCH_1})
    set(values "${CMAKE_MATCH_2}")
    set(array FALSE)
  elseif(declaration MATCHES "^static const int ([A-Z][A-Z0-9_]*)\\[[^]]*\\] = {([^{};]*)}$")
    set(name ${CMAKE_MATCH_1})
    string(REPLACE "," ";" values "${CMAKE_MATCH_2}")
    set(array TRUE)
  else()
    message(FATAL_ERROR "${HEADER}: cannot read `${declaration}`")
  endif()
  set(numbers)
  foreach(value IN LISTS values)
    # The constants named in the value, longest names first, so that none is read inside another.
    set(known ${names})
    list(SORT known COMPARE STRING ORDER DESCENDING)
    foreach(other IN LISTS known)
      string(REGEX REPLACE "(^|[^A-Z0-9_])${other}($|[^A-Z0-9_])" "\\1${${other}}\\2" value
        "${value}")
    endforeach()
    if(value MATCHES "[A-Za-z_]")
      message(FATAL_ERROR "${HEADER}: ${name}: `${value}` names something that is not above it")
    endif()
    math(EXPR number "${value}")
    list(APPEND numbers ${number})
  endforeach()
  list(JOIN numbers ", " joined)
  if(array)
    set(joined "[${joined}]")
  else()
    set(${name} ${joined})
    list(APPEND names ${name})
  endif()
  string(APPEND json "${separator}  \"${name}\": ${joined}")
  set(separator ",\n")
endforeach()
string(APPEND json "\n}\n")
file(WRITE ${OUTPUT} "${json}")
