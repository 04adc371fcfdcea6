# Writes the page's shell: TEMPLATE with the font, already in base64 in FONT_BASE64, and the
# version filled in.
file(READ ${FONT_BASE64} base64)
string(STRIP "${base64}" base64)
file(READ ${TEMPLATE} page)
string(REPLACE "@MIAID_FONT_BASE64@" "${base64}" page "${page}")
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
