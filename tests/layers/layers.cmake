# The session core reaches the system only through what it is handed: the SessionIo and the
# Environment record. Its library must not read the process's environment itself.
add_test(NAME layers.session_core_reads_no_environment
         COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:miaid_session>
                 -P ${CMAKE_CURRENT_LIST_DIR}/no_environment.cmake)
# The systems' files implement the interface the core is handed, and know nothing of the core.
add_test(NAME layers.systems_stand_below_the_session_core
         COMMAND ${CMAKE_COMMAND} -DPLATFORM=${CMAKE_SOURCE_DIR}/src/platform
                 -P ${CMAKE_CURRENT_LIST_DIR}/system_below_core.cmake)
