// Line input: a prompt, a small line editor, and the first item taken from the edited line.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/arithmetic.hpp"
#include "console/console.hpp"

namespace console {

Text inputText(Console& console, std::string_view prompt, bool addQuestionMark);
WorkingReal inputNumber(Console& console, std::string_view prompt, bool addQuestionMark);

// Writes the prompt, edits one line until Enter and leaves it in the console's InputLine.
void readLine(Console& console, std::string_view prompt, bool addQuestionMark, bool addLineEnd);

enum class EditResult : std::uint8_t { Continue, LineEnded };

// The editor's reaction to one key: the line and its echo on the screen.
EditResult editLine(ConsoleState& state, InputLine& line, PcKey key);

}  // namespace console
