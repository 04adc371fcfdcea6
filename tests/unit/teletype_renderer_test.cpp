// The line printer: the bytes it prints for each kind of console operation and move, and whole
// runs read back from the paper, which must show every screen of the run in order, each prompt
// and its echo while the line input waits, with plain CR LF line ends and no escape sequence.
#include "platform/terminal/teletype_renderer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "assessment/run_flow.hpp"
#include "console/line_input.hpp"
#include "console/run_frame.hpp"
#include "console/screen.hpp"
#include "rendered_terminal.hpp"
#include "test_console.hpp"

namespace {

using rendered_terminal::printable;
using testing_console::TestConsole;

// A console printed on the teletype: each present's bytes, and the screen text of every
// present, so that a run's screens can be compared with the paper.
struct Printed {
    TestConsole console;
    platform::TeletypeState teletype;
    std::vector<std::string> writes;
    // Each screen that a clear wiped out, as it stood at the present before.
    std::vector<std::string> wipedScreens;
    std::string screenBefore;
    // At each present that waits for a key: the console's row left of the cursor, and the
    // cursor's column, against the paper's last line and its head column.
    std::vector<std::string> waitProblems;
    console::Console& c = console.console;

    explicit Printed(std::string_view typed = {}) : console(typed) {
        console.display.onPresent = [this](const console::ConsoleState& s) { present(s); };
    }
    Printed(const Printed&) = delete;
    Printed& operator=(const Printed&) = delete;

    void present(const console::ConsoleState& s);
    std::string paper() const {
        std::string all;
        for (const std::string& w : writes)
            all += w;
        return all;
    }
    // The bytes from write `first` on.
    std::string since(std::size_t first) const {
        std::string all;
        for (std::size_t i = first; i < writes.size(); ++i)
            all += writes[i];
        return all;
    }
    std::string finish() {
        std::string out;
        platform::finishTeletype(teletype, c.screen, out);
        writes.push_back(out);
        return out;
    }
    // A run started on a cleared screen, the head at column 1 of the line after the empty one.
    void startAndClear() {
        console::startRun(c);
        console::clearScreen(c);
    }
};

// The lines a terminal with no right margin shows for the bytes, trailing blanks dropped: CR
// goes to column 1, LF to the next line, BS one column left, BEL shows nothing; every other
// byte is a character (the runs here are ASCII).
struct Paper {
    std::vector<std::string> lines{""};
    std::size_t column = 0;
};

Paper readPaper(std::string_view bytes) {
    Paper p;
    for (const char c : bytes) {
        if (c == '\r') {
            p.column = 0;
        } else if (c == '\n') {
            p.lines.emplace_back();
        } else if (c == '\b') {
            if (p.column > 0) --p.column;
        } else if (c != '\a') {
            std::string& line = p.lines.back();
            if (line.size() <= p.column) line.resize(p.column + 1, ' ');
            line[p.column++] = c;
        }
    }
    for (std::string& line : p.lines)
        line.erase(line.find_last_not_of(' ') + 1);
    return p;
}

void Printed::present(const console::ConsoleState& s) {
    if (s.changes.cleared) wipedScreens.push_back(screenBefore);
    std::string out;
    platform::renderTeletype(teletype, s, out);
    writes.push_back(out);
    screenBefore.clear();
    platform::appendScreenText(s, screenBefore);

    if (!s.cursorVisible) return;
    const Paper p = readPaper(paper());
    std::string row;
    for (int column = 1; column < s.cursorColumn; ++column)
        row += static_cast<char>(
            s.cells[static_cast<std::size_t>(s.cursorRow - 1)][static_cast<std::size_t>(column - 1)]
                .character);
    row.erase(row.find_last_not_of(' ') + 1);
    if (p.lines.back() != row || p.column + 1 != static_cast<std::size_t>(s.cursorColumn)) {
        waitProblems.push_back("waiting at row " + std::to_string(s.cursorRow) + " column " +
                               std::to_string(s.cursorColumn) + " over \"" + row +
                               "\", the paper shows \"" + p.lines.back() + "\" at column " +
                               std::to_string(p.column + 1));
    }
}

// What a terminal must be sent: no ESC, every LF right after a CR, no control byte but CR, LF,
// BS and BEL.
::testing::AssertionResult plainTeletype(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool allowed = b >= 0x20 || b == '\r' || b == '\b' || b == '\a' ||
                             (b == '\n' && i > 0 && bytes[i - 1] == '\r');
        if (!allowed || b == 0x7F) {
            return ::testing::AssertionFailure()
                   << "byte " << static_cast<int>(b) << " at " << i << " in "
                   << printable(bytes.substr(i > 40 ? i - 40 : 0, 80));
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', from)) {
        lines.push_back(text.substr(from, lf - from));
        from = lf + 1;
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string spaces(int count) {
    return std::string(static_cast<std::size_t>(count), ' ');
}

std::string lineEnds(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "\r\n";
    return out;
}

// The 26 letters with a line end between them: written at row 24, the window scrolls 25 times
// and the first letters leave it within one write.
std::string lettersByRow(std::string_view lineEnd) {
    std::string out = "A";
    for (char letter = 'B'; letter <= 'Z'; ++letter)
        out += std::string(lineEnd) + letter;
    return out;
}

TEST(Teletype, BytesForEachKindOfMove) {
    using console::Console;
    const struct {
        const char* what;
        std::function<void(Console&)> operations;
        std::string printed;
    } cases[] = {
        {"text where the console places it: rows passed as line ends, columns as blanks",
         [](Console& c) {
             console::locateCursor(c, 4, 31, 0);
             console::printText(c, "AB");
         },
         lineEnds(3) + spaces(30) + "AB"},
        {"a line end",
         [](Console& c) {
             console::printText(c, "AB");
             console::endLine(c);
             console::printText(c, "C");
         },
         "AB\r\nC"},
        {"several line ends, printed when the next text comes",
         [](Console& c) {
             console::printText(c, "AB");
             for (int i = 0; i < 3; ++i)
                 console::endLine(c);
             console::printText(c, "C");
         },
         "AB" + lineEnds(3) + "C"},
        {"a move right on the same row: blanks",
         [](Console& c) {
             console::printText(c, "AB");
             console::tabToColumn(c, 10);
             console::printText(c, "C");
         },
         "AB" + spaces(7) + "C"},
        {"blanks written on blank paper print nothing",
         [](Console& c) {
             console::tabToColumn(c, 20);
             console::writeText(c, "   ");
         },
         ""},
        {"a move left starts a new line",
         [](Console& c) {
             console::printText(c, "ABC");
             console::locateCursor(c, 1, 2, 0);
             console::printText(c, "Z");
         },
         "ABC\r\n Z"},
        {"a move up starts a new line",
         [](Console& c) {
             console::locateCursor(c, 3, 1, 0);
             console::printText(c, "X");
             console::locateCursor(c, 2, 4, 0);
             console::printText(c, "Y");
         },
         lineEnds(2) + "X\r\n   Y"},
        {"a character overwritten on the head's row starts a new line too",
         [](Console& c) {
             console::printText(c, "ABC");
             console::locateCursor(c, 1, 1, 0);
             console::printText(c, "X");
         },
         "ABC\r\nX"},
        {"a clear after text: a new line, then one empty line",
         [](Console& c) {
             console::printText(c, "AB");
             console::clearScreen(c);
             console::printText(c, "C");
         },
         "AB\r\n\r\nC"},
        {"a clear in column 1 of an empty line: the empty line",
         [](Console& c) {
             console::clearScreen(c);
             console::printText(c, "C");
         },
         "\r\nC"},
        {"a character in column 80 ends the line, as the console wraps",
         [](Console& c) {
             console::locateCursor(c, 1, 79, 0);
             console::writeText(c, "XYZ");
         },
         spaces(78) + "XY\r\nZ"},
        {"the line end that scrolls the window",
         [](Console& c) {
             console::locateCursor(c, 24, 1, 0);
             console::printText(c, "A");
             console::endLine(c);
             console::printText(c, "B");
             console::endLine(c);
             console::endLine(c);
             console::printText(c, "C");
         },
         lineEnds(23) + "A\r\nB\r\n\r\nC"},
        {"rows that scroll off the top within one write are printed all the same",
         [](Console& c) {
             console::locateCursor(c, 24, 1, 0);
             console::writeText(c, lettersByRow("\r"));
         },
         lineEnds(23) + lettersByRow("\r\n")},
        {"the bell, at most three times a write",
         [](Console& c) {
             console::writeText(c, "\a");
             console::writeText(c, "A\a\a\a\a\a");
         },
         "\aA\a\a\a"},
        {"no colour and no blink",
         [](Console& c) {
             console::setForeground(c, console::PcColour::blinkingRed, 0);
             console::printText(c, "HIGH");
         },
         "HIGH"},
        {"code page 437 glyphs in UTF-8",
         [](Console& c) { console::writeText(c, "\x01\xc9\xcd\xbb\x1b"); }, "☺╔═╗←"},
        {"the report line of a run-time error",
         [](Console& c) {
             console::printText(c, "AGE:");
             testing_console::runEndOf([&] { console::runTimeError(c, 6, 123); });
         },
         "AGE:\r\nError 6  at pgm-ctr: 123"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        Printed p;
        p.startAndClear();
        ASSERT_EQ(printable(p.paper()), "^M^J");
        const std::size_t mark = p.writes.size();
        test.operations(p.c);
        EXPECT_EQ(printable(p.since(mark)), printable(test.printed));
    }
}

// The writes of a line input, one per key that printed something.
std::vector<std::string> typedWrites(std::string_view prompt, std::string_view keys) {
    Printed p(keys);
    p.startAndClear();
    const std::size_t mark = p.writes.size();
    testing_console::runEndOf([&] { console::inputText(p.c, prompt, true); });
    std::vector<std::string> out;
    for (std::size_t i = mark; i < p.writes.size(); ++i) {
        if (!p.writes[i].empty()) out.push_back(printable(p.writes[i]));
    }
    return out;
}

TEST(Teletype, TypingIsEchoedAndErasedAsTheConsoleWritesIt) {
    const std::string wide(77, 'Q');  // with "? " the cursor waits in column 80
    const std::string wideLine = printable(wide + "? ");
    const struct {
        const char* what;
        std::string prompt;
        std::string keys;
        std::vector<std::string> writes;
    } cases[] = {
        {"the prompt with its blank, then each key",
         "NAME",
         "JOX\x7f"
         "E\r",
         {"NAME? ", "J", "O", "X", "^H ^H", "E"}},
        {"a Left arrow erases as Backspace does",
         "NAME",
         "JO\x1b[D\x1b[DK\r",
         {"NAME? ", "J", "O", "^H ^H", "^H ^H", "K"}},
        {"Esc erases the answer right to left",
         "NAME",
         "JOE\x1b"
         "A\r",
         {"NAME? ", "J", "O", "E", "^H ^H^H ^H^H ^H", "A"}},
        {"an answer that wraps goes on on the next line", wide, "AB\r", {wideLine, "A^M^J", "B"}},
        {"an erasure back across the line's start prints the prompt and answer again",
         wide,
         "AB\x7f\x7f"
         "C\r",
         {wideLine, "A^M^J", "B", "^H ^H", wideLine, "C^M^J"}},
        {"Esc over a wrapped answer blanks the head's line, then prints the prompt again",
         wide,
         "ABC\x1bZ\r",
         {wideLine, "A^M^J", "B", "C", "^H ^H^H ^H" + wideLine, "Z^M^J"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(typedWrites(test.prompt, test.keys), test.writes);
    }
}

// The letters a-z over and over: rows of an answer that differ from one another.
std::string letters(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += static_cast<char>('a' + i % 26);
    return out;
}

// An answer that wraps, erased back over its first rows: each time the erasure leaves the
// head's line, the answer is printed again from its prompt, so that the last lines of the paper
// are always the answer as it stands, and a reader never takes erased text for the answer.
TEST(Teletype, AnErasureAcrossTheLineStartPrintsTheAnswerAgain) {
    const std::string typed = letters(255);
    const std::string prompt = "NAME? ";
    // The rows the 255 characters fill after the prompt: 74, 80, 80 and 21 characters.
    const std::string row1 = prompt + typed.substr(0, 74);
    const std::string row2 = typed.substr(74, 80);
    const std::string row3 = typed.substr(154, 80);
    const struct {
        const char* what;
        int startRow;
        std::string keys;
        std::vector<std::string> lastLines;  // the paper's last lines while the input waits
    } cases[] = {
        {"255 characters erased one by one and OK typed: every shorter version, then the answer",
         1,
         typed + std::string(255, '\x7f') + "OK",
         {row1, row2, row3, row1, row2, row1, prompt + "OK"}},
        {"erased back into the first row: the first row again, shortened",
         1,
         typed + std::string(255 - 70, '\x7f'),
         {row1, row2, row3, row1, row2, row1, row1.substr(0, 76)}},
        {"Esc over three rows: the prompt again, on the head's line that it blanked",
         1,
         typed.substr(0, 200) + "\x1bZ",
         {row1, row2, prompt + "Z"}},
        {"an answer that scrolled the window, erased back into the row it began on",
         24,
         typed.substr(0, 100) + std::string(30, '\x7f') + "X",
         {row1, row1.substr(0, 76) + "X"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        Printed p(test.keys + "\r");
        p.startAndClear();
        console::locateCursor(p.c, static_cast<std::int16_t>(test.startRow), 1, 0);
        std::vector<std::string> waiting;
        p.console.display.onPresent = [&](const console::ConsoleState& s) {
            p.present(s);
            if (s.cursorVisible) waiting = readPaper(p.paper()).lines;
        };
        testing_console::runEndOf([&] { console::inputText(p.c, "NAME", true); });
        EXPECT_TRUE(plainTeletype(p.paper()));
        const auto kept =
            static_cast<std::ptrdiff_t>(std::min(waiting.size(), test.lastLines.size()));
        EXPECT_EQ(std::vector<std::string>(waiting.end() - kept, waiting.end()), test.lastLines);
        for (const std::string& problem : p.waitProblems)
            ADD_FAILURE() << problem;
    }
}

TEST(Teletype, TheRunEndsOnALineOfItsOwn) {
    const struct {
        const char* what;
        std::function<void(console::Console&)> operations;
        std::string finish;
    } cases[] = {
        {"the head within a line", [](console::Console& c) { console::printText(c, "AB"); },
         "\r\n"},
        {"the console's line end still to be printed",
         [](console::Console& c) {
             console::printText(c, "AB");
             console::endLine(c);
         },
         "\r\n"},
        {"the head in column 1 after a character in column 80",
         [](console::Console& c) {
             console::locateCursor(c, 1, 80, 0);
             console::printText(c, "Z");
         },
         ""},
        {"nothing printed since the clear", [](console::Console&) {}, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        Printed p;
        p.startAndClear();
        test.operations(p.c);
        EXPECT_EQ(printable(p.finish()), printable(test.finish));
    }
}

// The paper a whole run should leave: an empty line before each screen, the screen's rows down
// to its last one in use (for the last, the rows that scrolled off first), and the shell's line.
std::vector<std::string> screensInOrder(const Printed& p) {
    std::vector<std::string> screens = p.wipedScreens;
    screens.push_back(p.screenBefore);
    std::vector<std::string> lines;
    for (const std::string& screen : screens) {
        const std::vector<std::string> rows = textLines(screen);
        if (rows.empty()) continue;
        lines.emplace_back();
        lines.insert(lines.end(), rows.begin(), rows.end());
    }
    lines.emplace_back();
    return lines;
}

std::string answers(std::string_view a, int count) {
    std::string keys;
    for (int i = 0; i < count; ++i) {
        keys += a;
        keys += '\r';
    }
    return keys;
}

TEST(Teletype, AWholeRunLeavesEveryScreenOnPaperInOrder) {
    const std::string details =
        "\rJOHN DOWNX\x7f"
        "E\rM\r45\r1/2/81\rDR X\r";
    const std::string findings = "YES\rNO\rY\rNO\rN\rYES\rYES\rNO\rNO\r";
    const std::string longAnswer = "Y" + std::string(254, 'A');
    const struct {
        const char* what;
        std::string keys;
        console::RunEnd end;
    } cases[] = {
        {"a standard run", details + findings, console::RunEnd::Normal},
        {"answers corrected with Esc and Left arrows",
         "ok\x1b\r"
         "JO\x1b[DHN\x1bJOHN\rF\x7fM\r45\r1/2/81\rDR X\r" +
             findings,
         console::RunEnd::Normal},
        {"no sex word: the report does not scroll", "\rJOHN\rX\r45\r1/2/81\rDR X\r" + findings,
         console::RunEnd::Normal},
        {"a name of 31 characters moves the label down a row",
         "\r" + std::string(31, 'N') + "\rM\r45\r1/2/81\rDR X\r" + findings,
         console::RunEnd::Normal},
        {"answers that wrap over several rows and scroll the questionnaire",
         "\r" + answers(longAnswer, 5) + answers(longAnswer, 7), console::RunEnd::Normal},
        {"a break at the warning screen", "", console::RunEnd::Break},
        {"a break in the middle of an answer", "\rJO", console::RunEnd::Break},
        {"an age too large ends the run with its report line", "\rJOHN\rM\r1E39\r",
         console::RunEnd::RunTimeError},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        Printed p(test.keys);
        EXPECT_EQ(assessment::runAssessment(p.c), test.end);
        const std::string finish = p.finish();
        const std::string paper = p.paper();

        EXPECT_TRUE(plainTeletype(paper));
        // Nothing is repeated at the end.
        EXPECT_TRUE(finish.empty() || finish == "\r\n") << printable(finish);
        EXPECT_EQ(readPaper(paper).lines, screensInOrder(p));
        for (const std::string& problem : p.waitProblems)
            ADD_FAILURE() << problem;
    }
}

// The report's rows come out in order, each with its two columns on one line.
TEST(Teletype, ReportRowsOnePerLine) {
    Printed p("\rJOHN DOWNE\rM\r45\r1/2/81\rDR X\rYES\rNO\rY\rNO\rN\rYES\rYES\rNO\rNO\r");
    EXPECT_EQ(assessment::runAssessment(p.c), console::RunEnd::Normal);
    p.finish();
    const std::vector<std::string> lines = readPaper(p.paper()).lines;
    const std::vector<std::string> report(lines.end() - 26, lines.end());
    const std::vector<std::string> expected = {
        "",
        "   DATE: 1/2/81",
        "",
        "PATIENT: JOHN DOWNE                    DOCTOR/CLINIC:DR X",
        "",
        "AGE: 45  MALE",
        "",
        "   SYMPTOMS                                ECG FINDINGS",
        "   ========                                ============",
        "NO HISTORY OF ANGINA                   T WAVES ABNORMAL",
        "PREVIOUS M.I.                          T WAVE INVERSION>= 1mm OR >.25 R WAVE",
        "LOCALIZED CHEST PAIN                   ST SEGMENT ABNORMAL",
        "CHEST PAIN NOT PRIMARY SYMPTOM         MAJOR ST SEGMENT ABNORMALITY PRESENT",
        "NO DYSPNEA PRESENT",
        "",
        "",
        "",
        "   BASED ON THE ABOVE DATA THE PROBABILITY FOR AN ACUTE",
        "   MYOCARDIAL INFARCTION IS HIGH",
        "",
        "",
        "",
        "<The Usefulness of a Predictive Instrument to",
        "Reduce Inappropriate Admissions to the CCU,",
        "Vellmorand,et al,Ann Int Med,92(2)part 1:238-242,8/80>",
        "",
    };
    EXPECT_EQ(report, expected);
}

}  // namespace
