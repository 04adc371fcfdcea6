/*
 * Turns bytes and cursor movements into changes of an in-memory grid of character cells, and hands
 * the accumulated changes to the display. Text passes through writeBytes, which tries each byte as
 * a control code and otherwise stores it as a cell; a filled row or a line end advances the
 * cursor, scrolling at the bottom. The primitives only record in ScreenChanges what they altered.
 * Operations on a Console that alter cells or the cursor finish with presentChanges, which passes
 * the state on and empties that record.
 */
#include "console/screen.hpp"

#include <algorithm>

#include "console/format_number.hpp"
#include "console/working_real.hpp"

namespace console {
namespace {

ScreenRow blankRow(std::uint8_t attribute) {
    ScreenRow row;
    row.fill(ScreenCell{blankCharacter, attribute});
    return row;
}

// A ring buffer: count grows up to capacity, after which the slot computed here is the oldest
// row's own, so that row is overwritten and first moves on to the next oldest.
void remember(ScrollHistory& history, const ScreenRow& row) {
    const int slot = (history.first + history.count) % ScrollHistory::capacity;
    history.rows[static_cast<std::size_t>(slot)] = row;
    if (history.count < ScrollHistory::capacity) {
        ++history.count;
    } else {
        history.first = (history.first + 1) % ScrollHistory::capacity;
    }
}

// Rows 2-24 move up to rows 1-23; row 24 becomes blank in the current attribute.
void scrollWindow(ConsoleState& state) {
    // The top row must be saved before the loop overwrites it. The loop runs downwards so that
    // each row is copied before it is itself replaced.
    remember(state.scrolledOff, state.cells[0]);
    for (int row = 1; row < windowRows; ++row) {
        state.cells[static_cast<std::size_t>(row - 1)] = state.cells[static_cast<std::size_t>(row)];
    }
    state.cells[windowRows - 1] = blankRow(state.attribute);

    ScreenChanges& changes = state.changes;
    const std::uint32_t windowMask = rowBit(windowRows + 1) - 1;
    // Pending marks travel with their rows: a change noted for row 5 now belongs to row 4, and the
    // mark of row 1 drops out. Bits above the window stay, as those rows do not scroll.
    const std::uint32_t moved = (changes.dirtyRows & windowMask) >> 1;
    changes.dirtyRows = (changes.dirtyRows & ~windowMask) | moved;
    std::move(changes.dirtyColumns.begin() + 1, changes.dirtyColumns.begin() + windowRows,
              changes.dirtyColumns.begin());
    changes.dirtyColumns[windowRows - 1] = ChangedColumns{};
    // The new bottom row is marked too: the display decides whether its own scroll filled it
    // the way the model did.
    markCells(state, windowRows, 1, screenColumns);
    ++changes.scrolls;
}

void storeCharacter(ConsoleState& state, std::uint8_t character) {
    auto& cell = state.cells[static_cast<std::size_t>(state.cursorRow - 1)]
                            [static_cast<std::size_t>(state.cursorColumn - 1)];
    cell = ScreenCell{character, state.attribute};
    markCells(state, state.cursorRow, state.cursorColumn, state.cursorColumn);
    // The cursor wraps as soon as the last column is filled, so a character stored at the end of
    // the window's bottom row scrolls at once.
    if (state.cursorColumn == screenColumns) {
        advanceLine(state);
    } else {
        ++state.cursorColumn;
        markCursorChanged(state);
    }
}

void tabForward(ConsoleState& state) {
    constexpr int lastStop = 73;
    if (state.cursorColumn >= lastStop) {
        // Fills the row; the blank in column 80 advances the line.
        do {
            storeCharacter(state, blankCharacter);
        } while (state.cursorColumn != 1);
        return;
    }
    // Stops lie at columns 1, 9, 17 and so on up to 73: from column 8 the next is 9, from column 9
    // it is 17. The cells passed over are overwritten with blanks.
    const int stop = (state.cursorColumn - 1) / 8 * 8 + 9;
    while (state.cursorColumn < stop)
        storeCharacter(state, blankCharacter);
}

// The place of a hidden cursor shows nowhere: only a shown cursor that moves is a change.
void moveCursor(ConsoleState& state, int row, int column) {
    if (state.cursorVisible && (row != state.cursorRow || column != state.cursorColumn)) {
        markCursorChanged(state);
    }
    state.cursorRow = row;
    state.cursorColumn = column;
}

// Takes the action of a control code; false for any other byte, which is stored instead.
bool takeControlCode(ConsoleState& state, std::uint8_t byte) {
    const int row = state.cursorRow;
    const int column = state.cursorColumn;
    switch (static_cast<ControlCode>(byte)) {
        case ControlCode::Bell:
            ++state.changes.bells;
            return true;
        case ControlCode::Tab:
            tabForward(state);
            return true;
        case ControlCode::LineFeed:
        // Both codes advance a full line, so a carriage return followed by a line feed moves down
        // two.
        case ControlCode::CarriageReturn:
            advanceLine(state);
            return true;
        case ControlCode::Home:
            moveCursor(state, 1, 1);
            return true;
        case ControlCode::FormFeed:
            clearCells(state);
            return true;
        case ControlCode::CursorRight:
            if (column < screenColumns) {
                // Cursor codes wrap between rows but never scroll: at the last column of the
                // bottom window row, or at row 1 column 1 going left, the cursor stays put.
                moveCursor(state, row, column + 1);
            } else if (row < windowRows) {
                moveCursor(state, row + 1, 1);
            }
            return true;
        case ControlCode::CursorLeft:
            if (column > 1) {
                moveCursor(state, row, column - 1);
            } else if (row > 1) {
                moveCursor(state, row - 1, screenColumns);
            }
            return true;
        case ControlCode::CursorUp:
            if (row > 1) moveCursor(state, row - 1, column);
            return true;
        case ControlCode::CursorDown:
            if (row < windowRows) moveCursor(state, row + 1, column);
            return true;
    }
    return false;
}

// A text that does not fit on the rest of the row starts on the next one.
void applyFitRule(ConsoleState& state, std::size_t length) {
    // From column 71 a text of 10 ends exactly in column 80 and stays; one of 11 starts on the
    // next row. Control bytes count towards the length too.
    if (static_cast<std::size_t>(state.cursorColumn - 1) + length > screenColumns) {
        advanceLine(state);
    }
}

}  // namespace

void markCursorChanged(ConsoleState& state) {
    state.changes.cursorChanged = true;
}

// A row keeps a single range that only widens: marking column 5 and then column 20 also covers
// everything between them.
void markCells(ConsoleState& state, int row, int first, int last) {
    state.changes.dirtyRows |= rowBit(row);
    ChangedColumns& columns = state.changes.dirtyColumns[static_cast<std::size_t>(row - 1)];
    columns.first = static_cast<std::uint8_t>(std::min<int>(columns.first, first));
    columns.last = static_cast<std::uint8_t>(std::max<int>(columns.last, last));
}

// From the window's last row, or a row below it, the window scrolls and the cursor lands in column
// 1 of that last row.
void advanceLine(ConsoleState& state) {
    if (state.cursorRow < windowRows) {
        moveCursor(state, state.cursorRow + 1, 1);
        return;
    }
    scrollWindow(state);
    moveCursor(state, windowRows, 1);
}

void clearCells(ConsoleState& state) {
    state.cells.fill(blankRow(state.attribute));
    state.scrolledOff.first = 0;
    state.scrolledOff.count = 0;
    // Scrolls and cell marks recorded so far are dropped because the clear supersedes them; bells
    // still waiting are kept.
    state.changes.cleared = true;
    state.changes.clearAttribute = state.attribute;
    state.changes.scrolls = 0;
    state.changes.dirtyRows = 0;
    state.changes.dirtyColumns = {};
    moveCursor(state, 1, 1);
}

void writeBytes(ConsoleState& state, std::string_view text) {
    for (const char c : text) {
        // Through the unsigned type, bytes from 128 up keep their character codes even where char
        // is signed.
        const auto byte = static_cast<std::uint8_t>(c);
        if (!takeControlCode(state, byte)) storeCharacter(state, byte);
    }
}

void presentChanges(Console& console) {
    const ScreenChanges& changes = console.screen.changes;
    if (changes.dirtyRows == 0 && !changes.cleared && changes.scrolls == 0 && changes.bells == 0 &&
        !changes.cursorChanged) {
        return;
    }
    console.display.present(console.screen);
    // Reset only after present, which reads the changes as part of the screen it is given.
    console.screen.changes = ScreenChanges{};
}

void writeText(Console& console, std::string_view text) {
    writeBytes(console.screen, text);
    presentChanges(console);
}

void clearScreen(Console& console) {
    clearCells(console.screen);
    presentChanges(console);
}

void locateCursor(Console& console, std::int16_t row, std::int16_t column, ErrorLocation at) {
    // runTimeError throws, so a rejected position leaves the cursor unmoved. The row limit is
    // screenRows, not the windowRows at which scrolling happens.
    if (row < 1 || row > screenRows || column < 1 || column > screenColumns) {
        runTimeError(console, argumentOutOfRange, at);
    }
    moveCursor(console.screen, row, column);
    presentChanges(console);
}

void setForeground(Console& console, std::int16_t code, ErrorLocation at) {
    if (code < PcColour::black || code > PcColour::highest) {
        runTimeError(console, argumentOutOfRange, at);
    }
    // The remainder gives the colour and the comparison the blink flag; the background is kept.
    // Only cells stored from now on take the new attribute, so there is nothing to present.
    console.screen.attribute =
        attributeOf(code % PcColour::blinking, backgroundOf(console.screen.attribute),
                    code >= PcColour::blinking);
}

void printText(Console& console, std::string_view text) {
    pollBreak(console);
    applyFitRule(console.screen, text.size());
    writeBytes(console.screen, text);
    presentChanges(console);
}

void printNumber(Console& console, float value, ErrorLocation at) {
    pollBreak(console);
    const std::optional<NumberText> text = formatNumber(widened(value));
    // An empty result means the value has no printable form; the run then ends before anything of
    // the number is written.
    if (!text) runTimeError(console, overflow, at);
    applyFitRule(console.screen, text->view().size());
    writeBytes(console.screen, text->view());
    presentChanges(console);
}

void tabToColumn(Console& console, std::int16_t n) {
    // Column numbers past the row width wrap round: n = 81 gives column 1 and n = 256 gives column
    // 16. Zero, negative values and those above 256 count as column 1.
    int m = n - 1;
    if (m < 0 || m > 255) m = 0;
    const int target = m % screenColumns + 1;
    ConsoleState& state = console.screen;
    // A target left of the cursor is reached on the next line. The blanks never wrap, as the loop
    // stops at column 80 at the latest.
    if (target < state.cursorColumn) advanceLine(state);
    while (state.cursorColumn < target)
        storeCharacter(state, blankCharacter);
    presentChanges(console);
}

void endLine(Console& console) {
    writeText(console, "\r");
}

}  // namespace console
