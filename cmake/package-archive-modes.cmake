# Run by cpack after it has made the Debian package: the members of the package's ar archive
# (debian-binary, control.tar.*, data.tar.*) carry the mode 0644, as dpkg-deb writes them.
# cpack takes their modes from its scratch files, which follow the umask of the build, so that
# the package's bytes would depend on it.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" package_size)
  file(WRITE "${CPACK_TOPLEVEL_DIRECTORY}/ar-mode" "100644  ")
  # Each member: a 60-byte header (the mode at byte 40, the size in bytes 48-57), then its
  # bytes, padded to an even length; the first header follows the 8-byte magic.
  set(header 8)
  while(header LESS package_size)
    file(READ "${package}" member_size OFFSET ${header} LIMIT 60)
    string(SUBSTRING "${member_size}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${header}")
    endif()
    math(EXPR mode_at "${header} + 40")
    execute_process(
      COMMAND dd "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
      INPUT_FILE "${CPACK_TOPLEVEL_DIRECTORY}/ar-mode" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dd could not set the mode of an ar member of ${package}")
    endif()
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
