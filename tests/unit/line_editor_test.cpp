// The line editor: the prompt, echo and erasing on the screen, the 255-character limit, ignored
// keys, the cursor shown only while waiting, and keys typed ahead.
#include <gtest/gtest.h>

#include <string>

#include "console/line_input.hpp"
#include "console/screen.hpp"
#include "test_console.hpp"

namespace {

using console::PcKey;
using console::ScreenCell;
using testing_console::placeCursor;
using testing_console::ShownCursor;
using testing_console::TestConsole;

// The characters sit in a fixed array of which only the first length belong to the line, so the
// length sets the end of the copy and not a terminating zero.
std::string lineOf(const console::InputLine& line) {
    return {line.characters.data(), static_cast<std::size_t>(line.length)};
}

// The cursor as the display last showed it while the editor waited, before Enter.
ShownCursor cursorBeforeEnter(const TestConsole& t) {
    // The display adds an entry each time it is shown a cursor. The last one belongs to the state
    // after Enter, so the one before it is the last seen while waiting. With fewer than two
    // entries a default cursor is returned instead of indexing out of range.
    const auto& cursors = t.display.cursors;
    return cursors.size() >= 2 ? cursors[cursors.size() - 2] : ShownCursor{};
}

// Each line starts in column 1, so the waiting cursor stands one past the last character kept:
// "AB" gives column 3 and an empty line column 1.
TEST(LineEditor, EditedLines) {
    const struct {
        const char* name;
        std::string typed;
        std::string line;  // what the line holds after Enter
        int cursorColumn;  // on row 1, while waiting for the Enter
    } cases[] = {
        {"two Backspaces", "ABC\x08\x08\r", "A", 2},
        {"two Deletes sent as Backspace", "ABC\x7f\x7f\r", "A", 2},
        {"two Left arrows", "ABC\x1b[D\x1b[D\r", "A", 2},
        {"two Left arrows in SS3 form", "ABC\x1bOD\x1bOD\r", "A", 2},
        {"Esc", "ABC\x1b\r", "", 1},
        {"Esc, then typing again", "ABC\x1bXY\r", "XY", 3},
        {"Backspace and Esc on an empty line", "\x08\x1b\x7f\x1b[D\r", "", 1},
        {"ignored keys",
         "AB\t\x03\x01\x1a\x1d\x80\xc3\xa9\xff\x1b[C\x1b[A\x1b[B\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[5~"
         "\x1bOP\x1b[15~\x1b[1;5D\r",
         "AB", 3},
        {"Enter as LF", "AB\n", "AB", 3},
        {"Enter as CR LF", "AB\r\n", "AB", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestConsole t(c.typed);
        t.console.screen.attribute = 0x06;
        // The last two arguments ask for the question mark after the prompt and for the line end
        // after Enter.
        console::readLine(t.console, "", false, true);
        EXPECT_EQ(lineOf(t.console.inputLine), c.line);
        // The item functions read on from this position, so a line just read has to start at 0.
        EXPECT_EQ(t.console.inputLine.readPosition, 0);
        EXPECT_EQ(t.row(1), c.line);
        // The echo is in the current colours; nothing reaches past column 3.
        for (std::size_t i = 0; i < c.line.size(); ++i) {
            EXPECT_EQ(t.cell(1, static_cast<int>(i) + 1),
                      (ScreenCell{static_cast<std::uint8_t>(c.line[i]), 0x06}));
        }
        // Starts at 4 because "ABC" may have been typed and erased in columns 1 to 3. Erased cells
        // hold a space in the current colours, which is not the same as an untouched cell.
        for (int column = 4; column <= 80; ++column)
            EXPECT_EQ(t.cell(1, column), ScreenCell{}) << column;
        EXPECT_EQ(cursorBeforeEnter(t), (ShownCursor{1, c.cursorColumn, true}));
        // Enter is neither stored nor echoed; the line end follows it.
        EXPECT_EQ(t.console.screen.cursorRow, 2);
        EXPECT_EQ(t.console.screen.cursorColumn, 1);
        EXPECT_EQ(t.row(2), "");
    }
}

TEST(LineEditor, ErasedCellsTakeTheCurrentColours) {
    // Uses both ways of erasing: Backspace clears C, then Esc clears A and B together.
    TestConsole t("ABC\x08\x1b\r");
    t.console.screen.attribute = 0x1E;
    console::readLine(t.console, "", false, true);
    for (int column = 1; column <= 3; ++column)
        EXPECT_EQ(t.cell(1, column), (ScreenCell{' ', 0x1E})) << column;
}

TEST(LineEditor, KeysWithoutAnEffectChangeNothing) {
    // These are decoded keys, not typed bytes. Characters 10 and 127 do nothing here, although the
    // bytes LF and 0x7F act as Enter and Backspace in the typed lines above: that translation
    // happens before editLine is called.
    const PcKey keys[] = {
        {9, 0},   {3, 0},  {0, 0},  {1, 0},  {10, 0}, {26, 0}, {28, 0}, {31, 0}, {127, 0}, {128, 0},
        {255, 0}, {0, 77}, {0, 72}, {0, 80}, {0, 71}, {0, 79}, {0, 82}, {0, 83}, {0, 59},  {0, 115},
    };
    for (const PcKey key : keys) {
        SCOPED_TRACE(::testing::Message() << int{key.character} << "/" << int{key.extendedCode});
        console::ConsoleState state;
        console::InputLine line;
        for (const char c : std::string("AB"))
            console::editLine(state, line, PcKey{static_cast<std::uint8_t>(c), 0});
        // Typing "AB" has marked changes of its own. They are cleared so that whatever is found
        // afterwards comes from the key under test.
        state.changes = {};
        const console::ConsoleState before = state;
        EXPECT_EQ(console::editLine(state, line, key), console::EditResult::Continue);
        EXPECT_EQ(lineOf(line), "AB");
        EXPECT_EQ(state.cells, before.cells);
        EXPECT_EQ(state.cursorColumn, 3);
        EXPECT_EQ(state.changes.dirtyRows, 0u);
        EXPECT_FALSE(state.changes.cursorChanged);
        EXPECT_EQ(state.changes.bells, 0);
    }
}

TEST(LineEditor, BackspaceAndEscOnAnEmptyLineLeaveThePromptAlone) {
    // The three keys that can erase. "NAME" was written by writeText and is not part of the input
    // line, so erasing must be bounded by the line's length and not by what stands left of the
    // cursor.
    for (const PcKey key : {PcKey{8, 0}, PcKey{27, 0}, PcKey{0, console::leftArrowCode}}) {
        TestConsole t;
        console::writeText(t.console, "NAME");
        console::ConsoleState& state = t.console.screen;
        state.changes = {};
        const console::ConsoleState before = state;
        console::editLine(state, t.console.inputLine, key);
        EXPECT_EQ(t.row(1), "NAME");
        EXPECT_EQ(state.cells, before.cells);
        EXPECT_EQ(state.cursorColumn, 5);
        EXPECT_EQ(state.changes.dirtyRows, 0u);
        EXPECT_FALSE(state.changes.cursorChanged);
    }
}

TEST(LineEditor, IgnoredKeysAreNotShownToTheDisplay) {
    // Tab, the byte 0x03 and the right arrow are the ignored keys here. If each of them were
    // presented too, the count would be 7 and not 4.
    TestConsole t("A\t\x03\x1b[CB\r");
    console::readLine(t.console, "", false, true);
    // The prompt with the cursor shown, A, B, and the end of the line.
    EXPECT_EQ(t.display.presents, 4);
}

TEST(LineEditor, HoldsAt255Characters) {
    // The 255th character differs from the rest, so the last cells show whether it was kept,
    // removed or replaced.
    const std::string full = std::string(254, 'a') + "b";
    const struct {
        const char* name;
        std::string after;  // typed after the 255 characters, before Enter
        std::string line;
        int cursorColumn;  // on row 4
    } cases[] = {
        {"the 256th is ignored", "Z", full, 16},
        {"Backspace then removes the 255th", "Z\x08", std::string(254, 'a'), 15},
        {"and a character fits again",
         "Z\x08"
         "c",
         std::string(254, 'a') + "c", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestConsole t(full + c.after + "\r");
        console::readLine(t.console, "", false, true);
        EXPECT_EQ(lineOf(t.console.inputLine), c.line);
        // 255 characters from column 1: rows 1-3 and 15 cells of row 4.
        EXPECT_EQ(t.row(3), std::string(80, 'a'));
        // Three full rows hold 240 characters, so the line from offset 240 on is what row 4 shows:
        // 15 characters for a full line, 14 after the Backspace.
        EXPECT_EQ(t.row(4), c.line.substr(240));
        EXPECT_EQ(cursorBeforeEnter(t), (ShownCursor{4, c.cursorColumn, true}));
        EXPECT_EQ(t.console.screen.changes.bells, 0);
        // Looks at what was already presented as well as at the screen's current changes, so a
        // bell for the ignored character would be found in either place.
        for (const auto& shown : t.display.shown)
            EXPECT_EQ(shown.bells, 0);
    }
}

TEST(LineEditor, WrapsAtColumn80AndBackspaceCrossesTheEdge) {
    // The 79 letters leave b for column 80, which moves the cursor on to row 2, where c goes into
    // column 1. The first Backspace clears c, and the second has to step back over the edge to
    // clear b at row 1, column 80.
    TestConsole t(std::string(79, 'a') + "bc\x08\x08\r");
    console::readLine(t.console, "", false, true);
    EXPECT_EQ(t.row(1), std::string(79, 'a'));
    EXPECT_EQ(t.row(2), "");
    EXPECT_EQ(cursorBeforeEnter(t), (ShownCursor{1, 80, true}));
    EXPECT_EQ(lineOf(t.console.inputLine), std::string(79, 'a'));
    // The line end goes on from where the cursor stood.
    EXPECT_EQ(t.console.screen.cursorRow, 2);
}

TEST(LineEditor, BackspaceAfterAWrapThatScrolledErasesOnTheRowAbove) {
    TestConsole t("ABCDEFG\x08\x08\r");
    // From column 75, A to F fill columns 75 to 80 of the bottom row. The scroll moves them up to
    // row 23, so an editor that remembered row 24 as the start of the line would erase in the
    // wrong place.
    placeCursor(t, 24, 75);
    console::readLine(t.console, "", false, true);
    // F reached column 80 and scrolled the window; G went to row 24.
    EXPECT_EQ(t.row(23), std::string(74, ' ') + "ABCDE");
    EXPECT_EQ(t.row(24), "");
    EXPECT_EQ(cursorBeforeEnter(t), (ShownCursor{23, 80, true}));
    EXPECT_EQ(lineOf(t.console.inputLine), "ABCDE");
}

TEST(LineEditor, EscAcrossTheEdgeEndsWhereTheFirstCharacterStood) {
    TestConsole t("ABCDEFGH\x1b\r");
    // A to D take columns 77 to 80 of row 3 and E to H columns 1 to 4 of row 4, so one Esc has to
    // clear cells on both rows.
    placeCursor(t, 3, 77);
    console::readLine(t.console, "", false, true);
    EXPECT_EQ(t.row(3), "");
    EXPECT_EQ(t.row(4), "");
    EXPECT_EQ(cursorBeforeEnter(t), (ShownCursor{3, 77, true}));
}

TEST(LineEditor, CursorIsShownOnlyWhileWaiting) {
    for (const bool visibleBefore : {false, true}) {
        SCOPED_TRACE(visibleBefore ? "shown before" : "hidden before");
        TestConsole t(
            "AB\x08"
            "C\r");
        t.console.screen.cursorVisible = visibleBefore;
        console::readLine(t.console, "AGE", true, true);
        const auto& cursors = t.display.cursors;
        // An assertion and not an expectation, because front, back and the loop below need entries
        // to look at.
        ASSERT_GE(cursors.size(), 2u);
        EXPECT_EQ(cursors.front(), (ShownCursor{1, 6, true}));  // after "AGE? "
        for (std::size_t i = 0; i + 1 < cursors.size(); ++i)
            EXPECT_TRUE(cursors[i].visible) << i;
        // After Enter the cursor is as it was before the request.
        EXPECT_EQ(cursors.back(), (ShownCursor{2, 1, visibleBefore}));
        // The display's last entry and the screen's own state are checked separately: the
        // visibility has to be put back in the state as well, not just in what was shown.
        EXPECT_EQ(t.console.screen.cursorVisible, visibleBefore);
    }
}

TEST(LineEditor, PromptIsWrittenWithoutTheFitRule) {
    TestConsole t("X\r");
    // Six of the ten letters fit in columns 75 to 80. The prompt is broken there and goes on in
    // row 2, not moved down as a whole.
    placeCursor(t, 1, 75);
    console::readLine(t.console, "ABCDEFGHIJ", true, true);
    EXPECT_EQ(t.row(1), std::string(74, ' ') + "ABCDEF");
    EXPECT_EQ(t.row(2), "GHIJ? X");
}

TEST(LineEditor, QuestionMarkAndEmptyPrompts) {
    const struct {
        const char* prompt;
        bool questionMark;
        const char* row;
        // The starting column 3, plus the prompt's length, plus 2 when the question mark and its
        // space follow. "SEX " with the mark gives 3 + 4 + 2 = 9; the prompt's own trailing space
        // is kept.
        int typingColumn;
    } cases[] = {
        {"", true, "  ? X", 5},
        {"", false, "  X", 3},
        {"SEX ", true, "  SEX ? X", 9},
        {"SEX ", false, "  SEX X", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.prompt << "\" " << c.questionMark);
        TestConsole t("X\r");
        placeCursor(t, 1, 3);
        console::readLine(t.console, c.prompt, c.questionMark, true);
        EXPECT_EQ(t.row(1), c.row);
        // The first entry was recorded before X was typed, so it gives the column where typing
        // begins, while the row checked above already contains X.
        EXPECT_EQ(t.display.cursors.front(), (ShownCursor{1, c.typingColumn, true}));
        // The prompt and the cursor are shown together.
        EXPECT_EQ(t.display.shown.front().dirtyRows, *c.prompt || c.questionMark ? 1u : 0u);
    }
}

TEST(LineEditor, WithoutALineEndTheCursorStaysBehindTheText) {
    TestConsole t("AB\r");
    console::readLine(t.console, "Q", false, false);
    EXPECT_EQ(t.console.screen.cursorRow, 1);
    // Q, A and B fill columns 1 to 3. With no line end asked for, Enter leaves the cursor in
    // column 4 of the same row.
    EXPECT_EQ(t.console.screen.cursorColumn, 4);
    EXPECT_FALSE(t.console.screen.cursorVisible);
}

TEST(LineEditor, KeysTypedAheadAreTakenByTheNextRequest) {
    TestConsole t("AB\r\rCD\r");
    // All three requests draw on the same queued keys. Each takes keys up to its own Enter and
    // leaves the rest, and the empty second request still uses up a row, which puts "CD" on row 3.
    EXPECT_EQ(console::inputText(t.console, "", false), "AB");
    EXPECT_EQ(console::inputText(t.console, "", false), "");  // the second Enter
    EXPECT_EQ(console::inputText(t.console, "", false), "CD");
    EXPECT_EQ(t.row(1), "AB");
    EXPECT_EQ(t.row(2), "");
    EXPECT_EQ(t.row(3), "CD");
    EXPECT_EQ(t.console.screen.cursorRow, 4);
}

// The console keeps one input line for all requests. If its length were not reset, the second
// request would give "ABCX".
TEST(LineEditor, EachRequestStartsWithAnEmptyLine) {
    TestConsole t("ABC\rX\r");
    console::readLine(t.console, "", false, true);
    console::readLine(t.console, "", false, true);
    EXPECT_EQ(lineOf(t.console.inputLine), "X");
}

}  // namespace
