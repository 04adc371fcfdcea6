# The browser edition's tests. web.build builds the page into this build tree (web/miaid.html)
# with emscripten and installs nothing (where emscripten is missing, it says so on one line and
# is skipped); the others drive it in Debian's chromium by playwright-core
# (tests/web/node_modules, from scripts/setup.sh test).
find_program(MIAID_NODE NAMES node)
set(MIAID_WEB_PAGE ${PROJECT_BINARY_DIR}/web/miaid.html)
add_executable(miaid_web_reference ${CMAKE_CURRENT_LIST_DIR}/reference_screen.cpp)
target_link_libraries(miaid_web_reference PRIVATE miaid_assessment miaid_platform_core)

add_test(NAME web.build COMMAND ${PROJECT_SOURCE_DIR}/scripts/web.sh --no-setup ${PROJECT_BINARY_DIR}/web)
# The build and the browser suites take longest: they start first, the rest runs beside them.
set_tests_properties(web.build PROPERTIES LABELS web TIMEOUT 600 FIXTURES_SETUP web_page
                     COST 1000 SKIP_RETURN_CODE 77 ENVIRONMENT "MIAID_WERROR=ON")

# A distribution's build flags (dpkg-buildflags, hardening and -g among them) give the same page.
find_program(MIAID_DPKG_BUILDFLAGS NAMES dpkg-buildflags)
if(MIAID_DPKG_BUILDFLAGS)
  add_test(NAME web.build_with_distribution_flags
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/distribution_flags.sh ${PROJECT_BINARY_DIR}/web-dpkg
                   ${MIAID_WEB_PAGE})
  set_tests_properties(web.build_with_distribution_flags PROPERTIES LABELS web TIMEOUT 600
                       FIXTURES_REQUIRED web_page COST 1000 SKIP_RETURN_CODE 77)
endif()

# One browser runs at a time: two of them with four pages each starve a 2-core machine.
foreach(suite golden_sessions page_behaviour screenshots)
  add_test(NAME web.${suite}
           COMMAND ${MIAID_NODE} ${CMAKE_CURRENT_LIST_DIR}/${suite}.mjs)
  set_tests_properties(web.${suite} PROPERTIES
    LABELS web TIMEOUT 900 FIXTURES_REQUIRED web_page COST 900 RESOURCE_LOCK web_browser
    ENVIRONMENT "MIAID_WEB_PAGE=${MIAID_WEB_PAGE};MIAID_WEB_REFERENCE=$<TARGET_FILE:miaid_web_reference>")
endforeach()
