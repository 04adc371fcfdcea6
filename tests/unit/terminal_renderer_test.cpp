// The bytes the renderer sends for the console's operations: what it takes over, how little it
// sends per key, which renditions and cursor moves it chooses, and what it leaves at the end.
// Every write also goes through the terminal model, which must show the console exactly.
#include "platform/terminal/terminal_renderer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/line_input.hpp"
#include "console/screen.hpp"
#include "rendered_terminal.hpp"
#include "test_console.hpp"

namespace {

using console::PcColour;
using rendered_terminal::LiveTerminal;
using rendered_terminal::printable;
using testing_console::TestConsole;

enum class Start : std::uint8_t { Nothing, RunAndClear };

// A console drawn live into the terminal model; by default a run that has started and cleared
// its screen.
struct Drawn {
    TestConsole console;
    LiveTerminal live;
    console::Console& c = console.console;

    explicit Drawn(std::string_view typed = {}, platform::TerminalTraits traits = {},
                   int columns = 80, Start start = Start::RunAndClear, int rows = 25)
        : console(typed), live(rows, columns, traits) {
        console.display.onPresent = [this](const console::ConsoleState& s) { live.present(s); };
        if (start == Start::RunAndClear) {
            console::startRun(c);
            console::clearScreen(c);
        }
    }
    Drawn(const Drawn&) = delete;
    Drawn& operator=(const Drawn&) = delete;

    std::string last() const { return live.frames.empty() ? "" : live.frames.back().bytes; }
    std::size_t writes() const { return live.frames.size(); }
    // The bytes of every write from the given one on, control characters spelled out.
    std::vector<std::string> since(std::size_t first) const {
        std::vector<std::string> out;
        for (std::size_t i = first; i < live.frames.size(); ++i)
            out.push_back(printable(live.frames[i].bytes));
        return out;
    }
    void showCursor(bool visible) {
        c.screen.cursorVisible = visible;
        console::markCursorChanged(c.screen);
        console::presentChanges(c);
    }
    void locate(int row, int column) {
        console::locateCursor(c, static_cast<std::int16_t>(row), static_cast<std::int16_t>(column),
                              0);
    }
    void setForeground(int code) { console::setForeground(c, static_cast<std::int16_t>(code), 0); }
    void type(char character) {
        console::editLine(c.screen, c.inputLine, {static_cast<std::uint8_t>(character), 0});
        console::presentChanges(c);
    }
    ::testing::AssertionResult exact() const {
        if (live.differences.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << live.differences.front();
    }
};

TEST(TerminalRenderer, FirstWritesTakeOverTheTerminalAndClear) {
    {
        Drawn d;
        EXPECT_EQ(printable(d.live.frames.at(0).bytes),
                  printable("\x1b[?1049h\x1b[?25l\x1b[?2004h\x1b[1;24r"));
        // The screen is cleared in light grey on black, set in full the first time.
        EXPECT_EQ(printable(d.live.frames.at(1).bytes), printable("\x1b[0;37;40m\x1b[2J"));
        // A later clear in another foreground needs no rendition: blanks show their
        // background only. Another background does.
        d.setForeground(PcColour::blinkingRed);
        console::clearScreen(d.c);
        EXPECT_EQ(printable(d.last()), printable("\x1b[2J"));
        d.c.screen.attribute = 0x17;
        console::clearScreen(d.c);
        EXPECT_EQ(printable(d.last()), printable("\x1b[44m\x1b[2J"));
        EXPECT_TRUE(d.exact());
    }
    {
        // The Linux console has no alternate screen: the run is drawn in place.
        Drawn d({}, {.alternateScreen = false}, 80, Start::Nothing);
        console::startRun(d.c);
        EXPECT_EQ(printable(d.live.frames.at(0).bytes),
                  printable("\x1b[?25l\x1b[?2004h\x1b[1;24r"));
    }
}

TEST(TerminalRenderer, LineInputSendsOneBytePerCharacterAndShortErasures) {
    // The prompt ends in column 31; every key below is one write.
    Drawn d(
        "ABC\x7f\x1b"
        "DE\x1b"
        "F\r");
    const std::size_t first = d.writes();
    console::readLine(d.c, "NAME                         ", true, false);
    const std::vector<std::string> expected{
        "NAME\x1b[30G? \x1b[?25h",
        "A",
        "B",
        "C",
        "\b \b",       // Backspace: back, blank, back
        "\b\b\x1b[K",  // Esc over two characters: back to the start, erase the rest
        "D",
        "E",
        "\b\b\x1b[K",
        "F",
        "\x1b[?25l",  // Enter: the cursor is hidden, nothing else is sent
    };
    std::vector<std::string> want;
    want.reserve(expected.size());
    for (const std::string& s : expected)
        want.push_back(printable(s));
    EXPECT_EQ(d.since(first), want);
    EXPECT_TRUE(d.exact());
}

TEST(TerminalRenderer, RenditionIsSentOnlyWhenItChanges) {
    Drawn d;
    d.setForeground(PcColour::brown);
    console::printText(d.c, "AB");
    EXPECT_EQ(printable(d.last()), printable("\x1b[33mAB"));
    console::printText(d.c, "CD");
    EXPECT_EQ(d.last(), "CD");
    d.setForeground(PcColour::blinkingRed);
    console::printText(d.c, "E");
    EXPECT_EQ(printable(d.last()), printable("\x1b[5;31mE"));
    d.setForeground(PcColour::blinking + PcColour::brown);  // only the colour
    console::printText(d.c, "F");
    EXPECT_EQ(printable(d.last()), printable("\x1b[33mF"));
    d.setForeground(PcColour::brown);  // steady: only the blink
    console::printText(d.c, "G");
    EXPECT_EQ(printable(d.last()), printable("\x1b[25mG"));
    // Blanks written over characters in another foreground need no rendition.
    d.setForeground(PcColour::blue);
    d.locate(1, 1);
    console::printText(d.c, "  ");
    EXPECT_EQ(printable(d.last()), printable("\r  "));
    console::printText(d.c, "H");
    EXPECT_EQ(printable(d.last()), printable("\x1b[34mH"));
    EXPECT_TRUE(d.exact());
}

TEST(TerminalRenderer, ForegroundsBackgroundsAndBlinkMapToTheirSgrNumbers) {
    // PC colour c: SGR 30 + T[c], or 90 + T[c - 8]; background 40 + T[b]; blink 5.
    constexpr int table[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int code = 0; code < 32; ++code) {
        Drawn d;
        d.setForeground(code);
        console::printText(d.c, "X");
        const int c = code % 16;
        std::string params = code >= 16 ? "5" : "";
        if (c != 7) {
            if (!params.empty()) params += ';';
            params += std::to_string(c < 8 ? 30 + table[c] : 90 + table[c - 8]);
        }
        const std::string expected = params.empty() ? "X" : "\x1b[" + params + "mX";
        EXPECT_EQ(printable(d.last()), printable(expected)) << "foreground code " << code;
        EXPECT_TRUE(d.exact());
    }
    for (int background = 0; background < 8; ++background) {
        Drawn d;
        d.c.screen.attribute = static_cast<std::uint8_t>(background << 4 | 7);
        console::printText(d.c, "X");
        const std::string expected =
            background == 0 ? "X" : "\x1b[" + std::to_string(40 + table[background]) + "mX";
        EXPECT_EQ(printable(d.last()), printable(expected)) << "background " << background;
        EXPECT_TRUE(d.exact());
    }
}

// The parameters that set PC colour `pc` with 256 colours or direct colour: the palette's entry
// nearest to it (computed here from the palette itself), or its own red, green and blue.
std::string extendedParameters(int pc, bool background, platform::Colours colours) {
    const int rgb = rendered_terminal::pcRgb[static_cast<std::size_t>(pc)];
    std::string params = background ? "48;" : "38;";
    if (colours == platform::Colours::Palette256) {
        return params + "5;" + std::to_string(rendered_terminal::nearestPaletteEntry(rgb));
    }
    return params + "2;" + std::to_string(rgb >> 16) + ";" + std::to_string(rgb >> 8 & 0xFF) + ";" +
           std::to_string(rgb & 0xFF);
}

TEST(TerminalRenderer, With256ColoursOrDirectColourThePcsOwnColoursAreSent) {
    for (const platform::Colours colours :
         {platform::Colours::Palette256, platform::Colours::Direct}) {
        SCOPED_TRACE(colours == platform::Colours::Direct ? "direct" : "256 colours");
        {
            // Set in full the first time: light grey on black.
            Drawn d({}, {.colours = colours});
            EXPECT_EQ(
                printable(d.live.frames.at(1).bytes),
                printable("\x1b[0;" + extendedParameters(PcColour::lightGrey, false, colours) +
                          ";" + extendedParameters(PcColour::black, true, colours) + "m\x1b[2J"));
        }
        for (int code = 0; code < 32; ++code) {
            Drawn d({}, {.colours = colours});
            d.setForeground(code);
            console::printText(d.c, "X");
            const int c = code % 16;
            std::string params = code >= 16 ? "5" : "";
            if (c != PcColour::lightGrey) {
                if (!params.empty()) params += ';';
                params += extendedParameters(c, false, colours);
            }
            const std::string expected = params.empty() ? "X" : "\x1b[" + params + "mX";
            EXPECT_EQ(printable(d.last()), printable(expected)) << "foreground code " << code;
            EXPECT_TRUE(d.exact());
        }
        for (int background = 1; background < 8; ++background) {
            Drawn d({}, {.colours = colours});
            d.c.screen.attribute = console::attributeOf(PcColour::lightGrey, background, false);
            console::printText(d.c, "X");
            EXPECT_EQ(printable(d.last()),
                      printable("\x1b[" + extendedParameters(background, true, colours) + "mX"))
                << "background " << background;
            EXPECT_TRUE(d.exact());
        }
    }
}

// Brown and light grey as the PC shows them, and the palette entries stated for them.
TEST(TerminalRenderer, BrownAndLightGreyAreThePcsOwn) {
    EXPECT_EQ(extendedParameters(PcColour::brown, false, platform::Colours::Direct),
              "38;2;170;85;0");
    EXPECT_EQ(extendedParameters(PcColour::lightGrey, false, platform::Colours::Direct),
              "38;2;170;170;170");
    EXPECT_EQ(extendedParameters(PcColour::brown, false, platform::Colours::Palette256),
              "38;5;130");
    EXPECT_EQ(extendedParameters(PcColour::lightGrey, false, platform::Colours::Palette256),
              "38;5;248");
}

TEST(TerminalRenderer, TheEnvironmentChoosesTheColours) {
    using platform::Colours;
    struct Case {
        const char* term;
        const char* colorTerm;
        bool noColor;
        Colours colours;
    };
    const Case cases[] = {
        {"xterm", "", false, Colours::Sixteen},
        {"xterm-256color", "", false, Colours::Palette256},
        {"tmux-256color", "", false, Colours::Palette256},
        {"xterm-256color", "truecolor", false, Colours::Direct},
        {"xterm", "24bit", false, Colours::Direct},
        {"", "truecolor", false, Colours::Direct},  // a Windows console
        {"xterm-256color", "yes", false, Colours::Palette256},
        {"xterm-256color", "truecolor", true, Colours::None},
        {"xterm", "", true, Colours::None},
        // The Linux console's own palette is the PC's.
        {"linux", "truecolor", false, Colours::Sixteen},
        {"linux-16color", "", false, Colours::Sixteen},
        // GNU screen drops direct colours; its 256 colours it passes on.
        {"screen", "truecolor", false, Colours::Sixteen},
        {"screen.xterm-256color", "truecolor", false, Colours::Palette256},
        {"xterm-256colors", "", false, Colours::Sixteen},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::coloursFor(c.term, c.colorTerm, c.noColor), c.colours)
            << "TERM=" << c.term << " COLORTERM=" << c.colorTerm << " NO_COLOR " << c.noColor;
    }
}

TEST(TerminalRenderer, WithoutColourOnlyTheBlinkIsSent) {
    Drawn d({}, {.colours = platform::Colours::None});
    EXPECT_EQ(printable(d.live.frames.at(1).bytes), printable("\x1b[0m\x1b[2J"));
    d.setForeground(PcColour::blinkingRed);
    console::printText(d.c, "A");
    EXPECT_EQ(printable(d.last()), printable("\x1b[5mA"));
    d.setForeground(PcColour::brown);
    console::printText(d.c, "B");
    EXPECT_EQ(printable(d.last()), printable("\x1b[25mB"));
    d.setForeground(PcColour::red);
    d.c.screen.attribute |= 0x30;
    console::printText(d.c, "C");
    EXPECT_EQ(d.last(), "C");
    console::clearScreen(d.c);
    EXPECT_EQ(printable(d.last()), printable("\x1b[2J"));
    // The model rejects any colour parameter here.
    EXPECT_TRUE(d.exact());
}

struct Move {
    int fromRow, fromColumn, toRow, toColumn;
    const char* bytes;
};

TEST(TerminalRenderer, CursorMovesTakeTheShortestSequence) {
    // Row 5 holds ABCDEFGHIJKLMNOPQRST in columns 1-20; the rest of the screen is blank.
    const Move moves[] = {
        {5, 3, 5, 4, "C"},  // rewriting the cell under the cursor beats every sequence
        {5, 3, 5, 5, "CD"},
        {5, 3, 5, 40, "\x1b[40G"},
        {5, 10, 5, 9, "\b"},
        {5, 10, 5, 7, "\b\b\b"},
        {5, 15, 5, 11, "\x1b[4D"},
        {5, 10, 5, 1, "\r"},
        {5, 10, 5, 3, "\rAB"},
        {5, 4, 5, 2, "\rA"},  // of two as short, the one from column 1
        {5, 10, 6, 1, "\r\n"},
        // A line feed only from column 1: where output processing maps it to CR LF, it would
        // return the carriage as well.
        {5, 10, 7, 10, "\x1b[2B"},
        {5, 1, 7, 1, "\n\n"},
        {5, 10, 4, 10, "\x1b[A"},
        {5, 10, 20, 60, "\x1b[20;60H"},
        {5, 10, 1, 1, "\x1b[H"},
        {5, 10, 12, 1, "\x1b[12H"},
        {23, 1, 24, 1, "\n"},          // a line feed on row 23 cannot scroll
        {24, 5, 25, 5, "\x1b[25;5H"},  // from row 24 nothing but a position reaches row 25
        {22, 5, 25, 5, "\x1b[25;5H"},
        {25, 5, 24, 5, "\x1b[A"},
        {25, 5, 25, 1, "\r"},
    };
    for (const Move& move : moves) {
        Drawn d;
        d.locate(5, 1);
        console::printText(d.c, "ABCDEFGHIJKLMNOPQRST");
        d.locate(move.fromRow, move.fromColumn);
        d.showCursor(true);
        d.locate(move.toRow, move.toColumn);
        EXPECT_EQ(printable(d.last()), printable(move.bytes))
            << move.fromRow << "," << move.fromColumn << " to " << move.toRow << ","
            << move.toColumn;
        EXPECT_TRUE(d.exact());
    }
}

TEST(TerminalRenderer, BlanksToTheEndOfARowAreAnEraseOnlyWhereThatIsShorter) {
    // Row 5 holds the text; then blanks are printed over its start. Erasing the rest of the row
    // (3 bytes) is sent for 4 or more cells to blank, and only when the rest of the row is
    // blank; 3 blanks are written as they are.
    const struct {
        const char* shown;
        const char* blanked;
        const char* bytes;
    } cases[] = {
        {"XXX", "   ", "\r   "},
        {"XXXX", "    ", "\r\x1b[K"},
        {"XXXXXXXXXX", "          ", "\r\x1b[K"},
        {"XXXXXXXXY", "        ", "\r        "},
    };
    for (const auto& c : cases) {
        Drawn d;
        d.locate(5, 1);
        console::printText(d.c, c.shown);
        d.locate(5, 1);
        console::printText(d.c, c.blanked);
        EXPECT_EQ(printable(d.last()), printable(c.bytes)) << c.shown;
        EXPECT_TRUE(d.exact());
    }
}

TEST(TerminalRenderer, AfterTheLastColumnOnlyACarriageReturnOrPositionMoves) {
    // A glyph in column 80 leaves the terminal's cursor there with a wrap pending; a relative
    // move would then go differently on different terminals (the model rejects it).
    for (const int columns : {80, 100}) {
        Drawn d({}, {}, columns);
        d.locate(5, 75);
        console::printText(d.c, "ABCDEF");
        console::printText(d.c, "G");
        EXPECT_EQ(printable(d.last()), printable("\r\nG")) << columns << " columns";
        d.locate(6, 79);
        console::printText(d.c, "HI");
        // Back to column 78 of that row: from a pending wrap by carriage return and column;
        // in a wider window the cursor stands in column 81 and backspaces do.
        d.locate(6, 78);
        d.showCursor(true);
        EXPECT_EQ(printable(d.last()),
                  printable(columns == 80 ? "\r\x1b[78G\x1b[?25h" : "\b\b\b\x1b[?25h"))
            << columns << " columns";
        EXPECT_TRUE(d.exact());
    }
}

TEST(TerminalRenderer, WindowScrollIsOneLineFeedOnRow24) {
    Drawn d;
    d.locate(1, 1);
    console::printText(d.c, "TOP");
    d.locate(24, 1);
    console::printText(d.c, "X");
    console::endLine(d.c);
    EXPECT_EQ(printable(d.last()), printable("\r\n"));
    // Typing into the last column of row 24 scrolls as the character goes in.
    d.locate(24, 78);
    d.showCursor(true);
    d.type('Y');
    d.type('Z');
    d.type('W');
    EXPECT_EQ(printable(d.last()), printable("W\r\n"));
    EXPECT_EQ(d.console.row(1), "");
    EXPECT_EQ(d.console.row(22), "X");
    EXPECT_TRUE(d.exact());
}

// A changed row is compared with what the terminal shows only in the columns the console marked
// changed, once every cell the terminal shows is known; before that it is painted whole.
TEST(TerminalRenderer, OnlyTheChangedColumnsOfARowAreComparedOnceTheTerminalIsKnown) {
    Drawn d({}, {}, 80, Start::Nothing);
    console::startRun(d.c);
    d.c.screen.cells[0][5].character = 'Q';  // changed without a mark
    d.locate(1, 1);
    console::printText(d.c, "A");
    EXPECT_EQ(d.live.terminal.text(1), "A    Q");
    console::clearScreen(d.c);
    d.c.screen.cells[0][5].character = 'R';
    console::printText(d.c, "B");
    EXPECT_EQ(d.live.terminal.text(1), "B");
    d.c.screen.cells[0][2].character = 'S';
    console::printText(d.c, "C");
    console::markCells(d.c.screen, 1, 3, 3);
    console::presentChanges(d.c);
    EXPECT_EQ(d.live.terminal.text(1), "BCS");
}

TEST(TerminalRenderer, TooSmallAWindowShowsANoticeUntilItGrows) {
    Drawn d({}, {}, 79, Start::Nothing, 24);
    console::startRun(d.c);
    const std::string first = d.live.frames.at(0).bytes;
    EXPECT_EQ(first.find("\x1b[1;24r"), std::string::npos) << printable(first);
    EXPECT_NE(first.find("Please make this window at least 80 columns by 16 rows."),
              std::string::npos)
        << printable(first);
    console::clearScreen(d.c);
    console::printText(d.c, "HIDDEN");
    console::endLine(d.c);
    EXPECT_EQ(d.last(), "");
    d.c.screen.cells[0][0].character = 'Q';  // the redraw paints every cell, not only changes
    d.live.resize(d.c.screen, 24, 80);
    const std::string redraw = d.last();
    EXPECT_EQ(printable(redraw.substr(0, 21)), printable("\x1b[1;24r\x1b[0;37;40m\x1b[2J"));
    EXPECT_EQ(d.live.terminal.text(1), "QIDDEN");
    EXPECT_TRUE(d.exact());
}

// A window of 16 to 23 rows shows as many rows of the scrolling window, those around the
// cursor: the view moves only when the cursor leaves it, down by line feeds that scroll the
// terminal, up by painting the rows it then shows.
TEST(TerminalRenderer, AShortWindowShowsTheRowsAroundTheCursor) {
    Drawn d({}, {}, 80, Start::RunAndClear, 16);
    // The whole window scrolls: no margins are set.
    EXPECT_EQ(printable(d.live.frames.at(0).bytes),
              printable("\x1b[?1049h\x1b[?25l\x1b[?2004h\x1b[r"));
    for (int row = 1; row <= 16; ++row) {
        console::printText(d.c, "ROW" + std::to_string(row));
        console::endLine(d.c);
    }
    // Row 17, where the cursor went: one line feed brings it into view, and row 1 goes.
    console::printText(d.c, "ROW17");
    EXPECT_EQ(printable(d.last()), printable("\r\nROW17"));
    EXPECT_EQ(d.live.terminal.text(1), "ROW2");
    EXPECT_EQ(d.live.terminal.text(16), "ROW17");
    EXPECT_TRUE(d.exact());

    // Inside the view the cursor moves it not at all.
    d.locate(5, 1);
    console::printText(d.c, "FIVE");
    EXPECT_EQ(printable(d.last()), printable("\x1b[4HFIVE"));
    d.locate(17, 1);
    d.showCursor(true);
    EXPECT_EQ(d.live.terminal.cursor.row, 16);
    d.showCursor(false);

    // Above it, the view moves up as far as the cursor went, and its rows are painted.
    d.locate(1, 1);
    console::printText(d.c, "TOP");
    EXPECT_EQ(d.live.terminal.text(1), "TOP1");
    EXPECT_EQ(d.live.terminal.text(5), "FIVE");
    EXPECT_EQ(d.live.terminal.text(16), "ROW16");
    EXPECT_TRUE(d.exact());

    // A window as tall as the scrolling window shows it whole again.
    d.live.resize(d.c.screen, 25, 80);
    EXPECT_EQ(d.live.terminal.text(16), "ROW16");
    EXPECT_TRUE(d.exact());
}

// The lines the terminal shows, joined by blanks.
std::string shownText(const rendered_terminal::Terminal& t) {
    std::string text;
    for (int row = 1; row <= t.rows; ++row) {
        const std::string line = t.text(row);
        if (line.empty()) continue;
        if (line.size() >= static_cast<std::size_t>(t.columns)) return "line too long: " + line;
        text += (text.empty() ? "" : " ") + line;
    }
    return text;
}

TEST(TerminalRenderer, TheNoticeIsBrokenAtBlanksAndShortenedToFitTheWindow) {
    const std::string whole = "Please make this window at least 80 columns by 16 rows.";
    struct Case {
        int rows;
        int columns;
        std::string shown;
    };
    const Case cases[] = {
        {24, 79, whole},
        {15, 80, whole},
        {10, 40, whole},  // two lines
        {3, 20, whole},   // three, the longest 19 characters
        {1, 40, "Please make this window at least 80x16."},
        {2, 20, "At least 80x16, please."},
        {1, 6, "80x16"},
        {1, 3, "80"},  // nothing fits: the shortest, cut
    };
    for (const Case& c : cases) {
        // At the start of the run, and after a resize from a window large enough.
        Drawn small({}, {}, c.columns, Start::Nothing, c.rows);
        console::startRun(small.c);
        EXPECT_EQ(shownText(small.live.terminal), c.shown) << c.columns << "x" << c.rows;
        Drawn resized;
        resized.live.resize(resized.c.screen, c.rows, c.columns);
        EXPECT_EQ(shownText(resized.live.terminal), c.shown) << c.columns << "x" << c.rows;
        EXPECT_TRUE(small.live.terminal.errors.empty() && resized.live.terminal.errors.empty());
    }
}

// A finished console for the copy into the normal screen.
console::ConsoleState finishedScreen() {
    console::ConsoleState state;
    console::ScreenRow old;
    old[0].character = 'O';
    old[1].character = 'L';
    old[2].character = 'D';
    state.scrolledOff.rows[0] = old;
    state.scrolledOff.count = 1;
    state.cells[0][0].character = 'A';
    state.cells[0][1].attribute = 0x84;  // a blank in blinking red
    state.cells[0][2] = {'B', 0x84};
    state.cells[2][0].character = 'C';
    state.cursorRow = 2;
    state.cursorColumn = 5;
    state.cursorVisible = true;
    return state;
}

TEST(TerminalRenderer, FinishCopiesHistoryAndScreenIntoTheNormalScreen) {
    platform::RendererState renderer;
    std::string out;
    platform::renderFinish(renderer, finishedScreen(), out);
    // One erase below in the copy's background; the scrolled-off row, rows 1 to 3 (the last in
    // use, below the cursor), trailing blanks dropped, the rendition going on from row to row;
    // then, the cursor standing in column 5 of row 2, the line below that row, the cursor
    // shown.
    EXPECT_EQ(printable(out), printable("\x1b[?2004l\x1b[r\x1b[?1049l\x1b[0m\r\x1b[0;37;40m\x1b[J"
                                        "OLD\r\n"
                                        "A \x1b[5;31mB\r\n"
                                        "\r\n"
                                        "\x1b[25;37mC\x1b[0m"
                                        "\r\x1b[A\r\n\x1b[?25h"));

    // Drawn in place: the screen stays, the cursor goes to its cell and on to the next line.
    platform::RendererState inPlace;
    inPlace.traits.alternateScreen = false;
    out.clear();
    platform::renderFinish(inPlace, finishedScreen(), out);
    EXPECT_EQ(printable(out), printable("\x1b[?2004l\x1b[r\x1b[0m\x1b[2;5H\r\n\x1b[?25h"));
}

TEST(TerminalRenderer, FinishDownToTheCursorRowThenEraseForTheShell) {
    // A row full to column 80 leaves a wrap pending, which the carriage return ends. The
    // cursor's row is the last and empty: the rest is erased in the default rendition.
    console::ConsoleState state;
    for (console::ScreenCell& cell : state.cells[0])
        cell.character = 'F';
    state.cursorRow = 3;
    state.cursorColumn = 1;
    platform::RendererState renderer;
    std::string out;
    platform::renderFinish(renderer, state, out);
    EXPECT_EQ(printable(out), printable("\x1b[?2004l\x1b[r\x1b[?1049l\x1b[0m\r\x1b[0;37;40m\x1b[J" +
                                        std::string(80, 'F') + "\r\n\r\n\x1b[0m\r\x1b[J"));
}

// Bracketed paste is on exactly while the run holds the terminal: from the start to a
// suspension, again on the return, and off at the end; where the keys are not the terminal's
// bytes it is never asked for.
TEST(TerminalRenderer, BracketedPasteIsOnWhileTheRunHoldsTheTerminal) {
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "asked for" : "not asked for");
        platform::RendererState renderer;
        renderer.traits.bracketedPaste = asked;
        rendered_terminal::Terminal t;
        std::string out;
        platform::renderStart(renderer, out);
        t.feed(out);
        EXPECT_EQ(t.bracketedPaste, asked);
        out.clear();
        platform::renderSuspend(renderer, out);
        t.feed(out);
        EXPECT_FALSE(t.bracketedPaste);
        EXPECT_EQ(out.find("2004") != std::string::npos, asked);
        out.clear();
        platform::renderStart(renderer, out);
        t.feed(out);
        EXPECT_EQ(t.bracketedPaste, asked);
        out.clear();
        platform::renderFinish(renderer, finishedScreen(), out);
        t.feed(out);
        EXPECT_FALSE(t.bracketedPaste);
        EXPECT_EQ(out.find("2004") != std::string::npos, asked);
        EXPECT_TRUE(t.errors.empty()) << t.errors.front();
    }
}

}  // namespace
