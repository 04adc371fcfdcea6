#include "terminal_replay.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_input.hpp"
#include "fuzz_require.hpp"
#include "platform/terminal/terminal_renderer.hpp"
#include "rendered_terminal.hpp"
#include "terminal_model.hpp"

namespace fuzzing {

struct TerminalReplay {
    SplitMix random;
    rendered_terminal::LiveTerminal live;
    // The cells and the cursor of the latest present painted: what the terminal must show until
    // the next.
    console::ConsoleState presented;
};

void TerminalReplayDeleter::operator()(TerminalReplay* replay) const {
    delete replay;
}

namespace {

struct WindowSize {
    int rows = 25;
    int columns = 80;
};

// Mostly the standard window; sometimes one of any size, too small ones included.
WindowSize pickWindowSize(SplitMix& random) {
    if (random.below(4) != 0) return {};
    return {1 + static_cast<int>(random.below(60)), 1 + static_cast<int>(random.below(250))};
}

// Mostly drawn in the alternate screen and in colour, in any of the colour modes.
platform::TerminalTraits pickTraits(SplitMix& random) {
    platform::TerminalTraits traits;
    traits.alternateScreen = random.below(4) != 0;
    constexpr platform::Colours colours[] = {
        platform::Colours::Sixteen, platform::Colours::Palette256, platform::Colours::Direct};
    traits.colours = random.below(4) != 0 ? colours[random.below(3)] : platform::Colours::None;
    return traits;
}

void requireNoDifference(const rendered_terminal::LiveTerminal& live) {
    if (live.differences.empty()) return;
    std::fprintf(stderr, "%s\n", live.differences.front().c_str());
    FUZZ_REQUIRE(live.differences.empty());
}

constexpr std::uint32_t allRowBits = (std::uint32_t{1} << console::screenRows) - 1;
constexpr std::uint32_t windowRowBits = (std::uint32_t{1} << console::windowRows) - 1;

// The rows a present may have changed on the terminal: those the console marked, the window's
// when it scrolled, all after a clear.
std::uint32_t rowsChanged(const console::ScreenChanges& changes) {
    if (changes.cleared) return allRowBits;
    return changes.dirtyRows | (changes.scrolls > 0 ? windowRowBits : 0);
}

// As LiveTerminal::check, but comparing the cells of the given rows only: the comparison costs
// far more than the painting. A wrong cell elsewhere stays wrong until it is painted again, and
// the whole screen is compared before it is painted whole and at the end.
void check(TerminalReplay& replay, const console::ConsoleState& state, std::uint32_t rows) {
    rendered_terminal::LiveTerminal& live = replay.live;
    if (!live.tooSmall()) live.view = live.view.following(state.cursorRow);
    if (live.renderer.noticeShown != live.tooSmall()) {
        live.differences.push_back(live.renderer.noticeShown ? "the notice in a large window"
                                                             : "no notice in a small window");
        return;
    }
    if (live.renderer.noticeShown && live.terminal.errors.empty()) return;
    const platform::Colours colours = live.renderer.traits.colours;
    const terminal_model::Terminal& terminal = live.terminal;
    const rendered_terminal::View view = live.view;
    std::string d = rendered_terminal::screenDifference(terminal, state, colours, false, view);
    // A window shorter than the console shows rows that the view's moves bring in unmarked.
    if (!view.whole()) rows = allRowBits;
    for (int shownRow = 1; d.empty() && live.painted && shownRow <= view.rowsShown(); ++shownRow) {
        const int row = view.consoleRow(shownRow);
        if ((rows >> (row - 1) & 1) == 0) continue;
        const console::ScreenRow& cells = state.cells[static_cast<std::size_t>(row - 1)];
        for (int column = 1; column <= console::screenColumns; ++column) {
            const terminal_model::Cell& shown = terminal.at(shownRow, column);
            const console::ScreenCell cell = cells[static_cast<std::size_t>(column - 1)];
            if (shown != rendered_terminal::wantedCell(shown, cell, colours)) {
                d = "cell " + std::to_string(shownRow) + "," + std::to_string(column) + " " +
                    rendered_terminal::cellDifference(shown, cell, colours);
                break;
            }
        }
    }
    if (d.empty()) return;
    d = "after write " + std::to_string(live.frames.size()) + ": " + d + "\n  last writes:";
    const std::size_t frames = live.frames.size();
    for (std::size_t i = frames > 4 ? frames - 4 : 0; i < frames; ++i)
        d += "\n  " + rendered_terminal::printable(live.frames[i].bytes);
    live.differences.push_back(d);
}

void keepPresented(TerminalReplay& replay, const console::ConsoleState& state) {
    replay.presented.cells = state.cells;
    replay.presented.cursorRow = state.cursorRow;
    replay.presented.cursorColumn = state.cursorColumn;
    replay.presented.cursorVisible = state.cursorVisible;
}

// As LiveTerminal::present, as the POSIX display paints it: the first frame takes the terminal
// over. A clear paints the screen whole, so what the present before it left is compared first.
void paintChanges(TerminalReplay& replay, const console::ConsoleState& state) {
    rendered_terminal::LiveTerminal& live = replay.live;
    if (state.changes.cleared && live.renderer.started) check(replay, replay.presented, allRowBits);
    std::string out;
    platform::renderFrame(live.renderer, state, out);
    live.painted = live.painted || state.changes.cleared;
    live.send(std::move(out), state.changes.cleared);
    check(replay, state, rowsChanged(state.changes));
    keepPresented(replay, state);
}

}  // namespace

TerminalReplayHandle startTerminalReplay(std::uint64_t seed) {
    SplitMix random{seed};
    const WindowSize size = pickWindowSize(random);
    const platform::TerminalTraits traits = pickTraits(random);
    return TerminalReplayHandle(new TerminalReplay{
        random, rendered_terminal::LiveTerminal(size.rows, size.columns, traits), {}});
}

void replayPresent(TerminalReplay& replay, const console::ConsoleState& state) {
    rendered_terminal::LiveTerminal& live = replay.live;
    // A full repaint costs as much as many presents of changes: about one of each in a run.
    if (!live.renderer.started || replay.random.below(256) > 1) {
        paintChanges(replay, state);
    } else {
        // The screen is painted whole: first, what the last present left.
        check(replay, replay.presented, allRowBits);
        if (replay.random.below(2) == 0) {
            const WindowSize size = pickWindowSize(replay.random);
            live.resize(state, size.rows, size.columns);
        } else {
            live.suspendAndResume(state);
        }
        keepPresented(replay, state);
    }
    requireNoDifference(live);
}

void replayFinish(TerminalReplay& replay, const console::ConsoleState& state) {
    rendered_terminal::LiveTerminal& live = replay.live;
    if (!live.renderer.started) return;
    // Every cell of the last present, before the final copy leaves the screen.
    check(replay, replay.presented, allRowBits);
    live.finish(state);
    requireNoDifference(live);
    const terminal_model::Terminal& terminal = live.terminal;
    if (!terminal.errors.empty()) std::fprintf(stderr, "%s\n", terminal.errors.front().c_str());
    FUZZ_REQUIRE(terminal.errors.empty());
    FUZZ_REQUIRE(terminal.idle());  // no sequence left open
    FUZZ_REQUIRE(!terminal.inAlternate);
    FUZZ_REQUIRE(terminal.top == 1 && terminal.bottom == terminal.rows);
    FUZZ_REQUIRE(terminal.cursorVisible == state.cursorVisible);
}

}  // namespace fuzzing
