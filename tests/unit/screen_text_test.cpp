// The screen written out as text when the output is not a terminal: rows that scrolled off
// first, then the 25 rows, each without its trailing blanks, in UTF-8.
#include "platform/terminal/screen_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.hpp"
#include "test_console.hpp"

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', from)) {
        out.push_back(text.substr(from, lf - from));
        from = lf + 1;
    }
    EXPECT_EQ(from, text.size()) << "the text does not end with a line end";
    return out;
}

void put(console::ScreenRow& row, int column, std::string_view bytes) {
    for (const char c : bytes)
        row[static_cast<std::size_t>(column++ - 1)].character = static_cast<std::uint8_t>(c);
}

TEST(ScreenText, RowsLoseOnlyTheirTrailingBlanks) {
    console::ConsoleState state;
    put(state.cells[0], 1, "  A  B   ");
    put(state.cells[1], 3, std::string("X\0Y\0\0", 5));  // byte 0 shows blank, like a blank
    put(state.cells[2], 80, "Z");
    state.cells[3][10].attribute = 0x70;  // a blank in another colour is still a blank
    put(state.cells[4], 1, "\xff");       // the no-break space of code page 437 is a character
    std::string text;
    platform::appendScreenText(state, text);
    const std::vector<std::string> rows = lines(text);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0], "  A  B");
    EXPECT_EQ(rows[1], "  X Y");
    EXPECT_EQ(rows[2], std::string(79, ' ') + "Z");
    EXPECT_EQ(rows[3], "");
    EXPECT_EQ(rows[4], "\xc2\xa0");
    for (std::size_t i = 5; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], "") << "row " << i + 1;
}

TEST(ScreenText, GlyphsAreWrittenInUtf8) {
    console::ConsoleState state;
    put(state.cells[0], 1, "\x01\x10\x11\x7f\xc9\xcd\xbb\xb0\xdb\xe1\xf8\x08");
    std::string text;
    platform::appendScreenText(state, text);
    EXPECT_EQ(lines(text).at(0), "☺►◄⌂╔═╗░█ß°◘");
}

TEST(ScreenText, RowsThatScrolledOffComeFirstOldestFirst) {
    // Through the console: 30 numbered lines scroll rows 1-6 off the window; row 25 stays.
    testing_console::TestConsole t;
    console::Console& c = t.console;
    console::locateCursor(c, 25, 1, 0);
    console::printText(c, "BOTTOM");
    console::locateCursor(c, 1, 1, 0);
    for (int i = 1; i <= 30; ++i) {
        console::printText(c, "LINE " + std::to_string(i));
        console::endLine(c);
    }
    std::vector<std::string> rows = lines(t.screenText());
    ASSERT_EQ(rows.size(), 7u + 25u);
    for (int i = 1; i <= 30; ++i)
        EXPECT_EQ(rows[static_cast<std::size_t>(i - 1)], "LINE " + std::to_string(i));
    EXPECT_EQ(rows[30], "");  // row 24, where the cursor stands
    EXPECT_EQ(rows[31], "BOTTOM");

    // A clear forgets them.
    console::clearScreen(c);
    console::printText(c, "AFTER");
    rows = lines(t.screenText());
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0], "AFTER");
}

TEST(ScreenText, HistoryThatWrappedAroundStaysInOrder) {
    console::ConsoleState state;
    console::ScrollHistory& history = state.scrolledOff;
    history.first = 5;
    history.count = console::ScrollHistory::capacity;
    for (int i = 0; i < history.count; ++i) {
        put(history.rows[static_cast<std::size_t>((history.first + i) %
                                                  console::ScrollHistory::capacity)],
            1, std::to_string(i));
    }
    std::string text;
    platform::appendScreenText(state, text);
    const std::vector<std::string> rows = lines(text);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(history.count) + 25u);
    for (int i = 0; i < history.count; ++i)
        ASSERT_EQ(rows[static_cast<std::size_t>(i)], std::to_string(i));
}

}  // namespace
