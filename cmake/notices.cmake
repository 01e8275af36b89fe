# What players get beside the game comes from dist/. Every package carries the licence (LICENSE)
# and the notices of the other people's code built into it.
set(QUARTONE_DIST_DIR ${PROJECT_SOURCE_DIR}/dist)

# quartone_notices(FILE NAME...): writes FILE, the notices of the other people's code that one
# package carries (dist/notices/NAME.txt, made by tools/make-notices), one after the other, and
# leaves the same text in the variable QUARTONE_NOTICES.
function(quartone_notices file)
  set(text "Other people's code in this package, each with its copyright and licence.\n")
  foreach(name ${ARGN})
    file(READ ${QUARTONE_DIST_DIR}/notices/${name}.txt notice)
    string(APPEND text "\n\n${notice}")
  endforeach()
  file(WRITE ${file} "${text}")
  set(QUARTONE_NOTICES "${text}" PARENT_SCOPE)
endfunction()
