#include "platform/terminal/teletype_renderer.hpp"

#include <algorithm>

#include "console/screen.hpp"
#include "platform/terminal/cp437.hpp"

namespace platform {
namespace {

using console::screenColumns;
using console::screenRows;
using console::windowRows;

constexpr std::string_view lineEnd = "\r\n";
constexpr int mostBellsPerPresent = 3;

bool samePrint(std::uint8_t a, std::uint8_t b) {
    return a == b || (isBlank(a) && isBlank(b));
}

std::size_t at(int column) {
    return static_cast<std::size_t>(column - 1);
}

bool lineEmpty(const TeletypeState& t) {
    return t.headColumn == 1 && std::all_of(t.line.begin(), t.line.end(), isBlank);
}

void feedLine(TeletypeState& t, std::string& out) {
    if (t.keepsFedLines) t.fedLines.push_back(t.line);
    out += lineEnd;
    ++t.headRow;
    t.headColumn = 1;
    t.line.fill(console::blankCharacter);
}

// A line of its own for the head, standing for the given row.
void startNewLine(TeletypeState& t, int row, std::string& out) {
    if (!lineEmpty(t)) feedLine(t, out);
    t.headRow = row;
}

void moveTo(TeletypeState& t, int row, int column, std::string& out) {
    if (row == t.headRow && column >= t.headColumn) {
        for (; t.headColumn < column; ++t.headColumn)
            out += glyphUtf8(t.line[at(t.headColumn)]);
        return;
    }
    if (row > t.headRow) {
        while (t.headRow < row)
            feedLine(t, out);
    } else {
        startNewLine(t, row, out);
    }
    out.append(static_cast<std::size_t>(column - 1), ' ');
    t.headColumn = column;
}

void print(TeletypeState& t, std::uint8_t character, std::string& out) {
    out += glyphUtf8(character);
    t.line[at(t.headColumn)] = character;
    // The console wraps after column 80; so does the paper, at once, so that no terminal's
    // margin decides where the next character goes.
    if (t.headColumn == screenColumns) {
        feedLine(t, out);
    } else {
        ++t.headColumn;
    }
}

// Blanks the cells that became blank on the head's line left of the head, nearest first.
void eraseLeftOfHead(TeletypeState& t, const console::ScreenRow& cells, PrintedRow& shown,
                     std::string& out) {
    for (int column = t.headColumn - 1; column >= 1; --column) {
        const std::uint8_t now = cells[at(column)].character;
        if (!isBlank(now) || samePrint(now, shown[at(column)]) || isBlank(t.line[at(column)])) {
            continue;
        }
        out.append(static_cast<std::size_t>(t.headColumn - column), '\b');
        out += " \b";
        t.headColumn = column;
        t.line[at(column)] = console::blankCharacter;
        shown[at(column)] = now;
    }
}

void printRow(TeletypeState& t, int row, const console::ScreenRow& cells, PrintedRow& shown,
              std::string& out) {
    if (row == t.headRow) eraseLeftOfHead(t, cells, shown, out);
    for (int column = 1; column <= screenColumns; ++column) {
        const std::uint8_t now = cells[at(column)].character;
        if (samePrint(now, shown[at(column)])) continue;
        shown[at(column)] = now;
        // A blank needs printing only over what the head's line shows.
        if (isBlank(now) && (row != t.headRow || isBlank(t.line[at(column)]))) continue;
        moveTo(t, row, column, out);
        print(t, now, out);
    }
}

// Window scrolls since the last present: the rows printed move up with the head, and the rows
// that left the window in the meantime are printed from the scroll history first.
void printScrolls(TeletypeState& t, const console::ConsoleState& state, std::string& out) {
    const int scrolls = state.changes.scrolls;
    if (scrolls <= 0) return;
    const std::array<PrintedRow, screenRows> before = t.shown;
    const auto shownBefore = [&](int row) {
        // Rows below the window's bottom before the scrolls came in blank.
        return row <= windowRows ? before[static_cast<std::size_t>(row - 1)] : PrintedRow{};
    };
    for (int row = 1; row <= windowRows; ++row)
        t.shown[static_cast<std::size_t>(row - 1)] = shownBefore(row + scrolls);
    if (t.headRow <= windowRows) t.headRow -= scrolls;
    if (t.inputRow > 0 && t.inputRow <= windowRows) t.inputRow = std::max(1, t.inputRow - scrolls);

    const console::ScrollHistory& history = state.scrolledOff;
    const int gone = std::min(scrolls, history.count);
    for (int i = 0; i < gone; ++i) {
        // Row 1 - gone + i, in the present rows, is the row that stood at row 1 + i before.
        PrintedRow shown = shownBefore(1 + i + scrolls - gone);
        printRow(t, 1 - gone + i, console::scrolledOffRow(history, history.count - gone + i), shown,
                 out);
    }
}

// An erasure has taken the waiting input's cursor back above the head's line: what is left on
// the head's line is blanked, and the answer's rows, from the start of the prompt's row down to
// the cursor's, are printed again from a new line.
void reprintAnswer(TeletypeState& t, const console::ConsoleState& state, std::string& out) {
    const bool erasedAcross = state.cursorVisible && t.inputRow > 0 &&
                              t.inputRow <= state.cursorRow && state.cursorRow < t.headRow;
    if (!erasedAcross) return;
    if (t.headRow <= screenRows) {
        const auto head = static_cast<std::size_t>(t.headRow - 1);
        eraseLeftOfHead(t, state.cells[head], t.shown[head], out);
    }
    const int lastRow = std::min(t.headRow, screenRows);
    startNewLine(t, t.inputRow, out);
    for (int row = t.inputRow; row <= lastRow; ++row)
        t.shown[static_cast<std::size_t>(row - 1)].fill(console::blankCharacter);
}

void printChanges(TeletypeState& t, const console::ConsoleState& state, std::string& out) {
    if (state.changes.cleared) {
        startNewLine(t, t.headRow, out);
        feedLine(t, out);
        t.headRow = 1;
        for (PrintedRow& row : t.shown)
            row.fill(console::blankCharacter);
    }
    printScrolls(t, state, out);
    reprintAnswer(t, state, out);
    for (int row = 1; row <= screenRows; ++row) {
        const auto index = static_cast<std::size_t>(row - 1);
        printRow(t, row, state.cells[index], t.shown[index], out);
    }
}

}  // namespace

void renderTeletype(TeletypeState& t, const console::ConsoleState& state, std::string& out) {
    printChanges(t, state, out);
    for (int i = 0; i < std::min(state.changes.bells, mostBellsPerPresent); ++i)
        out += '\a';
    // A line input waits: the answer's first character goes where the console's cursor stands.
    if (state.cursorVisible) {
        const int row = state.cursorRow;
        const int column = state.cursorColumn;
        if (row > t.headRow || (row == t.headRow && column > t.headColumn)) {
            moveTo(t, row, column, out);
        }
        if (t.inputRow == 0) t.inputRow = row;
    } else {
        t.inputRow = 0;
    }
}

void finishTeletype(TeletypeState& t, const console::ConsoleState& state, std::string& out) {
    printChanges(t, state, out);
    startNewLine(t, t.headRow, out);
}

}  // namespace platform
