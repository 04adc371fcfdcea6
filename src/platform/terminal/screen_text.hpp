// The console's screen as plain UTF-8 text, for output that is not a terminal.
#pragma once

#include <string>

#include "console/console.hpp"

namespace platform {

// The characters of a row up to the last one that shows something.
int usedLength(const console::ScreenRow& cells);

// One line per row, trailing blanks removed, each ended by LF: first the rows that scrolled off
// since the screen was last cleared, oldest first, then the 25 rows of the screen.
void appendScreenText(const console::ConsoleState& state, std::string& out);

}  // namespace platform
