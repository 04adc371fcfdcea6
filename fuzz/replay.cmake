# The fuzz targets' corpora replayed in the ordinary build by a plain driver instead of libFuzzer:
# every input the fuzzers kept, the ones that once found a fault among them, is a test of its
# own build and compiler, and the whole-run replay runs under valgrind. Included from
# tests/CMakeLists.txt; a fuzz build has libFuzzer for this.
if(MIAID_FUZZ)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(miaid_fuzz_terminal_replay PRIVATE -Wno-restrict)
endif()

foreach(name ${MIAID_FUZZ_TARGETS})
  miaid_add_fuzz_executable(fuzz_${name}_replay ${name} ${MIAID_FUZZ_DIR}/replay_main.cpp)
  # GCC 12 at -O3 warns falsely about overlapping copies inside std::string (its bug 105651).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(fuzz_${name}_replay PRIVATE -Wno-restrict)
  endif()
  add_test(NAME fuzz_corpus.${name}
           COMMAND fuzz_${name}_replay ${MIAID_FUZZ_DIR}/corpus/fuzz_${name})
  set_tests_properties(fuzz_corpus.${name} PROPERTIES LABELS fuzz_corpus TIMEOUT 300)
endforeach()
