// A whole run of the assessment on random input bytes, read as a pipe's bytes are read, with
// every present also painted by the terminal renderer in windows of random sizes and replayed
// in the terminal model of the renderer's tests.
//
// The run always ends, in one of its three ways; a run-time error can only be error 6 at the
// store of the age, and a normal end leaves the report with its citation. The console's
// invariants hold at every present; the terminal model shows what the console holds (compared
// after some of the writes, chosen at random) and is given back whole at the end; the final
// screen text has one line per row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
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
#include "platform/terminal/key_stream.hpp"
#include "platform/terminal/screen_text.hpp"
#include "terminal_replay.hpp"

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
        FUZZ_REQUIRE(platform::feedBytes(stream, bytes.subspan(at, count)) == count);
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

// Checks the console at every present and has it replayed in the terminal model.
struct CheckingDisplay final : console::Display {
    const console::Console* console = nullptr;
    fuzzing::TerminalReplay* replay = nullptr;

    void present(const console::ConsoleState& state) override {
        fuzzing::requireConsoleInvariants(*console);
        fuzzing::replayPresent(*replay, state);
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
    const fuzzing::TerminalReplayHandle replay = fuzzing::startTerminalReplay(random.next());
    CheckingDisplay display;
    console::Console console{display, keyboard};
    display.console = &console;
    display.replay = replay.get();

    const console::RunEnd how = assessment::runAssessment(console);
    const console::ConsoleState& state = console.screen;
    fuzzing::requireConsoleInvariants(console);
    FUZZ_REQUIRE(state.cursorVisible);

    fuzzing::replayFinish(*replay, state);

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
