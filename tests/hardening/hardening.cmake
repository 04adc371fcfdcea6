# The release binary keeps its hardening: PIE, full RELRO, no executable stack, stack protector
# and fortified C library calls. Only for builds that add them: the sanitizer and fuzz builds
# and Debug (no _FORTIFY_SOURCE at -O0) leave some out on purpose.
if(NOT (MIAID_SANITIZE OR MIAID_FUZZ) AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  find_program(MIAID_READELF NAMES readelf REQUIRED)
  find_program(MIAID_OBJDUMP NAMES objdump REQUIRED)
  add_test(NAME hardening.release_binary
    COMMAND ${MIAID_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_hardening.py $<TARGET_FILE:miaid>
      --compile-commands ${PROJECT_BINARY_DIR}/compile_commands.json
      --source-dir ${PROJECT_SOURCE_DIR}
      --readelf ${MIAID_READELF} --objdump ${MIAID_OBJDUMP})
  set_tests_properties(hardening.release_binary PROPERTIES LABELS hardening)
endif()
