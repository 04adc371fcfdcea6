# Golden files: the model's results for every reachable set of codes, read by the unit tests,
# and the final screens of whole scripted runs of the program.
target_compile_definitions(miaid_unit_tests PRIVATE MIAID_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}")
