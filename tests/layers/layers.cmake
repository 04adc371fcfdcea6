# The session core reaches the system only through what it is handed: the SessionIo and the
# Environment record. Its library must not read the process's environment itself.
add_test(NAME layers.session_core_reads_no_environment
         COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:miaid_session>
                 -P ${CMAKE_CURRENT_LIST_DIR}/no_environment.cmake)
