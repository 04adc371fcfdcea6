# The test command's own report: 80 columns, the verdict last (scripts/test.sh on a fixture).
add_test(NAME scripts.test_command
  COMMAND ${MIAID_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/test_test_command.py
    --source-dir ${PROJECT_SOURCE_DIR} --cmake ${CMAKE_COMMAND} --ctest ${CMAKE_CTEST_COMMAND}
    --generator ${CMAKE_GENERATOR})
set_tests_properties(scripts.test_command PROPERTIES LABELS scripts TIMEOUT 300)
