# The browser edition: the program linked into one page, miaid.html, that holds everything it
# needs (the program, its script and style, the VGA font) and loads nothing. Included by the
# top CMakeLists.txt in place of a native program's flags; the libraries it links are defined
# there.

# WebAssembly has no stack to protect, no PIE, no RELRO and no control-flow marks: the hardening
# flags of a distribution's build (dpkg-buildflags) are dropped, since the page cannot be linked
# with them (-fstack-protector-strong needs __stack_chk_guard). A run ends by an exception,
# which emscripten supports only when asked at compile and at link time.
set(MIAID_STATIC OFF)
set(native_only "-fstack-protector(-[a-z]+)?|-fstack-clash-protection|-fcf-protection(=[a-z]+)?")
string(APPEND native_only "|-mbranch-protection=[a-z+-]+|-D_FORTIFY_SOURCE(=[0-9]+)?|-Wl,-z,[a-z]+")
foreach(flags CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS)
  separate_arguments(kept UNIX_COMMAND "${${flags}}")
  list(FILTER kept EXCLUDE REGEX "^(${native_only})$")
  list(JOIN kept " " ${flags})
endforeach()
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The page has a session of its own instead of a terminal's, and an entry that wires it in.
add_library(miaid_platform STATIC src/platform/web/web_session.cpp)
target_link_libraries(miaid_platform PUBLIC miaid_platform_core)
add_executable(miaid src/web_main.cpp src/version_line.cpp)
target_link_libraries(miaid PRIVATE miaid_assessment miaid_platform)

set(MIAID_PAGE_FONT /usr/share/fonts/pc/Px_IBM_VGA9.ttf CACHE FILEPATH
    "The VGA font embedded in the page (Debian's fonts-pc)")
set(web_dir ${PROJECT_SOURCE_DIR}/src/platform/web)
set(page_shell ${PROJECT_BINARY_DIR}/page.html)
find_program(MIAID_BASE64 NAMES base64 REQUIRED)
add_custom_command(OUTPUT ${page_shell}
  COMMAND ${MIAID_BASE64} -w0 ${MIAID_PAGE_FONT} > font.base64
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${web_dir}/page.html.in -DFONT_BASE64=font.base64
          -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page_shell}
          -P ${PROJECT_SOURCE_DIR}/cmake/page-shell.cmake
  DEPENDS ${web_dir}/page.html.in ${PROJECT_SOURCE_DIR}/cmake/page-shell.cmake ${MIAID_PAGE_FONT}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
add_custom_target(miaid_page_shell DEPENDS ${page_shell})
add_dependencies(miaid miaid_page_shell)

set_target_properties(miaid PROPERTIES SUFFIX .html)
target_link_options(miaid PRIVATE
  -sASYNCIFY
  # Only the key wait sleeps; everything that can reach it is instrumented.
  -sASYNCIFY_STACK_SIZE=16384
  -sSINGLE_FILE
  -sENVIRONMENT=web
  # Debian packages no HTML minifier.
  -sMINIFY_HTML=0
  -sFILESYSTEM=0
  -sTOTAL_STACK=1MB
  -sINITIAL_MEMORY=4MB
  -sALLOW_MEMORY_GROWTH
  -sEXPORTED_FUNCTIONS=_main
  --shell-file ${page_shell}
  --pre-js ${web_dir}/page.js)
# The page is one file to copy: debug information (a distribution's -g) would make it seven
# times larger, so only a Debug build keeps it.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_link_options(miaid PRIVATE -g0)
endif()
set_property(TARGET miaid APPEND PROPERTY LINK_DEPENDS ${page_shell} ${web_dir}/page.js)
# Debian's emscripten finds its JavaScript packages (acorn) only through NODE_PATH.
set_property(TARGET miaid PROPERTY RULE_LAUNCH_LINK
             "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")
