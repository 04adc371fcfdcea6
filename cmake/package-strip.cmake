# Run by cpack on the staged files: strips the program as dh_strip does, without its symbols
# and without the .comment and .note sections.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  execute_process(
    COMMAND "${CPACK_MIAID_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CPACK_MIAID_STRIP} failed on ${program}")
  endif()
endforeach()
if(NOT programs)
  message(FATAL_ERROR "no program found to strip in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
