# The fuzz targets, each a source that defines LLVMFuzzerTestOneInput and the libraries it tests.
# fuzz/CMakeLists.txt links them with libFuzzer; fuzz/replay.cmake with a plain driver that
# replays their corpora.
include_guard(GLOBAL)

set(MIAID_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(MIAID_FUZZ_TARGETS key_decoder line_editor screen whole_run)
set(MIAID_FUZZ_key_decoder key_decoder_fuzz.cpp miaid_platform_core)
set(MIAID_FUZZ_line_editor line_editor_fuzz.cpp miaid_console)
set(MIAID_FUZZ_screen screen_fuzz.cpp miaid_console)
set(MIAID_FUZZ_whole_run whole_run_fuzz.cpp miaid_assessment miaid_fuzz_terminal_replay)

# The terminal model that the renderer's unit tests replay its output in.
add_library(miaid_fuzz_terminal_replay STATIC ${MIAID_FUZZ_DIR}/terminal_replay.cpp)
target_include_directories(miaid_fuzz_terminal_replay PRIVATE ${MIAID_FUZZ_DIR}
                                                              ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(miaid_fuzz_terminal_replay PUBLIC miaid_platform_core)

# miaid_add_fuzz_executable(EXECUTABLE NAME [SOURCE...]): target NAME's source and libraries, and
# the given sources besides.
function(miaid_add_fuzz_executable executable name)
  list(POP_FRONT MIAID_FUZZ_${name} source)
  add_executable(${executable} ${MIAID_FUZZ_DIR}/${source} ${ARGN})
  target_link_libraries(${executable} PRIVATE ${MIAID_FUZZ_${name}})
  target_include_directories(${executable} PRIVATE ${MIAID_FUZZ_DIR})
endfunction()
