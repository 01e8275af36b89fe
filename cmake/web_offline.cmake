# Writes the page's service worker (SITE/sw.js) from its template, run by the web build after
# every link (cmake -P):
#   cmake -DSITE=dir -DTEMPLATE=sw.js.in "-DFILES=a;b" "-DLATER=c;d" -P web_offline.cmake
# FILES are kept by the worker as it installs, LATER when first fetched. The cache's name holds a
# hash of all of them, so any change to a file gives a new worker and a new cache.
foreach(var SITE TEMPLATE FILES LATER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "web_offline.cmake: ${var} is not set")
  endif()
endforeach()

set(sums "")
foreach(file IN LISTS FILES LATER)
  if(NOT EXISTS "${SITE}/${file}")
    message(FATAL_ERROR "web_offline.cmake: ${SITE}/${file} is missing")
  endif()
  file(SHA256 "${SITE}/${file}" sum)
  string(APPEND sums "${sum}  ${file}\n")
endforeach()
string(SHA256 hash "${sums}")
string(SUBSTRING "${hash}" 0 16 QUARTONE_WEB_HASH)

# The lists as JavaScript: 'a', 'b'.
foreach(var FILES LATER)
  set(quoted "")
  foreach(file IN LISTS ${var})
    list(APPEND quoted "'${file}'")
  endforeach()
  list(JOIN quoted ", " QUARTONE_WEB_${var})
endforeach()
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
