# Robustness end to end: the real binary in pseudo-terminals under hostile keys, signals and
# output faults. Included from tests/CMakeLists.txt, which sets MIAID_PYTHON.
set(MIAID_ROBUSTNESS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(MIAID_STORM_RUNS 500 CACHE STRING "Runs of random key streams in the key storm test")
set(MIAID_STORM_JOBS 8 CACHE STRING "Processes the key storm runs its runs in")

foreach(name safe_output signals output_faults startup give_back pastes)
  add_test(NAME robustness.${name}
    COMMAND ${MIAID_PYTHON} ${MIAID_ROBUSTNESS_DIR}/test_${name}.py $<TARGET_FILE:miaid>
    WORKING_DIRECTORY ${MIAID_ROBUSTNESS_DIR})
  set_tests_properties(robustness.${name} PROPERTIES LABELS robustness TIMEOUT 300)
endforeach()
# strace's held second is not held on a loaded machine (its tracee is sometimes lost, with the
# program that was there before this change too): the start-up test runs alone.
set_tests_properties(robustness.startup PROPERTIES RUN_SERIAL TRUE)
# The pools of processes count as that many tests running at once.
set_tests_properties(robustness.safe_output PROPERTIES PROCESSORS 6)

add_test(NAME robustness.storm
  COMMAND ${MIAID_PYTHON} ${MIAID_ROBUSTNESS_DIR}/storm.py $<TARGET_FILE:miaid>
    --runs ${MIAID_STORM_RUNS} --jobs ${MIAID_STORM_JOBS}
  WORKING_DIRECTORY ${MIAID_ROBUSTNESS_DIR})
set_tests_properties(robustness.storm PROPERTIES
  LABELS robustness TIMEOUT 300 PROCESSORS ${MIAID_STORM_JOBS})

# Whole runs through a relay that delays and splits the traffic both ways; no answer may stall.
# About 20 s on two cores: the runs mostly wait on the relay's delays.
set(MIAID_SOAK_RUNS 200 CACHE STRING "Whole runs through the jittery relay in the soak test")
add_test(NAME robustness.relay_soak
  COMMAND ${MIAID_PYTHON} ${MIAID_ROBUSTNESS_DIR}/relay_soak.py $<TARGET_FILE:miaid>
    --runs ${MIAID_SOAK_RUNS} --jobs 8
  WORKING_DIRECTORY ${MIAID_ROBUSTNESS_DIR})
set_tests_properties(robustness.relay_soak PROPERTIES LABELS robustness TIMEOUT 300 PROCESSORS 4)
