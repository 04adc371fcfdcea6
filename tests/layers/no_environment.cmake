# Fails when LIBRARY refers to a C library name that reads the process's environment.
execute_process(COMMAND ${NM} -u ${LIBRARY} OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} -u ${LIBRARY} failed")
endif()
string(REGEX MATCHALL "[ \t](getenv|secure_getenv|environ|_environ|__environ)\n" found
       "${undefined}")
if(found)
  string(STRIP "${found}" found)
  message(FATAL_ERROR "${LIBRARY} reads the environment: ${found}")
endif()
