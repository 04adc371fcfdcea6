// The text screen: writeText's control codes, line advance and scrolling, the fit rule, tabs,
// cursor placing, colours, and how often the display is shown the screen.
#include "console/screen.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

#include "test_console.hpp"

namespace {

using console::PcColour;
using console::RunEnd;
using console::ScreenCell;
using testing_console::fillScreen;
using testing_console::placeCursor;
using testing_console::rowOf;
using testing_console::runEndOf;
using testing_console::TestConsole;

// Passed wherever an operation wants a location. Tests that provoke an error find it again in the
// report line, as "at pgm-ctr: 33".
constexpr console::ErrorLocation someLocation = 33;

// Row r holds the letter for r in column 1, so that moved rows can be recognised.
void labelRows(console::ConsoleState& state) {
    // Row 1 gets 'a', row 24 'x' and row 25 'y'. The cells are set directly, so the cursor, the
    // change marks and the count of presents stay as they were.
    for (int row = 1; row <= console::screenRows; ++row) {
        state.cells[static_cast<std::size_t>(row - 1)][0] =
            ScreenCell{static_cast<std::uint8_t>('a' + row - 1), console::initialAttribute};
    }
}

// The alphabet repeats after 26 letters, so a text longer than a row can still be checked by
// position: letter 81 has index 80, and 80 % 26 = 2 gives 'C'.
std::string letters(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += static_cast<char>('A' + i % 26);
    return text;
}

void expectCursor(const TestConsole& t, int row, int column) {
    EXPECT_EQ(t.console.screen.cursorRow, row);
    EXPECT_EQ(t.console.screen.cursorColumn, column);
}

// Left and right wrap between rows, up and down do not. Row 25 can be left by left and up but not
// entered by right or down: right at 24,80 and down on row 24 stay put. No move scrolls, and the
// '#' filling would reveal a cell that was overwritten.
TEST(WriteText, CursorControlCodesMoveTheCursorAndWriteNothing) {
    const struct {
        const char* name;
        char code;
        int row, column;
        int endRow, endColumn;
    } cases[] = {
        {"bell", 7, 5, 10, 5, 10},
        {"home", 11, 10, 10, 1, 1},
        {"right", 28, 1, 5, 1, 6},
        {"right from column 80", 28, 1, 80, 2, 1},
        {"right from 23,80", 28, 23, 80, 24, 1},
        {"right at 24,80 stays", 28, 24, 80, 24, 80},
        {"right at 25,80 stays", 28, 25, 80, 25, 80},
        {"right on row 25", 28, 25, 5, 25, 6},
        {"left", 29, 1, 5, 1, 4},
        {"left from column 1", 29, 2, 1, 1, 80},
        {"left at 1,1 stays", 29, 1, 1, 1, 1},
        {"left from 25,1", 29, 25, 1, 24, 80},
        {"up", 30, 5, 5, 4, 5},
        {"up on row 1 stays", 30, 1, 5, 1, 5},
        {"up from row 25", 30, 25, 3, 24, 3},
        {"down", 31, 5, 5, 6, 5},
        {"down from row 23", 31, 23, 5, 24, 5},
        {"down on row 24 stays", 31, 24, 5, 24, 5},
        {"down on row 25 stays", 31, 25, 5, 25, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestConsole t;
        fillScreen(t.console.screen, '#');
        const auto before = t.console.screen.cells;
        placeCursor(t, c.row, c.column);
        console::writeText(t.console, std::string(1, c.code));
        expectCursor(t, c.endRow, c.endColumn);
        EXPECT_EQ(t.console.screen.cells, before);
        EXPECT_EQ(t.console.screen.scrolledOff.count, 0);
        // Only the bell shows: the cursor is hidden while the program writes.
        ASSERT_EQ(t.display.presents, c.code == 7 ? 1 : 0);
        // The ASSERT above makes the index valid: with an EXPECT, a missing present would be
        // followed by a read of an element that does not exist.
        if (c.code == 7) {
            EXPECT_EQ(t.display.shown[0].bells, 1);
        }
    }
}

TEST(WriteText, LineEndCodesAdvanceTheLineWithoutErasing) {
    for (const char code : {'\n', '\r'}) {
        TestConsole t;
        fillScreen(t.console.screen, '#');
        placeCursor(t, 3, 5);
        console::writeText(t.console, std::string(1, code));
        expectCursor(t, 4, 1);
        EXPECT_EQ(t.row(3), std::string(80, '#'));
        EXPECT_EQ(t.row(4), std::string(80, '#'));
    }
}

// The stops lie in columns 9, 17 and so on up to 73. A tab writes at least one blank: from column
// 8 it fills one cell, from column 9 it fills eight and stops at 17. From column 73 on, the rest
// of the row is filled.
TEST(WriteText, TabWritesBlanksUpToTheNextStop) {
    const struct {
        int column;
        int stop;  // first cell left as it was; 81 when the row is filled
    } cases[] = {
        {1, 9}, {2, 9}, {8, 9}, {9, 17}, {16, 17}, {65, 73}, {72, 73}, {73, 81}, {79, 81}, {80, 81},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        TestConsole t;
        fillScreen(t.console.screen, '#');
        t.console.screen.attribute = 0x1E;
        placeCursor(t, 3, c.column);
        console::writeText(t.console, "\t");
        for (int column = 1; column <= 80; ++column) {
            // The stop itself is not blanked; it is where the cursor comes to rest. From column 2
            // the cells 2 to 8 change and 9 keeps its '#'.
            const bool blanked = column >= c.column && column < c.stop;
            EXPECT_EQ(t.cell(3, column), (blanked ? ScreenCell{' ', 0x1E}
                                                  : ScreenCell{'#', console::initialAttribute}))
                << "column " << column;
        }
        // Filling column 80 wraps at once, so the cursor is already on the next row. That row is
        // not erased, as the check of row 4 below shows.
        if (c.stop == 81) {
            expectCursor(t, 4, 1);
        } else {
            expectCursor(t, 3, c.stop);
        }
        EXPECT_EQ(t.row(4), std::string(80, '#'));
    }
}

// The tab blanks columns 73 to 80, and the wrap after column 80 scrolls. Label 'x' from row 24 is
// then found on row 23, and 'b' has replaced 'a' on row 1.
TEST(WriteText, TabFromColumn73OnRow24Scrolls) {
    TestConsole t;
    labelRows(t.console.screen);
    placeCursor(t, 24, 73);
    console::writeText(t.console, "\t");
    expectCursor(t, 24, 1);
    EXPECT_EQ(t.row(23), "x");  // row 24 moved up, its tail blanked
    EXPECT_EQ(t.row(24), "");
    EXPECT_EQ(t.row(1), "b");
}

// The string is built from a list of characters because a literal would end at the zero byte. The
// 12 bytes start in column 3 and leave the cursor in column 15. The cast to an unsigned byte
// matters for \x80 and \xff, which are negative where char is signed.
TEST(WriteText, EveryOtherByteIsStoredAsACharacter) {
    // Byte 8 in particular shows its glyph and does not move the cursor back.
    const std::string bytes = {'\x00', '\x01', '\x06', '\x08', '\x0e', '\x1a',
                               '\x1b', ' ',    'A',    '\x7f', '\x80', '\xff'};
    TestConsole t;
    t.console.screen.attribute = 0x1E;
    placeCursor(t, 2, 3);
    console::writeText(t.console, bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(t.cell(2, 3 + static_cast<int>(i)),
                  (ScreenCell{static_cast<std::uint8_t>(bytes[i]), 0x1E}))
            << "byte " << i;
    }
    expectCursor(t, 2, 3 + static_cast<int>(bytes.size()));
}

TEST(WriteText, FormFeedClearsTheScreenInTheCurrentAttribute) {
    TestConsole t;
    labelRows(t.console.screen);
    placeCursor(t, 24, 1);
    console::endLine(t.console);  // one row into the scroll history
    // Without a row in the history at this point, the zero count at the end would prove nothing.
    ASSERT_EQ(t.console.screen.scrolledOff.count, 1);
    t.console.screen.attribute = 0x1E;
    // AB is written and then wiped by the form feed, so C lands in 1,1. The literal is split
    // because C is a hex digit and would otherwise become part of the escape \x0c.
    console::writeText(t.console,
                       "AB\x0c"
                       "C");
    for (const auto& row : t.console.screen.cells) {
        for (int column = 1; column <= 80; ++column) {
            const ScreenCell expected = (&row == &t.console.screen.cells[0] && column == 1)
                                            ? ScreenCell{'C', 0x1E}
                                            : ScreenCell{' ', 0x1E};
            ASSERT_EQ(row[static_cast<std::size_t>(column - 1)], expected);
        }
    }
    expectCursor(t, 1, 2);
    EXPECT_EQ(t.console.screen.scrolledOff.count, 0);
}

// Six characters fill columns 75 to 80 and the seventh goes on in the next row. printText would
// move the same seven characters to the next row as a whole, as the cases of FitRule show.
TEST(WriteText, HasNoFitRuleAndWrapsAtColumn80) {
    TestConsole t;
    placeCursor(t, 1, 75);
    console::writeText(t.console, "ABCDEFG");
    EXPECT_EQ(t.row(1), std::string(74, ' ') + "ABCDEF");
    EXPECT_EQ(t.row(2), "G");
    expectCursor(t, 2, 2);
}

// The cursor wraps as soon as column 80 is written, not when the next character comes. A line end
// after a full row therefore leaves an empty row: the text is on row 5, row 6 stays blank and the
// cursor goes to row 7.
TEST(PrintText, EightyCharactersFromColumn1FillTheRow) {
    TestConsole t;
    placeCursor(t, 5, 1);
    console::printText(t.console, letters(80));
    EXPECT_EQ(t.row(5), letters(80));
    expectCursor(t, 6, 1);
    console::endLine(t.console);
    EXPECT_EQ(t.row(6), "");
    expectCursor(t, 7, 1);
}

// The text overwrites label 'x' on row 24, and the wrap after its last character scrolls it to row
// 23. Label 'w' moves from row 23 to 22, while row 25 keeps its 'y'.
TEST(PrintText, EightyCharactersOnRow24ScrollTheWindow) {
    TestConsole t;
    labelRows(t.console.screen);
    placeCursor(t, 24, 1);
    console::printText(t.console, letters(80));
    EXPECT_EQ(t.row(23), letters(80));
    EXPECT_EQ(t.row(24), "");
    EXPECT_EQ(t.row(22), "w");
    EXPECT_EQ(t.row(25), "y");
    expectCursor(t, 24, 1);
}

// A text longer than a row does not fit even from column 1, so it starts one row down and OLD
// survives under the old cursor position. From there it wraps like any other text.
TEST(PrintText, EightyOneCharactersStartOnTheNextRow) {
    TestConsole t;
    placeCursor(t, 5, 1);
    console::writeText(t.console, "OLD");
    placeCursor(t, 5, 1);
    console::printText(t.console, letters(81));
    EXPECT_EQ(t.row(5), "OLD");
    EXPECT_EQ(t.row(6), letters(80));
    EXPECT_EQ(t.row(7), "C");  // the 81st letter
    expectCursor(t, 7, 2);
}

// A text fits when column + length - 1 is at most 80; otherwise it starts in column 1 of the next
// row. Six bytes from column 75 end in column 80, seven would need 81. A number counts with its
// blanks: " 45 " is four bytes, so column 77 fits and 78 does not.
TEST(PrintText, FitRule) {
    const struct {
        const char* name;
        int column;
        int length;    // of a text, or 0 for the number 45
        int startRow;  // where the first character goes
        int startColumn;
        int endRow, endColumn;
    } cases[] = {
        {"6 bytes in column 75 fit", 75, 6, 5, 75, 6, 1},
        {"7 bytes in column 75 start on the next row", 75, 7, 6, 1, 6, 8},
        {"45 in column 77 fits", 77, 0, 5, 77, 6, 1},
        {"45 in column 78 starts on the next row", 78, 0, 6, 1, 6, 5},
        {"1 byte in column 80 fits", 80, 1, 5, 80, 6, 1},
        {"2 bytes in column 80", 80, 2, 6, 1, 6, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestConsole t;
        placeCursor(t, 5, c.column);
        std::string expected;
        if (c.length == 0) {
            console::printNumber(t.console, 45.0f, someLocation);
            expected = " 45 ";
        } else {
            expected = letters(c.length);
            console::printText(t.console, expected);
        }
        // Reads the cells back along the path the text should have taken, with the same wrap after
        // column 80, so a text placed elsewhere or split differently does not match.
        std::string written;
        int row = c.startRow;
        int column = c.startColumn;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            written += static_cast<char>(t.cell(row, column).character);
            if (++column > 80) {
                column = 1;
                ++row;
            }
        }
        EXPECT_EQ(written, expected);
        // A text that does not fit must move down as a whole, leaving none of its characters on
        // row 5.
        if (c.startRow == 6) {
            EXPECT_EQ(t.row(5), "");
        }
        expectCursor(t, c.endRow, c.endColumn);
    }
}

// Column 80 is the place where a careless fit check or wrap would show: with nothing to write, the
// cursor must not move to the next row.
TEST(PrintText, EmptyTextWritesNothingEvenInColumn80) {
    TestConsole t;
    placeCursor(t, 5, 80);
    console::printText(t.console, "");
    expectCursor(t, 5, 80);
    EXPECT_EQ(t.display.presents, 0);
}

TEST(AdvanceLine, OnRows1To23MovesDownAndLeavesTheRow) {
    TestConsole t;
    fillScreen(t.console.screen, '#');
    placeCursor(t, 23, 40);
    console::endLine(t.console);
    expectCursor(t, 24, 1);
    EXPECT_EQ(t.row(23), std::string(80, '#'));
    EXPECT_EQ(t.console.screen.scrolledOff.count, 0);
}

// Row 25 lies outside the window of rows 1 to 24. A line end there scrolls that window and puts
// the cursor on row 24, just as it does from row 24.
TEST(AdvanceLine, FromRows24And25ScrollsTheWindowOnly) {
    for (const int fromRow : {24, 25}) {
        SCOPED_TRACE(fromRow);
        TestConsole t;
        labelRows(t.console.screen);
        console::setForeground(t.console, PcColour::blinkingRed, someLocation);
        placeCursor(t, fromRow, 10);
        console::endLine(t.console);
        // After one scroll a row shows the label of the row below it: row 1 has 'b' and row 23 has
        // 'x'.
        for (int row = 1; row <= 23; ++row)
            EXPECT_EQ(t.row(row), std::string(1, static_cast<char>('a' + row))) << row;
        // The new bottom row takes the attribute in force at the scroll, here foreground 4 with
        // blink, not that of the row it replaces.
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(t.cell(24, column), (ScreenCell{' ', 0x84}));
        EXPECT_EQ(t.row(25), "y");
        expectCursor(t, 24, 1);
        ASSERT_EQ(t.console.screen.scrolledOff.count, 1);
        EXPECT_EQ(rowOf(t.console.screen.scrolledOff.rows[0]), "a");
    }
}

TEST(AdvanceLine, RowsThatScrollOffAreKeptOldestFirstUntilTheScreenIsCleared) {
    TestConsole t;
    labelRows(t.console.screen);
    placeCursor(t, 24, 1);
    for (int i = 0; i < 3; ++i)
        console::endLine(t.console);
    // A reference, not a copy, so the count read after clearScreen is the current one.
    const console::ScrollHistory& history = t.console.screen.scrolledOff;
    ASSERT_EQ(history.count, 3);
    // The history is a ring: entry i lies at (first + i) modulo the capacity, with the oldest row
    // at first. Three scrolls keep 'a', 'b' and 'c' in that order, and 'd' is then on row 1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rowOf(history.rows[static_cast<std::size_t>((history.first + i) %
                                                              console::ScrollHistory::capacity)]),
                  std::string(1, static_cast<char>('a' + i)));
    }
    EXPECT_EQ(t.row(1), "d");
    console::clearScreen(t.console);
    EXPECT_EQ(history.count, 0);
}

// A value from 1 to 256 is reduced to a column by (n - 1) % 80 + 1: 82 gives 2, 160 gives 80 and
// 256 gives 16. The cases outside that range, such as 0, -1, 257 and 32767, act like 1. If the
// cursor is already past the target, the line advances first: 40 from column 41 ends in column 40
// of row 6.
TEST(TabToColumn, Cases) {
    const struct {
        std::int16_t n;
        int column;     // the cursor's column before, on row 5
        int endRow;     // 5, or 6 after a line advance
        int endColumn;  // blanks fill endRow from its start column up to here
    } cases[] = {
        {40, 40, 5, 40},   {40, 41, 6, 40}, {40, 1, 5, 40},  {4, 1, 5, 4},    {44, 30, 5, 44},
        {0, 1, 5, 1},      {1, 1, 5, 1},    {81, 1, 5, 1},   {257, 1, 5, 1},  {0, 10, 6, 1},
        {1, 10, 6, 1},     {81, 10, 6, 1},  {257, 10, 6, 1}, {-1, 10, 6, 1},  {-32768, 10, 6, 1},
        {32767, 10, 6, 1}, {256, 1, 5, 16}, {82, 1, 5, 2},   {160, 1, 5, 80}, {161, 1, 5, 1},
        {241, 5, 6, 1},    {80, 79, 5, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " from column " << c.column);
        TestConsole t;
        fillScreen(t.console.screen, '#');
        t.console.screen.attribute = 0x1E;
        placeCursor(t, 5, c.column);
        console::tabToColumn(t.console, c.n);
        expectCursor(t, c.endRow, c.endColumn);
        // Blanks start at the cursor when it stays on row 5, but in column 1 after a line advance.
        // Going from column 41 to 40 blanks columns 1 to 39 of row 6 and leaves the rest of row 5
        // unerased.
        const int firstBlank = c.endRow == 5 ? c.column : 1;
        for (int row = 5; row <= 6; ++row) {
            for (int column = 1; column <= 80; ++column) {
                const bool blanked =
                    row == c.endRow && column >= firstBlank && column < c.endColumn;
                ASSERT_EQ(
                    t.cell(row, column),
                    (blanked ? ScreenCell{' ', 0x1E} : ScreenCell{'#', console::initialAttribute}))
                    << "row " << row << " column " << column;
            }
        }
        // A line advance alone moves only the hidden cursor, which shows nowhere.
        const bool wroteBlanks = c.endColumn > firstBlank;
        EXPECT_EQ(t.display.presents, wroteBlanks ? 1 : 0);
    }
}

TEST(LocateCursor, AcceptsTheWholeScreen) {
    for (const auto& [row, column] : {std::pair{1, 1}, std::pair{25, 80}, std::pair{14, 28}}) {
        TestConsole t;
        console::locateCursor(t.console, static_cast<std::int16_t>(row),
                              static_cast<std::int16_t>(column), someLocation);
        expectCursor(t, row, column);
        EXPECT_FALSE(t.console.screen.cursorVisible);
    }
}

// The cursor must not move before the error is raised: the report goes to the row below it, so row
// 11 shows that it still stood on row 10. The line has 24 characters with its closing blank, which
// puts the cursor in column 25.
TEST(LocateCursor, OutOfRangeIsError5AndTheCursorStays) {
    const std::pair<std::int16_t, std::int16_t> cases[] = {
        {0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}, {32767, 1}, {1, -32768},
    };
    for (const auto& cell : cases) {
        SCOPED_TRACE(::testing::Message() << cell.first << "," << cell.second);
        TestConsole t;
        placeCursor(t, 10, 20);
        EXPECT_EQ(runEndOf([&] {
                      console::locateCursor(t.console, cell.first, cell.second, someLocation);
                  }),
                  RunEnd::RunTimeError);
        // The report line follows the row the cursor stood on.
        EXPECT_EQ(t.row(10), "");
        EXPECT_EQ(t.row(11), "Error 5  at pgm-ctr: 33");
        EXPECT_EQ(t.cell(11, 24), (ScreenCell{' ', console::initialAttribute}));
        expectCursor(t, 11, 25);
    }
}

// The low four bits of the code become the foreground and 16 becomes the blink bit 0x80, while the
// background bits 0x70 stay. Code 20 on 0x70 gives 0xF4. Code 4 on 0x97 gives 0x14: a code below
// 16 also switches an earlier blink off.
TEST(SetForeground, SetsForegroundAndBlinkAndKeepsTheBackground) {
    const struct {
        std::uint8_t before;
        std::int16_t code;
        std::uint8_t after;
    } cases[] = {
        {0x07, 20, 0x84}, {0x07, 6, 0x06}, {0x07, 31, 0x8F}, {0x07, 0, 0x00}, {0x07, 15, 0x0F},
        {0x07, 16, 0x80}, {0x84, 6, 0x06}, {0x17, 31, 0x9F}, {0x97, 4, 0x14}, {0x70, 20, 0xF4},
    };
    for (const auto& c : cases) {
        // The attribute is widened to int because a stream would print a uint8_t as a character.
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " on " << int{c.before});
        TestConsole t;
        t.console.screen.attribute = c.before;
        console::setForeground(t.console, c.code, someLocation);
        EXPECT_EQ(t.console.screen.attribute, c.after);
    }
}

TEST(SetForeground, OutOfRangeIsError5) {
    const std::int16_t codes[] = {32, -1, -32768, 32767};
    for (const std::int16_t code : codes) {
        SCOPED_TRACE(code);
        TestConsole t;
        // A colour is set first, so that the light grey 'E' checked below shows the report's own
        // reset rather than an attribute that had not changed.
        console::setForeground(t.console, PcColour::blinkingRed, someLocation);
        EXPECT_EQ(runEndOf([&] { console::setForeground(t.console, code, someLocation); }),
                  RunEnd::RunTimeError);
        EXPECT_EQ(t.row(2), "Error 5  at pgm-ctr: 33");
        EXPECT_EQ(t.cell(2, 1), (ScreenCell{'E', console::initialAttribute}));
    }
}

TEST(SetForeground, OnlyWhatIsWrittenAfterwardsTakesTheNewAttribute) {
    TestConsole t;
    console::printText(t.console, "A");
    console::setForeground(t.console, PcColour::blinkingRed, someLocation);
    console::printText(t.console, "B");
    EXPECT_EQ(t.cell(1, 1), (ScreenCell{'A', 0x07}));
    EXPECT_EQ(t.cell(1, 2), (ScreenCell{'B', 0x84}));

    // The blanks of a clear and of a scroll carry the blink bit too.
    console::clearScreen(t.console);
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(t.cell(row, column), (ScreenCell{' ', 0x84}));
    }
    // The scroll brings in a row 24 in the new attribute 0x06, while the old row 24 moves to 23
    // and keeps the 0x84 it got from the clear.
    console::setForeground(t.console, PcColour::brown, someLocation);
    console::locateCursor(t.console, 24, 1, someLocation);
    console::endLine(t.console);
    EXPECT_EQ(t.cell(24, 80), (ScreenCell{' ', 0x06}));
    EXPECT_EQ(t.cell(23, 80), (ScreenCell{' ', 0x84}));
}

// Unlike a scroll, a clear includes row 25, so the loop runs over the whole screen.
TEST(ClearScreen, BlanksAll25RowsAndHomesTheCursor) {
    TestConsole t;
    fillScreen(t.console.screen, '#');
    t.console.screen.attribute = 0x1E;
    placeCursor(t, 25, 80);
    console::clearScreen(t.console);
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(t.cell(row, column), (ScreenCell{' ', 0x1E}));
    }
    expectCursor(t, 1, 1);
}

TEST(PrintNumber, ANumberWithoutTextIsError6AndWritesNothing) {
    for (const float value :
         {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::quiet_NaN()}) {
        TestConsole t;
        // In column 78 a number of four bytes or more would first advance the line. The report on
        // row 4, directly below, shows that the error comes before such an advance.
        placeCursor(t, 3, 78);
        EXPECT_EQ(runEndOf([&] { console::printNumber(t.console, value, 140); }),
                  RunEnd::RunTimeError);
        EXPECT_EQ(t.row(3), "");
        EXPECT_EQ(t.row(4), "Error 6  at pgm-ctr: 140");
    }
}

// A present is due when the picture changes. A cursor move counts only while the cursor is shown,
// and however many rows an operation writes or scrolls, it presents once. The operations are
// lambdas without captures, so they convert to the plain function pointer in the table.
TEST(Presents, OnePerOperationThatChangedSomethingNoneOtherwise) {
    const struct {
        const char* name;
        void (*operation)(console::Console&);
        int presents;
    } cases[] = {
        {"setForeground",
         [](console::Console& c) { console::setForeground(c, PcColour::blinkingRed, 1); }, 0},
        {"locateCursor, cursor hidden",
         [](console::Console& c) { console::locateCursor(c, 14, 28, 1); }, 0},
        {"locateCursor, cursor shown",
         [](console::Console& c) {
             c.screen.cursorVisible = true;
             console::locateCursor(c, 14, 28, 1);
         },
         1},
        {"locateCursor to where it is, cursor shown",
         [](console::Console& c) {
             // The cursor starts at 1,1, so even a visible one does not move and there is nothing
             // to show.
             c.screen.cursorVisible = true;
             console::locateCursor(c, 1, 1, 1);
         },
         0},
        {"printText", [](console::Console& c) { console::printText(c, "DATE: "); }, 1},
        {"printText of two screens",
         [](console::Console& c) { console::printText(c, std::string(2000, 'x')); }, 1},
        {"printText of nothing", [](console::Console& c) { console::printText(c, ""); }, 0},
        {"printNumber", [](console::Console& c) { console::printNumber(c, 45, 1); }, 1},
        {"tabToColumn in place", [](console::Console& c) { console::tabToColumn(c, 1); }, 0},
        {"tabToColumn", [](console::Console& c) { console::tabToColumn(c, 40); }, 1},
        {"endLine, cursor hidden", [](console::Console& c) { console::endLine(c); }, 0},
        {"endLine that scrolls",
         [](console::Console& c) {
             // A line end scrolls from row 24 but not from row 1, and the scroll is what makes
             // this case present although the cursor is hidden.
             c.screen.cursorRow = 24;
             console::endLine(c);
         },
         1},
        {"clearScreen", [](console::Console& c) { console::clearScreen(c); }, 1},
        {"writeText of a bell", [](console::Console& c) { console::writeText(c, "\a"); }, 1},
        {"writeText of cursor moves, cursor hidden",
         [](console::Console& c) { console::writeText(c, "\x1f\x1c\x0b"); }, 0},
        {"writeText of a cursor move, cursor shown",
         [](console::Console& c) {
             c.screen.cursorVisible = true;
             console::writeText(c, "\x1f");
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestConsole t;
        c.operation(t.console);
        EXPECT_EQ(t.display.presents, c.presents);
    }
}

TEST(Presents, TheDisplaySeesWhatChanged) {
    TestConsole t;
    labelRows(t.console.screen);
    placeCursor(t, 24, 1);
    // 85 characters do not fit on a row, so the line advances first and row 24 scrolls once.
    // Eighty characters then fill row 24, which scrolls again, and five remain on the new row 24.
    console::printText(t.console, std::string(85, 'x'));
    ASSERT_EQ(t.display.presents, 1);
    const console::ScreenChanges& changes = t.display.shown[0];
    // Row r has bit r - 1 in dirtyRows, so rows 23 and 24 are bits 22 and 23, and row 25 is bit
    // 24.
    EXPECT_EQ(changes.scrolls, 2);
    EXPECT_FALSE(changes.cleared);
    // Rows 23 and 24 hold what was written, row 25 did not change.
    EXPECT_EQ(changes.dirtyRows & (0x3u << 22), 0x3u << 22);
    EXPECT_EQ(changes.dirtyRows & (1u << 24), 0u);
    // Nothing is left over for the next present.
    EXPECT_EQ(t.console.screen.changes.dirtyRows, 0u);
    EXPECT_EQ(t.console.screen.changes.scrolls, 0);
}

// The columns that changed in each row, first to last: a display compares no others.
TEST(Presents, TheDisplaySeesWhichColumnsOfEachRowChanged) {
    const auto columnsOf = [](const console::ScreenChanges& changes, int row) {
        const console::ChangedColumns c = changes.dirtyColumns[static_cast<std::size_t>(row - 1)];
        return std::pair<int, int>(c.first, c.last);
    };
    // An unchanged row has its first column beyond its last, 81 and 0, a range that holds no
    // column.
    const std::pair<int, int> none(console::screenColumns + 1, 0);
    TestConsole t;
    placeCursor(t, 3, 70);
    console::printText(t.console, "AB");
    console::tabToColumn(t.console, 76);          // blanks in 72-75
    // The cursor goes back from 76 to 74 and two cells are written. The range is 74 to 75: cells
    // the cursor merely passes are not marked.
    console::writeText(t.console, "\x1d\x1d C");  // back two, then a blank and C
    ASSERT_EQ(t.display.presents, 3);
    EXPECT_EQ(columnsOf(t.display.shown[0], 3), std::pair(70, 71));
    EXPECT_EQ(columnsOf(t.display.shown[1], 3), std::pair(72, 75));
    EXPECT_EQ(columnsOf(t.display.shown[2], 3), std::pair(74, 75));
    EXPECT_EQ(columnsOf(t.display.shown[2], 2), none);

    // A scroll moves the marks with their rows and marks the new bottom row whole; row 25's stay.
    placeCursor(t, 24, 79);
    console::printText(t.console, "XW");
    const console::ScreenChanges& scrolled = t.display.shown.back();
    EXPECT_EQ(scrolled.scrolls, 1);
    EXPECT_EQ(columnsOf(scrolled, 22), none);
    EXPECT_EQ(columnsOf(scrolled, 23), std::pair(79, 80));
    EXPECT_EQ(columnsOf(scrolled, 24), std::pair(1, 80));
    EXPECT_EQ(columnsOf(scrolled, 25), none);
    // QR fills row 25, and the wrap scrolls the window above it. The old row 24 moves to 23
    // without a mark, since it has not changed since the last present, while row 25 keeps its mark
    // for columns 79 and 80.
    placeCursor(t, 25, 79);
    console::printText(t.console, "QR");
    EXPECT_EQ(columnsOf(t.display.shown.back(), 23), none);
    EXPECT_EQ(columnsOf(t.display.shown.back(), 24), std::pair(1, 80));
    EXPECT_EQ(columnsOf(t.display.shown.back(), 25), std::pair(79, 80));

    // A clear marks nothing: the display clears too.
    console::clearScreen(t.console);
    EXPECT_EQ(columnsOf(t.display.shown.back(), 24), none);
    EXPECT_EQ(columnsOf(t.display.shown.back(), 1), none);
}

TEST(BreakRequest, PrintTextAndPrintNumberWriteNothingWhenABreakIsPending) {
    for (const bool number : {false, true}) {
        SCOPED_TRACE(number ? "printNumber" : "printText");
        TestConsole t("XYZ\r");
        platform::pressBreak(t.keyboard.stream);
        // Neither "DATE: " nor " 45 " fits from column 78, so the unmoved cursor shows that the
        // request is looked at before the fit rule can advance the line.
        placeCursor(t, 5, 78);
        EXPECT_EQ(runEndOf([&] {
                      if (number) {
                          console::printNumber(t.console, 45, someLocation);
                      } else {
                          console::printText(t.console, "DATE: ");
                      }
                  }),
                  RunEnd::Break);
        EXPECT_EQ(t.screenText(), std::string(25, '\n'));
        expectCursor(t, 5, 78);
        EXPECT_EQ(t.keyboard.discards, 1);
        EXPECT_EQ(t.keyboard.stream.count, 0);
    }
}

TEST(BreakRequest, OtherOutputOperationsDoNotLookAtIt) {
    TestConsole t;
    platform::pressBreak(t.keyboard.stream);
    console::clearScreen(t.console);
    console::locateCursor(t.console, 1, 4, someLocation);
    console::setForeground(t.console, PcColour::brown, someLocation);
    console::tabToColumn(t.console, 10);
    console::writeText(t.console, "W");
    console::endLine(t.console);
    // The request must outlast these six operations, so that the next printText still finds it and
    // ends the run before writing to row 2.
    EXPECT_TRUE(t.keyboard.stream.breakPressed);
    EXPECT_EQ(t.row(1), "         W");
    EXPECT_EQ(runEndOf([&] { console::printText(t.console, "DATE: "); }), RunEnd::Break);
    EXPECT_EQ(t.row(2), "");
}

}  // namespace
