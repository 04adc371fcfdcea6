# Run by `cmake --install` (and by cpack, which stages with it) before anything is installed:
# makes the directories that the installation creates with the permissions 0755, whatever the
# umask, as a package holds them. A directory that is there already is left as it is.
#   MIAID_INSTALL_DIRECTORIES  the destinations, each relative to the prefix or absolute
foreach(destination IN LISTS MIAID_INSTALL_DIRECTORIES)
  if(NOT IS_ABSOLUTE "${destination}")
    set(destination "${CMAKE_INSTALL_PREFIX}/${destination}")
  endif()
  set(path "$ENV{DESTDIR}${destination}")
  set(missing "")
  while(NOT path STREQUAL "" AND NOT EXISTS "${path}")
    list(PREPEND missing "${path}")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
  foreach(directory IN LISTS missing)
    file(MAKE_DIRECTORY "${directory}")
    file(CHMOD "${directory}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
endforeach()
