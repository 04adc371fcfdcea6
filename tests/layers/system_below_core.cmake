# Fails when a file of a system's own (posix/, win32/, platform.hpp) includes the session core:
# the systems stand on the interface they implement (session_io.hpp), a floor below the core.
file(GLOB sources ${PLATFORM}/posix/* ${PLATFORM}/win32/*)
list(APPEND sources ${PLATFORM}/platform.hpp)
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "^#include \"platform/session\\.hpp\"")
  if(includes)
    message(FATAL_ERROR "${source} includes the session core: ${includes}")
  endif()
endforeach()
