/*
 * Reads a typed line from the keyboard and hands its first item to the caller as text or as a
 * number. After the prompt, each key passes through one editing step that changes the console's
 * shared input buffer and the screen together, until Enter ends the loop. The item is then taken
 * from that buffer, so the line must be read first.
 */
#include "console/line_input.hpp"

#include "console/line_items.hpp"
#include "console/run_frame.hpp"
#include "console/screen.hpp"

namespace console {
namespace {

// One cell back (to column 80 of the row above from column 1; it stays at the top left corner),
// a blank there, and the cursor on that blank.
void eraseLastCharacter(ConsoleState& state, InputLine& line) {
    // Needs a non-empty line; both callers check the length first.
    --line.length;
    if (state.cursorColumn > 1) {
        --state.cursorColumn;
    } else if (state.cursorRow > 1) {
        // From row 5, column 1 the cursor goes to row 4, column 80, which is cells[3][79].
        --state.cursorRow;
        state.cursorColumn = screenColumns;
    }
    state.cells[static_cast<std::size_t>(state.cursorRow - 1)]
               [static_cast<std::size_t>(state.cursorColumn - 1)] =
        ScreenCell{blankCharacter, state.attribute};
    markCells(state, state.cursorRow, state.cursorColumn, state.cursorColumn);
    markCursorChanged(state);
}

}  // namespace

EditResult editLine(ConsoleState& state, InputLine& line, PcKey key) {
    const std::uint8_t code = key.character;
    if (code >= 32 && code <= 126) {
        // Once 255 characters are held, further ones are neither stored nor echoed, so buffer and
        // screen stay in step.
        if (line.length < InputLine::capacity) {
            line.characters[static_cast<std::size_t>(line.length++)] = static_cast<char>(code);
            const char echo = static_cast<char>(code);
            writeBytes(state, std::string_view(&echo, 1));
        }
    } else if (key == backspaceKey || key == leftArrowKey) {
        // With an empty line nothing is erased, which keeps the prompt intact.
        if (line.length > 0) eraseLastCharacter(state, line);
    } else if (key == escapeKey) {
        while (line.length > 0)
            eraseLastCharacter(state, line);
    } else if (key == enterKey) {
        return EditResult::LineEnded;
    }
    return EditResult::Continue;
}

void readLine(Console& console, std::string_view prompt, bool addQuestionMark, bool addLineEnd) {
    ConsoleState& state = console.screen;
    writeBytes(state, prompt);
    if (addQuestionMark) writeBytes(state, "? ");

    InputLine& line = console.inputLine;
    line.length = 0;
    line.readPosition = 0;
    const bool wasVisible = state.cursorVisible;
    state.cursorVisible = true;
    markCursorChanged(state);
    presentChanges(console);

    for (;;) {
        pollBreak(console);
        const std::optional<PcKey> key = console.keyboard.waitKey();
        // The next line dereferences the key, so this relies on endRunByBreak not returning.
        if (!key) endRunByBreak(console);
        if (editLine(state, line, *key) == EditResult::LineEnded) break;
        presentChanges(console);
    }

    // Restores the caller's cursor visibility rather than always hiding it.
    state.cursorVisible = wasVisible;
    markCursorChanged(state);
    if (addLineEnd) advanceLine(state);
    presentChanges(console);
    line.readPosition = 0;
}

Text inputText(Console& console, std::string_view prompt, bool addQuestionMark) {
    readLine(console, prompt, addQuestionMark, true);
    return nextTextItem(console.inputLine);
}

WorkingReal inputNumber(Console& console, std::string_view prompt, bool addQuestionMark) {
    readLine(console, prompt, addQuestionMark, true);
    return nextNumberItem(console.inputLine);
}

}  // namespace console
