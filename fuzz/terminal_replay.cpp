#include "terminal_replay.hpp"

#include <cstdio>
#include <string>

#include "fuzz_input.hpp"
#include "fuzz_require.hpp"
#include "platform/terminal_renderer.hpp"
#include "rendered_terminal.hpp"
#include "terminal_model.hpp"

namespace fuzzing {

struct TerminalReplay {
    SplitMix random;
    rendered_terminal::LiveTerminal live;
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

platform::TerminalTraits pickTraits(SplitMix& random) {
    return {random.below(4) != 0, random.below(4) != 0};
}

void requireNoDifference(const rendered_terminal::LiveTerminal& live) {
    if (live.differences.empty()) return;
    std::fprintf(stderr, "%s\n", live.differences.front().c_str());
    FUZZ_REQUIRE(live.differences.empty());
}

// As LiveTerminal::present, but comparing the whole screen only now and then: the comparison
// costs far more than the painting, and a wrong cell stays wrong until it is painted again.
// The model records a sequence it does not know whenever it is sent.
void paintChanges(TerminalReplay& replay, const console::ConsoleState& state) {
    rendered_terminal::LiveTerminal& live = replay.live;
    // The POSIX display's present: the first frame takes the terminal over.
    std::string out;
    platform::renderFrame(live.renderer, state, out);
    live.painted = live.painted || state.changes.cleared;
    live.send(std::move(out), state.changes.cleared);
    if (state.changes.cleared || replay.random.below(8) == 0 || !live.terminal.errors.empty())
        live.check(state);
}

}  // namespace

TerminalReplayHandle startTerminalReplay(std::uint64_t seed) {
    SplitMix random{seed};
    const WindowSize size = pickWindowSize(random);
    const platform::TerminalTraits traits = pickTraits(random);
    return TerminalReplayHandle(new TerminalReplay{
        random, rendered_terminal::LiveTerminal(size.rows, size.columns, traits)});
}

void replayPresent(TerminalReplay& replay, const console::ConsoleState& state) {
    rendered_terminal::LiveTerminal& live = replay.live;
    // A full repaint costs as much as many presents of changes: about one of each in a run.
    if (!live.renderer.started || replay.random.below(256) > 1) {
        paintChanges(replay, state);
    } else if (replay.random.below(2) == 0) {
        const WindowSize size = pickWindowSize(replay.random);
        live.resize(state, size.rows, size.columns);
    } else {
        live.suspendAndResume(state);
    }
    requireNoDifference(live);
}

void replayFinish(TerminalReplay& replay, const console::ConsoleState& state) {
    rendered_terminal::LiveTerminal& live = replay.live;
    if (!live.renderer.started) return;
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
