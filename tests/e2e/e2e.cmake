# End-to-end tests: the real program in a tmux terminal, one CTest test per test module.
file(GLOB e2e_modules CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_*.py)
foreach(module_path ${e2e_modules})
  get_filename_component(module ${module_path} NAME_WE)
  add_test(NAME e2e.${module}
           COMMAND ${MIAID_PYTHON} -B -m unittest -v ${module}
           WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(e2e.${module} PROPERTIES
                       LABELS e2e
                       TIMEOUT 300
                       ENVIRONMENT "MIAID_BINARY=${MIAID_BINARY};PYTHONDONTWRITEBYTECODE=1")
endforeach()
# Times a pause of 40 ms against the program's 100 ms wait: alone, so that no other test's load
# stretches the pause.
set_tests_properties(e2e.test_slow_sequences PROPERTIES RUN_SERIAL TRUE)
