// The renderer's output, replayed in a terminal model, must show exactly the console's cells and
// cursor after every write: for whole runs of the program and for random console operations.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "assessment/run_flow.hpp"
#include "console/line_input.hpp"
#include "console/screen.hpp"
#include "rendered_terminal.hpp"
#include "test_console.hpp"

namespace {

using rendered_terminal::LiveTerminal;
using testing_console::TestConsole;

// The model itself: it must reject what the renderer may not send, or the replays prove
// nothing.
TEST(TerminalModel, RejectsSequencesOutsideTheRenderersList) {
    const char* rejected[] = {
        "\x1b[3J",       // erase scrollback
        "\x1b[1m",       // bold
        "\x1b[38;5;1m",  // 256 colours
        "\x1b[5;1r",     // another scrolling region
        "\x1b[?7l",      // autowrap off
        ("\x1b"
         "7"),       // save cursor (split so that the 7 is not read as part of the escape)
        "\x0e",      // shift out
        "\xff",      // no UTF-8
        "\xe2\x98",  // a UTF-8 character cut short by what follows
        "\x1b[1;24r\x1b[30B",  // a move stopped at the bottom margin
        "\x1b[1;24r\x1b[24H\x1b[B",
        "\x1b[H\b",       // BS in column 1
        "\x1b[1;80HX\b",  // relative moves and erases while a wrap is pending
        "\x1b[1;80HX\x1b[K",
        "\x1b[1;80HX\n",
        "\x1b[1;80HX\x1b[2JY",   // after an erase the wrap is uncertain until a position
        "\x1b[1;24r\x1b[25H\n",  // a line feed on the last row, outside the region
        "\x1b[31m\x1b[31m",      // a rendition that changes nothing
        "\x1b[5;5m",
    };
    for (const char* bytes : rejected) {
        rendered_terminal::Terminal t;
        t.feed(bytes);
        t.feed("\x1b[H");  // what follows a cut UTF-8 character
        EXPECT_FALSE(t.errors.empty()) << rendered_terminal::printable(bytes);
    }
    rendered_terminal::Terminal noColour;
    noColour.colourAllowed = false;
    noColour.feed("\x1b[0;33m");
    EXPECT_FALSE(noColour.errors.empty());
}

TEST(TerminalModel, FollowsTheSequencesItKnows) {
    rendered_terminal::Terminal t;
    t.feed("$ ok\r\n");
    t.feed("\x1b[?1049h\x1b[?25l\x1b[1;24r\x1b[0;37;44m\x1b[2J");
    EXPECT_TRUE(t.inAlternate);
    EXPECT_FALSE(t.cursorVisible);
    EXPECT_EQ(t.at(25, 80).background, 4);
    t.feed("\x1b[25HBOTTOM\x1b[24;78HXYZ");  // Z in column 80 leaves a wrap pending
    EXPECT_TRUE(t.cursor.pendingWrap);
    t.feed("W");  // wraps, and on row 24 scrolls rows 1-24 only
    EXPECT_EQ(t.text(23), std::string(77, ' ') + "XYZ");
    EXPECT_EQ(t.text(24), "W");
    EXPECT_EQ(t.text(25), "BOTTOM");
    t.feed("\x1b[5;93m\xe2\x98\xbb\x1b[2D\x1b[2C\x1b[A\x1b[7G\x1b[K");
    EXPECT_EQ(t.at(24, 2).codePoint, U'\u263B');
    EXPECT_EQ(t.at(24, 2).foreground, 11);
    EXPECT_TRUE(t.at(24, 2).blink);
    EXPECT_EQ(t.cursor.row, 23);
    EXPECT_EQ(t.cursor.column, 7);
    t.feed("\x1b[r\x1b[?1049l");
    EXPECT_FALSE(t.inAlternate);
    EXPECT_EQ(t.text(1), "$ ok");
    EXPECT_EQ(t.cursor.row, 2);
    EXPECT_TRUE(t.errors.empty()) << t.errors.front();
}

// The standard session: about 60 keys, both conditional questions asked, class HIGH.
constexpr std::string_view standardSession =
    "\r"
    "JOHN DOWN\x7f"
    "E\r"
    "M\r"
    "45\r"
    "1/2/81\x7f"
    "0\r"
    "DR X\r"
    "YES\rNO\rY\rNO\rN\rYES\rYES\rNO\rNO\r";

struct ProgramRun {
    TestConsole console;
    LiveTerminal live;
    console::RunEnd end = console::RunEnd::Normal;

    explicit ProgramRun(std::string_view typed, int rows = 25, int columns = 80,
                        platform::TerminalTraits traits = {})
        : console(typed), live(rows, columns, traits) {
        console.display.onPresent = [this](const console::ConsoleState& s) { live.present(s); };
    }
    void run() { end = assessment::runAssessment(console.console); }
};

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (std::size_t i = 0; i < lines.size() && i < 5; ++i)
        s += lines[i] + "\n";
    return s;
}

// The figures of the standard session: bytes up to the end of the report (the final copy not
// counted), bytes of the report screen from its clear on, and the writes that carried bytes.
TEST(TerminalReplay, StandardSessionFigures) {
    ProgramRun r(standardSession);
    r.run();
    ASSERT_EQ(r.end, console::RunEnd::Normal);
    ASSERT_TRUE(r.live.differences.empty()) << joined(r.live.differences);

    std::size_t total = 0;
    std::size_t reportBytes = 0;
    int writes = 0;
    int echoes = 0;
    int erasures = 0;
    const rendered_terminal::Frame* previous = nullptr;
    for (const auto& frame : r.live.frames) {
        total += frame.bytes.size();
        if (frame.cleared) reportBytes = 0;
        reportBytes += frame.bytes.size();
        if (!frame.bytes.empty()) ++writes;
        // A key that moved the shown cursor one cell along the row: an echo or a Backspace.
        if (previous != nullptr && previous->cursorVisible && frame.cursorVisible &&
            frame.cursorRow == previous->cursorRow) {
            if (frame.cursorColumn == previous->cursorColumn + 1) {
                ++echoes;
                EXPECT_EQ(frame.bytes.size(), 1u) << rendered_terminal::printable(frame.bytes);
            } else if (frame.cursorColumn == previous->cursorColumn - 1) {
                ++erasures;
                EXPECT_EQ(frame.bytes, "\b \b");
            }
        }
        previous = &frame;
    }
    EXPECT_EQ(echoes, 43);  // every printable key typed
    EXPECT_EQ(erasures, 2);
    std::printf(
        "standard session: %zu bytes up to the end of the report, %zu for the report "
        "screen, %d writes\n",
        total, reportBytes, writes);
    EXPECT_LE(total, 1650u);
    if (std::getenv("MIAID_DUMP_FRAMES") != nullptr) {
        for (const auto& frame : r.live.frames)
            std::printf("%3zu %s\n", frame.bytes.size(),
                        rendered_terminal::printable(frame.bytes).c_str());
    }
}

// The PC's own colours cost little: a whole run, the final copy included, takes at most 1.3
// times the bytes with direct colour that it takes with the terminal's sixteen.
TEST(TerminalReplay, DirectColourCostsAtMostAThirdMoreBytes) {
    const auto wholeRun = [](platform::Colours colours) {
        ProgramRun r(standardSession, 25, 80, {.colours = colours});
        r.run();
        r.live.finish(r.console.console.screen);
        EXPECT_TRUE(r.live.differences.empty()) << joined(r.live.differences);
        return r.live.bytesWritten();
    };
    const std::size_t sixteen = wholeRun(platform::Colours::Sixteen);
    const std::size_t palette = wholeRun(platform::Colours::Palette256);
    const std::size_t direct = wholeRun(platform::Colours::Direct);
    std::printf("whole standard session: %zu bytes in sixteen colours, %zu in 256, %zu direct\n",
                sixteen, palette, direct);
    EXPECT_LE(direct * 10, sixteen * 13);
    EXPECT_LE(palette, direct);
}

struct EndOfRun {
    const char* name;
    std::string typed;
    int rows;
    platform::TerminalTraits traits;
    console::RunEnd end = console::RunEnd::Normal;
};

void PrintTo(const EndOfRun& run, std::ostream* os) {
    *os << run.name;
}

class WholeRuns : public ::testing::TestWithParam<EndOfRun> {};

TEST_P(WholeRuns, EveryWriteAndTheFinalCopyShowTheConsole) {
    const EndOfRun& param = GetParam();
    ProgramRun r(param.typed, param.rows, 80, param.traits);
    // What the user had on the terminal before the run.
    const std::vector<std::string> shellLines{"$ ls", "notes.txt", "$ miaid"};
    r.live.terminal.feed("$ ls\r\nnotes.txt\r\n$ miaid\r\n");
    r.run();
    EXPECT_EQ(r.end, param.end);
    ASSERT_TRUE(r.live.differences.empty()) << joined(r.live.differences);
    // Drawn in place, a window shorter than the console shows only part of it: the copy takes
    // its place, below the lines that scrolled off meanwhile.
    const bool copied = param.traits.alternateScreen || param.rows < 24;
    const std::size_t firstLine =
        param.traits.alternateScreen ? 3 : r.live.terminal.scrollback.size();
    r.live.finish(r.console.console.screen);
    const console::ConsoleState& state = r.console.console.screen;
    if (copied) {
        EXPECT_EQ(rendered_terminal::finalCopyDifference(
                      r.live.terminal, state, firstLine,
                      param.traits.alternateScreen ? shellLines : std::vector<std::string>{},
                      param.traits.colours),
                  "")
            << rendered_terminal::printable(r.live.frames.back().bytes);
    } else {
        // Drawn in place: the screen stays, the cursor is shown at the console's cell.
        EXPECT_EQ(rendered_terminal::screenDifference(r.live.terminal, state, param.traits.colours),
                  "");
        EXPECT_TRUE(r.live.terminal.cursorVisible);
    }
}

const std::string answers = std::string(standardSession);

INSTANTIATE_TEST_SUITE_P(
    TerminalReplay, WholeRuns,
    ::testing::Values(
        EndOfRun{"StandardSession", answers, 25, {}},
        EndOfRun{"StandardSessionIn80x24", answers, 24, {}},
        // Windows shorter than the console show the rows around the cursor.
        EndOfRun{"StandardSessionIn80x23", answers, 23, {}},
        EndOfRun{"StandardSessionIn80x16", answers, 16, {}},
        EndOfRun{"LongAnswersScrollIn80x16",
                 "\r" + std::string(200, 'N') + "\r" + std::string(150, 'S') + "\r45\r" +
                     std::string(120, 'D') + "\rX\rYES\rNO\rY\rNO\rN\rYES\rYES\rNO\rNO\r",
                 16,
                 {}},
        EndOfRun{"StandardSessionIn80x20DrawnInPlace", answers, 20, {.alternateScreen = false}},
        EndOfRun{"StandardSessionWithoutColour", answers, 25, {.colours = platform::Colours::None}},
        EndOfRun{
            "StandardSessionIn256Colours", answers, 25, {.colours = platform::Colours::Palette256}},
        EndOfRun{
            "StandardSessionInDirectColour", answers, 25, {.colours = platform::Colours::Direct}},
        EndOfRun{"StandardSessionDrawnInPlace", answers, 25, {.alternateScreen = false}},
        EndOfRun{"BreakAtTheWarningScreen", "\x1c", 25, {}, console::RunEnd::Break},
        EndOfRun{"BreakBeforeTheReport", answers + "\x1c", 25, {}, console::RunEnd::Break},
        EndOfRun{"OverflowAtTheAge", "\rJ\rM\r1E39\r", 25, {}, console::RunEnd::RunTimeError},
        // The name fills its row to column 80 exactly, then the break.
        EndOfRun{"RowFilledToTheLastColumn",
                 "\r" + std::string(49, 'A') + "\x1c",
                 25,
                 {},
                 console::RunEnd::Break},
        // Wrapping past column 80, erasing back across the edge, Esc, arrows, Ctrl+C, Tab,
        // UTF-8 bytes and a function key.
        EndOfRun{"EditingAcrossTheEdge",
                 "\r" + std::string(60, 'W') + "\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f" +
                     "\x1b[D\x1b[C\x03\t\xc3\xa9\x1bOPX\x1b\rF\r40\r\r\r" + "Y\r",
                 25,
                 {},
                 console::RunEnd::Break},  // the input ends during the findings
        // More than a screenful of answers: the window scrolls while the findings are asked.
        EndOfRun{"LongAnswersScroll",
                 "\r" + std::string(200, 'N') + "\r" + std::string(150, 'S') + "\r45\r" +
                     std::string(120, 'D') + "\rX\rYES\rNO\rY\rNO\rN\rYES\rYES\rNO\rNO\r",
                 25,
                 {}},
        // More keys than the key queue holds: the name's line takes 255 of them.
        EndOfRun{"MoreKeysThanTheQueueHolds",
                 "\r" + std::string(1500, 'N') + "\rM\r45\rD\rX\r" + std::string(9, 'N') +
                     "\rNO\rNO\rNO\rNO\rNO\rNO\rNO\rNO\r",
                 25,
                 {}}),
    [](const ::testing::TestParamInfo<EndOfRun>& run) { return std::string(run.param.name); });

// Random console operations, with every kind of text byte, backgrounds, line editing, resizes
// and suspensions, replayed after every write.
struct RandomOperations {
    std::mt19937 random;
    TestConsole console;
    LiveTerminal live;

    RandomOperations(unsigned seed, int rows, int columns, platform::TerminalTraits traits)
        : random(seed), live(rows, columns, traits) {
        console.display.onPresent = [this](const console::ConsoleState& s) { live.present(s); };
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    std::string randomText() {
        static constexpr std::string_view controls = "\a\t\n\v\f\r\x1c\x1d\x1e\x1f";
        std::string text;
        const int length = pick(0, 3) == 0 ? pick(60, 170) : pick(0, 12);
        for (int i = 0; i < length; ++i) {
            const int kind = pick(0, 19);
            if (kind == 0) {
                text += controls[static_cast<std::size_t>(pick(0, 9))];
            } else if (kind == 1) {
                text += static_cast<char>(pick(0, 255));
            } else if (kind < 6) {
                text += ' ';
            } else {
                text += static_cast<char>(pick('A', 'Z'));
            }
        }
        return text;
    }

    void editKeys() {
        console::ConsoleState& state = console.console.screen;
        state.cursorVisible = true;
        console::markCursorChanged(state);
        console::presentChanges(console.console);
        const int keys = pick(1, 40);
        for (int i = 0; i < keys; ++i) {
            const int kind = pick(0, 9);
            console::PcKey key{static_cast<std::uint8_t>(pick(32, 126)), 0};
            if (kind == 0) key = {8, 0};
            if (kind == 1) key = {0, console::leftArrowCode};
            if (kind == 2 && pick(0, 3) == 0) key = {27, 0};
            console::editLine(state, console.console.inputLine, key);
            console::presentChanges(console.console);
        }
        state.cursorVisible = false;
        console::markCursorChanged(state);
        if (pick(0, 1) == 0) console::advanceLine(state);
        console::presentChanges(console.console);
        console.console.inputLine = console::InputLine{};
    }

    void step() {
        console::Console& c = console.console;
        switch (pick(0, 15)) {
            case 0:
                if (pick(0, 3) == 0) console::clearScreen(c);
                break;
            case 1:
                console::locateCursor(c, static_cast<std::int16_t>(pick(1, 25)),
                                      static_cast<std::int16_t>(pick(1, 80)), 0);
                break;
            case 2:
                console::setForeground(c, static_cast<std::int16_t>(pick(0, 31)), 0);
                break;
            case 3:
                // The program never changes the background; the console and renderer allow it.
                c.screen.attribute = static_cast<std::uint8_t>(pick(0, 255));
                break;
            case 4:
                console::printNumber(c, static_cast<float>(pick(-100000, 100000)) / 64.0f, 0);
                break;
            case 5:
                console::tabToColumn(c, static_cast<std::int16_t>(pick(-3, 300)));
                break;
            case 6:
                console::endLine(c);
                break;
            case 7:
                console::writeText(c, randomText());
                break;
            case 8:
                editKeys();
                break;
            case 9:
                if (pick(0, 9) == 0) {
                    constexpr int sizes[][2] = {{25, 80}, {24, 80}, {24, 79}, {23, 80}, {30, 100},
                                                {25, 81}, {20, 60}, {16, 80}, {15, 80}, {18, 90}};
                    const auto& size = sizes[pick(0, 9)];
                    live.resize(c.screen, size[0], size[1]);
                }
                break;
            case 10:
                if (pick(0, 9) == 0) live.suspendAndResume(c.screen);
                break;
            default:
                console::printText(c, randomText());
                break;
        }
    }
};

void runRandomOperations(unsigned seeds, int rows, int columns, platform::TerminalTraits traits) {
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        RandomOperations ops(seed, rows, columns, traits);
        const std::vector<std::string> shellLines{"$ miaid"};
        ops.live.terminal.feed("$ miaid\r\n");
        console::clearScreen(ops.console.console);
        for (int i = 0; i < 300 && ops.live.differences.empty(); ++i)
            ops.step();
        // The end of the run, as the run frame leaves it, in a window large enough.
        console::ConsoleState& state = ops.console.console.screen;
        state.cursorVisible = true;
        console::markCursorChanged(state);
        console::presentChanges(ops.console.console);
        if (!platform::windowLargeEnough(ops.live.renderer)) ops.live.resize(state, rows, columns);
        ops.live.finish(state);
        if (traits.alternateScreen) {
            ASSERT_EQ(rendered_terminal::finalCopyDifference(ops.live.terminal, state, 1,
                                                             shellLines, traits.colours),
                      "")
                << "seed " << seed << ": "
                << rendered_terminal::printable(ops.live.frames.back().bytes);
        }
        ASSERT_TRUE(ops.live.differences.empty())
            << "seed " << seed << ": " << joined(ops.live.differences);
    }
}

TEST(TerminalReplay, RandomOperationsInColour) {
    runRandomOperations(40, 25, 80, {});
    runRandomOperations(10, 25, 80, {.colours = platform::Colours::Palette256});
    runRandomOperations(10, 25, 80, {.colours = platform::Colours::Direct});
}

TEST(TerminalReplay, RandomOperationsWithoutColourOrAlternateScreen) {
    runRandomOperations(25, 25, 80, {.alternateScreen = false, .colours = platform::Colours::None});
}

TEST(TerminalReplay, RandomOperationsOnOtherWindowSizes) {
    runRandomOperations(15, 24, 80, {});
    runRandomOperations(15, 30, 100, {});
    runRandomOperations(15, 16, 80, {});
    runRandomOperations(10, 20, 80, {.alternateScreen = false});
}

}  // namespace
