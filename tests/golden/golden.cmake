# Golden files: the model's results for every reachable set of codes, read by the unit tests,
# and the final screens of whole scripted runs of the program.
target_compile_definitions(miaid_unit_tests PRIVATE MIAID_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}")

# The model tests on their own, built only on request: .ci/steps/model_agreement.sh builds them
# with each compiler and optimisation level and compares the results.
add_executable(miaid_model_tests EXCLUDE_FROM_ALL
  ${CMAKE_CURRENT_SOURCE_DIR}/unit/probability_model_test.cpp)
target_link_libraries(miaid_model_tests PRIVATE
  miaid_assessment miaid_platform_core GTest::gtest GTest::gtest_main)
target_include_directories(miaid_model_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/unit)
target_compile_definitions(miaid_model_tests PRIVATE MIAID_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}")

# A cross-built program runs under the build's emulator.
set(golden_emulator)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator_command)
  set(golden_emulator --emulator "${emulator_command}")
endif()

# Final screens of whole runs in scripted mode: screens/NAME.keys typed on standard input, the
# screen written to standard output compared with screens/NAME.screen. One test per case.
file(GLOB golden_screen_cases CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/screens/*.keys)
foreach(keys ${golden_screen_cases})
  get_filename_component(case ${keys} NAME_WE)
  add_test(NAME golden.${case}
    COMMAND ${MIAID_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/run_golden.py ${golden_emulator}
            ${MIAID_BINARY} ${keys})
  set_tests_properties(golden.${case} PROPERTIES LABELS golden)
endforeach()
