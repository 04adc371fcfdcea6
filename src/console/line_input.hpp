// Line input: a prompt, a small line editor, and the items taken from the edited line.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/arithmetic.hpp"
#include "console/console.hpp"
#include "console/run_frame.hpp"

namespace console {

Text inputText(Console& console, std::string_view prompt, bool addQuestionMark);
WorkingReal inputNumber(Console& console, std::string_view prompt, bool addQuestionMark);

// Writes the prompt, edits one line until Enter and leaves it in the console's InputLine.
void readLine(Console& console, std::string_view prompt, bool addQuestionMark, bool addLineEnd);

enum class EditResult : std::uint8_t { Continue, LineEnded };

// The editor's reaction to one key: the line and its echo on the screen.
EditResult editLine(ConsoleState& state, InputLine& line, PcKey key);

Text nextTextItem(InputLine& line);
WorkingReal nextNumberItem(InputLine& line);

Text firstChars(Console& console, const Text& text, std::int16_t count, ErrorLocation at);
bool textEquals(std::string_view a, std::string_view b);

}  // namespace console
