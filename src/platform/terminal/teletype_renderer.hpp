// Prints the console on a terminal without cursor addressing (TERM dumb, empty or unset), as a
// line printer would: what the console writes appears in the order it writes it, and the lines
// printed are the record of the run. Pure: it appends bytes to a buffer that the caller writes
// at once.
//
// The bytes it emits, and nothing else:
//   CR LF     a line end: a line feed, each row passed by a move to a lower row, a character
//             printed in column 80 (the console's wrap), a move left or upward, a clear
//   blank     a move to the right on the same line (over what is printed there, the same glyph)
//   BS        a move left over what was printed on the line, to blank an erased cell:
//             BS blank BS for a cell next to the print head
//   BEL       the bell, at most three per present as on the live terminal
//   UTF-8     the code page 437 glyphs, ASCII as itself
// No escape sequence, colour or blink: the attributes are not shown.
//
// Moves, from the print head to the next cell to print:
//   - right on the head's row: the line's glyphs, blanks where nothing is printed;
//   - down: CR LF for each row, then blanks to the column;
//   - left or up, when it is no erasure: a new line (CR LF unless the head stands in column 1
//     of a line with nothing printed), then blanks to the column;
//   - a clear: a new line, then one empty line (CR LF).
// A cell erased to a blank on the head's line, left of the head, is blanked with BS; erasures
// are made from the head backwards, so that Esc blanks an answer right to left. A cell that
// becomes blank elsewhere needs nothing: the paper there is blank already or cannot be reached.
// Except for an answer: when an erasure takes the console's cursor back above the head's line
// (an answer that wrapped), the paper cannot follow, and the answer's lines are printed again on
// a new line as they now stand, from column 1 of the row its prompt is on, as line editors do on
// a teletype. The last version of an answer on the paper is then always the answer as it is.
// While the console shows its cursor (a line input waits), the head follows it to the right and
// down, so that the answer is echoed where the console puts it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.hpp"

namespace platform {

using PrintedRow = std::array<std::uint8_t, console::screenColumns>;

struct TeletypeState {
    // The console's characters as last printed or passed over; 0 and blank both mean blank.
    std::array<PrintedRow, console::screenRows> shown{};
    // What is printed on the line the head is on, by column.
    PrintedRow line{};
    // The console row that the head's line stands for. A window scroll moves it up with the
    // rows, so that it may lie above row 1; it lies below row 25 after a wrap from row 25.
    int headRow = 1;
    int headColumn = 1;  // 1-80: a character printed in column 80 ends the line
    // The console row on which the waiting line input's typing began, moved up by window
    // scrolls as the rows are; 0 while no line input waits.
    int inputRow = 0;
    // Each line as it stood when it was fed, for a caller that reads the paper (the page's text
    // for screen readers) and takes them; kept only when asked for.
    bool keepsFedLines = false;
    std::vector<PrintedRow> fedLines;
};

// Prints what changed since the last present.
void renderTeletype(TeletypeState& teletype, const console::ConsoleState& state, std::string& out);
// Prints what changed and ends the run on a line of its own: CR LF unless the head stands in
// column 1 of a line with nothing printed.
void finishTeletype(TeletypeState& teletype, const console::ConsoleState& state, std::string& out);

}  // namespace platform
