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

# The font, cut down to the glyphs the page can show: every character on its screen is printable
# ASCII (the line editor takes nothing else, and the program's texts are ASCII), in WOFF2, with
# Debian's fonttools and brotli. 2 KB instead of the whole font's 71.
set(MIAID_PAGE_FONT /usr/share/fonts/pc/Px_IBM_VGA9.ttf CACHE FILEPATH
    "The VGA font embedded in the page (Debian's fonts-pc)")
find_program(MIAID_FONT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT MIAID_FONT_PYTHON)
  find_program(MIAID_FONT_PYTHON NAMES python3 REQUIRED)
endif()
execute_process(COMMAND ${MIAID_FONT_PYTHON} -c "import fontTools.subset, brotli"
                RESULT_VARIABLE no_font_tools OUTPUT_QUIET ERROR_QUIET)
if(no_font_tools)
  message(FATAL_ERROR "The page's font needs Python's fontTools and brotli for "
          "${MIAID_FONT_PYTHON}: install python3-fonttools and python3-brotli")
endif()
set(web_dir ${PROJECT_SOURCE_DIR}/src/platform/web)
set(page_shell ${PROJECT_BINARY_DIR}/page.html)
find_program(MIAID_BASE64 NAMES base64 REQUIRED)
add_custom_command(OUTPUT ${page_shell}
  COMMAND ${MIAID_FONT_PYTHON} -m fontTools.subset ${MIAID_PAGE_FONT} --unicodes=U+0020-007E
          --flavor=woff2 --drop-tables+=FFTM --output-file=font.woff2
  COMMAND ${MIAID_BASE64} -w0 font.woff2 > font.base64
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${web_dir}/page.html.in -DFONT_BASE64=font.base64
          -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page_shell}
          -P ${PROJECT_SOURCE_DIR}/cmake/page-shell.cmake
  DEPENDS ${web_dir}/page.html.in ${PROJECT_SOURCE_DIR}/cmake/page-shell.cmake ${MIAID_PAGE_FONT}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
add_custom_target(miaid_page_shell DEPENDS ${page_shell})
add_dependencies(miaid miaid_page_shell)

# Small before fast: the page is loaded whole before anything shows, and the program is quick
# at any level.
string(REPLACE "-O3" "-Oz" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
set_target_properties(miaid PROPERTIES SUFFIX .html)
target_link_options(miaid PRIVATE
  -sASYNCIFY
  # Only the key wait sleeps: only the functions on the way from main to it are instrumented,
  # named in key_wait_path.txt (a pattern a line, * for any characters). One left out breaks
  # the page at its first key wait, which every browser test meets.
  -sASYNCIFY_ONLY=@${web_dir}/key_wait_path.txt
  -sASYNCIFY_STACK_SIZE=16384
  # The smaller allocator: the program allocates a few dozen short texts.
  -sMALLOC=emmalloc
  # What no current browser lacks, and what the page does not use, left out of the script.
  -sTEXTDECODER=2
  -sSUPPORT_ERRNO=0
  -sDYNAMIC_EXECUTION=0
  -sINCOMING_MODULE_JS_API=[instantiateWasm]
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
set_property(TARGET miaid APPEND PROPERTY LINK_DEPENDS ${page_shell} ${web_dir}/page.js
             ${web_dir}/key_wait_path.txt)
# Debian's emscripten finds its JavaScript packages (acorn) only through NODE_PATH.
set_property(TARGET miaid PROPERTY RULE_LAUNCH_LINK
             "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")
