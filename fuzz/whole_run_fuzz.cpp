// A whole run of the assessment on random input bytes, read as a pipe's bytes are read, with
// every present also painted by the terminal renderer in windows of random sizes and replayed
// in the terminal model of the renderer's tests.
//
// The run always ends, in one of its three ways; a run-time error can only be error 6 at the
// store of the age, and a normal end leaves the report with its citation. The console's
// invariants hold at every present; the terminal model shows what the console holds after
// every write, and is given back whole at the end; the final screen text has one line per row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assessment/error_locations.hpp"
#include "assessment/run_flow.hpp"
#include "console/console.hpp"
#include "console/run_frame.hpp"
#include "console_invariants.hpp"
#include "fuzz_input.hpp"
#include "fuzz_require.hpp"
#include "platform/key_stream.hpp"
#include "platform/screen_text.hpp"
#include "platform/terminal_renderer.hpp"
#include "rendered_terminal.hpp"
#include "terminal_model.hpp"

namespace {

using Bytes = std::span<const std::uint8_t>;

// Bytes arrive in pieces of random length, as reads from a pipe return them; a break byte
// right behind the key about to be taken is looked for before it is taken.
struct PipeKeyboard final : console::Keyboard {
    Bytes bytes;
    std::size_t at = 0;
    platform::KeyStream stream;
    fuzzing::SplitMix* random = nullptr;

    void fill() {
        const auto room = static_cast<std::size_t>(platform::roomForBytes(stream));
        const std::size_t count = std::min({room, bytes.size() - at, 1 + random->below(64)});
        platform::feedBytes(stream, bytes.subspan(at, count));
        at += count;
        if (at == bytes.size()) platform::endInput(stream);
    }

    std::optional<console::PcKey> waitKey() override {
        for (;;) {
            if (!stream.endOfInput && platform::wantsLookahead(stream)) fill();
            console::PcKey key;
            switch (platform::takeKey(stream, key)) {
                case platform::Take::Key:
                    return key;
                case platform::Take::Break:
                    return std::nullopt;
                case platform::Take::NeedBytes:
                    fill();
                    break;
            }
        }
    }
    bool breakRequested() override { return stream.breakPressed; }
    void discardPendingKeys() override { platform::discardKeys(stream); }
};

struct WindowSize {
    int rows = 25;
    int columns = 80;
};

// Mostly the standard window; sometimes one of any size, too small ones included.
WindowSize pickWindowSize(fuzzing::SplitMix& random) {
    if (random.below(4) != 0) return {};
    return {1 + static_cast<int>(random.below(60)), 1 + static_cast<int>(random.below(250))};
}

platform::TerminalTraits pickTraits(fuzzing::SplitMix& random) {
    return {random.below(4) != 0, random.below(4) != 0};
}

// Paints each present into a model of the terminal, as the POSIX display sends it, with
// resizes and suspensions at random, and compares what the model shows with the console.
struct ReplayingDisplay final : console::Display {
    const console::Console* console = nullptr;
    fuzzing::SplitMix* random = nullptr;
    rendered_terminal::LiveTerminal live;

    ReplayingDisplay(fuzzing::SplitMix& generator, WindowSize size)
        : random(&generator), live(size.rows, size.columns, pickTraits(generator)) {}

    void present(const console::ConsoleState& state) override {
        fuzzing::requireConsoleInvariants(*console);
        // A full repaint costs as much as many presents of changes: keep it rare.
        if (!live.started || random->below(64) > 1) {
            paintChanges(state);
        } else if (random->below(2) == 0) {
            const WindowSize size = pickWindowSize(*random);
            live.resize(state, size.rows, size.columns);
        } else {
            live.suspendAndResume(state);
        }
        requireNoDifference(live);
    }

    // As LiveTerminal::present, but comparing the whole screen only now and then: the
    // comparison costs far more than the painting, and a wrong cell stays wrong until it is
    // painted again. The model records a sequence it does not know whenever it is sent.
    void paintChanges(const console::ConsoleState& state) {
        std::string out;
        if (!live.started) {
            live.started = true;
            platform::renderStart(live.renderer, out);
            if (!platform::windowLargeEnough(live.renderer))
                platform::renderRedraw(live.renderer, state, out);
        }
        platform::renderChanges(live.renderer, state, out);
        live.painted = live.painted || state.changes.cleared;
        live.send(std::move(out), state.changes.cleared);
        if (state.changes.cleared || random->below(8) == 0 || !live.terminal.errors.empty())
            live.check(state);
    }

    static void requireNoDifference(const rendered_terminal::LiveTerminal& terminal) {
        if (terminal.differences.empty()) return;
        std::fprintf(stderr, "%s\n", terminal.differences.front().c_str());
        FUZZ_REQUIRE(terminal.differences.empty());
    }
};

std::size_t countLines(std::string_view text) {
    std::size_t lines = 0;
    for (const char c : text) {
        if (c == '\n') ++lines;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::SplitMix random{fuzzing::hashBytes(data, size)};
    PipeKeyboard keyboard;
    keyboard.bytes = Bytes(data, size);
    keyboard.random = &random;
    ReplayingDisplay display(random, pickWindowSize(random));
    console::Console console{display, keyboard};
    display.console = &console;

    const console::RunEnd how = assessment::runAssessment(console);
    const console::ConsoleState& state = console.screen;
    fuzzing::requireConsoleInvariants(console);
    FUZZ_REQUIRE(state.cursorVisible == state.startupCursorVisible);

    if (display.live.started) {
        display.live.finish(state);
        const terminal_model::Terminal& terminal = display.live.terminal;
        // The terminal is given back: no error, no sequence left open, the normal screen.
        ReplayingDisplay::requireNoDifference(display.live);
        if (!terminal.errors.empty()) std::fprintf(stderr, "%s\n", terminal.errors.front().c_str());
        FUZZ_REQUIRE(terminal.errors.empty());
        FUZZ_REQUIRE(terminal.idle());
        FUZZ_REQUIRE(!terminal.inAlternate);
        FUZZ_REQUIRE(terminal.top == 1 && terminal.bottom == terminal.rows);
        FUZZ_REQUIRE(terminal.cursorVisible == state.cursorVisible);
    }

    std::string text;
    platform::appendScreenText(state, text);
    FUZZ_REQUIRE(countLines(text) ==
                 static_cast<std::size_t>(state.scrolledOff.count + console::screenRows));
    switch (how) {
        case console::RunEnd::Normal:
            FUZZ_REQUIRE(text.find("Vellmorand,et al,Ann Int Med,92(2)part 1:238-242,8/80>") !=
                         std::string::npos);
            break;
        case console::RunEnd::RunTimeError:
            // Ordinary use can reach only the overflow at the store of the age. The screen text
            // drops the blank that ends the line.
            FUZZ_REQUIRE(
                text.find("\nError 6  at pgm-ctr: " + std::to_string(assessment::at::ageStore) +
                          "\n") != std::string::npos);
            break;
        case console::RunEnd::Break:
            break;
    }
    return 0;
}
