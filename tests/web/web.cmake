# The browser edition's tests. web.build builds the page into this build tree (web/miaid.html)
# with emscripten and installs nothing; the suites drive it in each engine from Debian's
# packages (tests/web/browsers.mjs), one browser at a time. Where emscripten, node, a browser or
# its driver (tests/web/node_modules, from scripts/setup.sh test) is missing, a test says so on
# one line and is skipped. Labels: web, and web_chromium, web_firefox, web_webkit by engine.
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

function(add_browser_suite suite engine)
  set(name web.${suite}.${engine})
  if(MIAID_NODE)
    add_test(NAME ${name} COMMAND ${MIAID_NODE} ${CMAKE_CURRENT_LIST_DIR}/${suite}.mjs ${engine})
  else()
    add_test(NAME ${name} COMMAND sh -c "echo 'skipped: ${name}: node not installed'; exit 77")
  endif()
  # One browser runs at a time: two of them with several pages each starve a 2-core machine.
  set_tests_properties(${name} PROPERTIES
    LABELS "web;web_${engine}" TIMEOUT 900 FIXTURES_REQUIRED web_page COST 900
    RESOURCE_LOCK web_browser SKIP_RETURN_CODE 77
    ENVIRONMENT "MIAID_WEB_PAGE=${MIAID_WEB_PAGE};MIAID_WEB_REFERENCE=$<TARGET_FILE:miaid_web_reference>")
endfunction()
foreach(engine chromium firefox webkit)
  foreach(suite golden_sessions page_behaviour text_input accessibility)
    add_browser_suite(${suite} ${engine})
  endforeach()
endforeach()
# The README's pictures are Chromium's.
add_browser_suite(screenshots chromium)
