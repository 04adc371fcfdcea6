# The browser edition: the program linked into one page, miaid.html, that holds everything it
# needs (the program, its script and style, the VGA font) and loads nothing.
set(MIAID_PAGE_FONT /usr/share/fonts/pc/Px_IBM_VGA9.ttf CACHE FILEPATH
    "The VGA font embedded in the page (Debian's fonts-pc)")
set(web_dir ${CMAKE_CURRENT_LIST_DIR})
set(page_shell ${PROJECT_BINARY_DIR}/page.html)
find_program(MIAID_BASE64 NAMES base64 REQUIRED)
add_custom_command(OUTPUT ${page_shell}
  COMMAND ${MIAID_BASE64} -w0 ${MIAID_PAGE_FONT} > font.base64
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${web_dir}/page.html.in -DFONT_BASE64=font.base64
          -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page_shell} -P ${web_dir}/page_shell.cmake
  DEPENDS ${web_dir}/page.html.in ${web_dir}/page_shell.cmake ${MIAID_PAGE_FONT}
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
set_property(TARGET miaid APPEND PROPERTY LINK_DEPENDS ${page_shell} ${web_dir}/page.js)
# Debian's emscripten finds its JavaScript packages (acorn) only through NODE_PATH.
set_property(TARGET miaid PROPERTY RULE_LAUNCH_LINK
             "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")
