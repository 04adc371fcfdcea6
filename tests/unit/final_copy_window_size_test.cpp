// The end of a run in a window smaller than the console: the copy keeps every character of
// every row, wrapped at the window's width, and the cursor move after it stays inside the
// window, so that no terminal has to stop a move at its margin. Drawn in place, a window too
// small shows the notice at the end, and the copy takes its place.
#include <gtest/gtest.h>

#include <string>

#include "assessment/run_flow.hpp"
#include "rendered_terminal.hpp"
#include "test_console.hpp"

namespace {

struct WindowCase {
    int rows;
    int columns;
    bool alternateScreen;
};

class FinalCopyWindowSize : public ::testing::TestWithParam<WindowCase> {};

// A break at the warning screen leaves the cursor after the prompt, in row 14, column 52; the
// window is then resized, as by the user, and the run ends.
TEST_P(FinalCopyWindowSize, EveryCharacterIsCopiedAndTheCursorStaysInsideTheWindow) {
    const WindowCase window = GetParam();
    testing_console::TestConsole console;
    platform::TerminalTraits traits;
    traits.alternateScreen = window.alternateScreen;
    rendered_terminal::LiveTerminal live(25, 80, traits);
    console.display.onPresent = [&live](const console::ConsoleState& s) { live.present(s); };
    ASSERT_EQ(assessment::runAssessment(console.console), console::RunEnd::Break);
    const console::ConsoleState& state = console.console.screen;
    ASSERT_EQ(state.cursorRow, 14);
    ASSERT_EQ(state.cursorColumn, 52);

    live.resize(state, window.rows, window.columns);
    const std::size_t firstLine = window.alternateScreen ? 0 : live.terminal.scrollback.size();
    live.finish(state);
    EXPECT_EQ(rendered_terminal::finalCopyDifference(live.terminal, state, firstLine, {},
                                                     platform::Colours::Sixteen),
              "")
        << rendered_terminal::printable(live.frames.back().bytes);
}

INSTANTIATE_TEST_SUITE_P(Windows, FinalCopyWindowSize,
                         ::testing::Values(WindowCase{25, 80, true}, WindowCase{25, 40, true},
                                           WindowCase{30, 10, true}, WindowCase{10, 80, true},
                                           WindowCase{8, 30, true}, WindowCase{3, 20, true},
                                           WindowCase{25, 40, false}, WindowCase{10, 80, false},
                                           WindowCase{8, 30, false}),
                         [](const ::testing::TestParamInfo<WindowCase>& testCase) {
                             const WindowCase& w = testCase.param;
                             return std::to_string(w.rows) + "x" + std::to_string(w.columns) +
                                    (w.alternateScreen ? "" : "DrawnInPlace");
                         });

}  // namespace
