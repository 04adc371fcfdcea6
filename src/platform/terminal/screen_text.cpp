/*
 * Turns the scroll history and then the screen into lines of glyphs, dropping the attributes;
 * usedLength decides where each row stops.
 */
#include "platform/terminal/screen_text.hpp"

#include "console/screen.hpp"
#include "platform/terminal/cp437.hpp"

namespace platform {
namespace {

void appendRow(const console::ScreenRow& row, std::string& out) {
    const int length = usedLength(row);
    for (int i = 0; i < length; ++i)
        out += glyphUtf8(row[static_cast<std::size_t>(i)].character);
    // A blank row has length 0 but still gives its LF, so rows and lines match.
    out += '\n';
}

}  // namespace

int usedLength(const console::ScreenRow& cells) {
    // Scans from the right, so inner blanks count: A, blank, B gives 3.
    int length = console::screenColumns;
    while (length > 0 && isBlank(cells[static_cast<std::size_t>(length - 1)].character))
        --length;
    return length;
}

void appendScreenText(const console::ConsoleState& state, std::string& out) {
    const console::ScrollHistory& history = state.scrolledOff;
    for (int i = 0; i < history.count; ++i)
        appendRow(console::scrolledOffRow(history, i), out);
    for (const console::ScreenRow& row : state.cells)
        appendRow(row, out);
}

}  // namespace platform
