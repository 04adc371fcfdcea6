// The frame of a run: its start, its three ends (normal, break, run-time error) and what each
// leaves on the screen.
#include "console/run_frame.hpp"

#include <gtest/gtest.h>

#include <string>

#include "console/line_input.hpp"
#include "console/screen.hpp"
#include "test_console.hpp"

namespace {

using console::PcColour;
using console::RunEnd;
using console::ScreenCell;
using testing_console::fillScreen;
using testing_console::placeCursor;
using testing_console::runEndOf;
using testing_console::TestConsole;

// The cells of a row from column 1 for the length of the text, characters and attributes.
void expectRowText(const TestConsole& t, int row, const std::string& text, std::uint8_t attribute) {
    // Goes cell by cell instead of using row(), which drops trailing blanks, so that the blank
    // ending a report line and the attributes are checked too.
    for (std::size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(t.cell(row, static_cast<int>(i) + 1),
                  (ScreenCell{static_cast<std::uint8_t>(text[i]), attribute}))
            << "row " << row << " column " << i + 1;
    }
}

TEST(RunTimeError, ReportLineTexts) {
    const struct {
        int number;
        console::ErrorLocation location;
        std::string line;
    } cases[] = {
        {6, 140, "Error 6  at pgm-ctr: 140 "},
        {5, 0, "Error 5  at pgm-ctr: 0 "},
        {11, 7, "Error 11  at pgm-ctr: 7 "},
        {14, 65535, "Error 14  at pgm-ctr: 65535 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TestConsole t;
        placeCursor(t, 3, 10);
        EXPECT_EQ(runEndOf([&] { console::runTimeError(t.console, c.number, c.location); }),
                  RunEnd::RunTimeError);
        expectRowText(t, 4, c.line, console::initialAttribute);
        // row() leaves out trailing blanks, so the blank that ends the report line is put back
        // before comparing. Anything left over after the report would show here.
        EXPECT_EQ(t.row(4) + " ", c.line);
        EXPECT_EQ(t.console.screen.cursorRow, 4);
        // The closing blank moves the cursor like any other character: the line for location 0 has
        // 23 characters and leaves the cursor in column 24.
        EXPECT_EQ(t.console.screen.cursorColumn, static_cast<int>(c.line.size()) + 1);
    }
}

// The screen starts full of '#', so a cell the report writes or a scroll blanks can be told from
// one left alone. An error on row 25 is reported on row 24, because row 25 takes no part in
// scrolling.
TEST(RunTimeError, AdvancesOneLineFromWhereverTheCursorIs) {
    const struct {
        const char* name;
        int row, column;
        int reportRow;
        bool scrolls;
    } cases[] = {
        {"column 1 still advances", 5, 1, 6, false},
        {"mid-row", 5, 40, 6, false},
        {"column 80", 5, 80, 6, false},
        {"row 24 scrolls", 24, 12, 24, true},
        {"row 25 scrolls and goes to row 24", 25, 12, 24, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestConsole t;
        fillScreen(t.console.screen, '#');
        placeCursor(t, c.row, c.column);
        EXPECT_EQ(runEndOf([&] { console::runTimeError(t.console, 6, 140); }),
                  RunEnd::RunTimeError);
        expectRowText(t, c.reportRow, "Error 6  at pgm-ctr: 140 ", console::initialAttribute);
        // The rest of the report row: kept as it was, or blank when it is a new row.
        EXPECT_EQ(t.cell(c.reportRow, 26).character, c.scrolls ? ' ' : '#');
        // In the scrolling cases this is the old row 24, moved up whole to row 23. In the others
        // it is the row the cursor stood on, which the report must leave alone.
        EXPECT_EQ(t.row(c.reportRow - 1), std::string(80, '#'));
        EXPECT_EQ(t.console.screen.scrolledOff.count, c.scrolls ? 1 : 0);
        EXPECT_EQ(t.row(25), std::string(80, '#'));
    }
}

// The colour gives attribute 0x84, foreground 4 with the blink bit 0x80. The attribute must be
// reset before the report is written, while the WARNING already on the screen keeps its own.
TEST(RunTimeError, IsWrittenInLightGreyWhateverTheColour) {
    TestConsole t;
    console::setForeground(t.console, PcColour::blinkingRed, 1);
    console::printText(t.console, "WARNING");
    EXPECT_EQ(runEndOf([&] { console::runTimeError(t.console, 6, 140); }), RunEnd::RunTimeError);
    expectRowText(t, 1, "WARNING", 0x84);
    expectRowText(t, 2, "Error 6  at pgm-ctr: 140 ", console::initialAttribute);
    EXPECT_EQ(t.console.screen.attribute, console::initialAttribute);
}

// printText ends the run with Break when a request is pending. The report must therefore be
// written without looking at the request, or the error would be lost. The line advance and the
// text share one present.
TEST(RunTimeError, IsNotStoppedByAPendingBreakAndIsPresentedOnce) {
    TestConsole t;
    platform::pressBreak(t.keyboard.stream);
    EXPECT_EQ(runEndOf([&] { console::runTimeError(t.console, 6, 140); }), RunEnd::RunTimeError);
    EXPECT_EQ(t.row(2), "Error 6  at pgm-ctr: 140");
    EXPECT_EQ(t.display.presents, 1);
}

TEST(EndRun, LeavesTheScreenAndAttributeAndGivesTheCursorBack) {
    TestConsole t;
    console::setForeground(t.console, PcColour::brown, 1);
    console::printText(t.console, "REPORT");
    console::endLine(t.console);
    const auto cells = t.console.screen.cells;
    EXPECT_EQ(runEndOf([&] { console::endRun(t.console); }), RunEnd::Normal);
    EXPECT_EQ(t.console.screen.cells, cells);
    EXPECT_EQ(t.console.screen.attribute, 0x06);
    EXPECT_EQ(t.console.screen.cursorRow, 2);
    EXPECT_EQ(t.console.screen.cursorColumn, 1);
    EXPECT_TRUE(t.console.screen.cursorVisible);
}

// The state is first given leftovers of an earlier run. The cells and the cursor position must
// survive, while the attribute, the fault number and the input length must be reset, or they would
// leak into the new run.
TEST(StartRun, TakesTheScreenAsItIsWithAttribute7AndTheCursorHidden) {
    TestConsole t;
    fillScreen(t.console.screen, '#');
    placeCursor(t, 17, 33);
    t.console.screen.attribute = 0x84;
    t.console.screen.cursorVisible = true;
    t.console.pendingFault.number = 6;
    t.console.inputLine.length = 3;
    const auto cells = t.console.screen.cells;
    console::startRun(t.console);
    EXPECT_EQ(t.console.screen.cells, cells);
    EXPECT_EQ(t.console.screen.cursorRow, 17);
    EXPECT_EQ(t.console.screen.cursorColumn, 33);
    EXPECT_EQ(t.console.screen.attribute, console::initialAttribute);
    EXPECT_FALSE(t.console.screen.cursorVisible);
    EXPECT_EQ(t.console.pendingFault.number, 0);
    EXPECT_EQ(t.console.inputLine.length, 0);
    ASSERT_EQ(t.display.cursors.size(), 1u);
    EXPECT_FALSE(t.display.cursors[0].visible);
}

TEST(PollBreak, DoesNothingWithoutARequest) {
    TestConsole t("AB\r");
    console::pollBreak(t.console);
    EXPECT_EQ(t.keyboard.discards, 0);
    EXPECT_EQ(t.keyboard.stream.count, 3);
}

// Acting on the request also empties the stream, so keys typed ahead are not left for a later
// reader.
TEST(PollBreak, ActsOnARequestFromTheKeyboard) {
    TestConsole t("AB\r");
    platform::pressBreak(t.keyboard.stream);
    EXPECT_EQ(runEndOf([&] { console::pollBreak(t.console); }), RunEnd::Break);
    EXPECT_EQ(t.keyboard.discards, 1);
    EXPECT_EQ(t.keyboard.stream.count, 0);
    EXPECT_EQ(t.display.presents, 0);  // no message
}

// The typed string is split after \x1c because C and D are hex digits and would otherwise be read
// as part of the escape. Four prompt characters and two typed ones leave the cursor in column 7.
TEST(BreakKey, AtAnInputEndsTheRunWithTheTypedTextLeftAndNoLineEnd) {
    // The break byte counts as pressed when B is taken; C, D and Enter were typed ahead.
    TestConsole t(
        "AB\x1c"
        "CD\r");
    EXPECT_EQ(runEndOf([&] { console::inputText(t.console, "NAME", false); }), RunEnd::Break);
    EXPECT_EQ(t.row(1), "NAMEAB");
    EXPECT_EQ(t.console.screen.cursorRow, 1);
    EXPECT_EQ(t.console.screen.cursorColumn, 7);
    EXPECT_EQ(t.keyboard.discards, 1);
    EXPECT_EQ(t.keyboard.stream.count, 0);
    EXPECT_TRUE(t.console.screen.cursorVisible);  // given back as found at the start
}

TEST(BreakKey, AtTheFirstKeyWaitOrAtTheEndOfInput) {
    // The empty string is a keyboard without a single key: the end of the input counts as a break,
    // so the wait for a key still ends.
    for (const char* typed : {"\x1c", "\x1c\r", ""}) {
        TestConsole t(typed);
        console::printText(t.console, "Press 'RETURN' to go on.");
        EXPECT_EQ(runEndOf([&] { console::inputText(t.console, "", false); }), RunEnd::Break);
        EXPECT_EQ(t.row(1), "Press 'RETURN' to go on.");
        EXPECT_EQ(t.row(2), "");
        EXPECT_EQ(t.console.screen.cursorColumn, 25);
    }
}

// clearScreen and locateCursor do not look at the request, so both take effect. printText looks
// before it writes, so the run ends with the cursor still at 1,4.
TEST(BreakKey, PendingWhenTheReportBeginsLeavesTheClearedScreen) {
    TestConsole t;
    fillScreen(t.console.screen, '#');
    platform::pressBreak(t.keyboard.stream);
    console::clearScreen(t.console);
    console::locateCursor(t.console, 1, 4, 1);
    EXPECT_EQ(runEndOf([&] { console::printText(t.console, "DATE: "); }), RunEnd::Break);
    EXPECT_EQ(t.screenText(), std::string(25, '\n'));
    EXPECT_EQ(t.console.screen.cursorRow, 1);
    EXPECT_EQ(t.console.screen.cursorColumn, 4);
}

}  // namespace
