// What must hold of the console after every operation and at every present, whatever it was fed.
#pragma once

#include "console/console.hpp"
#include "fuzz_require.hpp"

namespace fuzzing {

inline void requireScreenInvariants(const console::ConsoleState& state) {
    FUZZ_REQUIRE(state.cursorRow >= 1 && state.cursorRow <= console::screenRows);
    FUZZ_REQUIRE(state.cursorColumn >= 1 && state.cursorColumn <= console::screenColumns);
    // Nothing in the program sets a background colour.
    FUZZ_REQUIRE(console::backgroundOf(state.attribute) == 0);
    const console::ScrollHistory& history = state.scrolledOff;
    FUZZ_REQUIRE(history.count >= 0 && history.count <= console::ScrollHistory::capacity);
    FUZZ_REQUIRE(history.first >= 0 && history.first < console::ScrollHistory::capacity);
}

inline void requireLineInvariants(const console::InputLine& line) {
    FUZZ_REQUIRE(line.length >= 0 && line.length <= console::InputLine::capacity);
    FUZZ_REQUIRE(line.readPosition >= 0 && line.readPosition <= line.length);
    // One verdict for the whole line, so that the loop has no branch and runs in vector steps.
    bool printable = true;
    for (int i = 0; i < line.length; ++i) {
        const auto code = static_cast<unsigned char>(line.characters[static_cast<std::size_t>(i)]);
        printable &= code >= 32 && code <= 126;
    }
    FUZZ_REQUIRE(printable);
}

inline void requireConsoleInvariants(const console::Console& console) {
    requireScreenInvariants(console.screen);
    requireLineInvariants(console.inputLine);
}

}  // namespace fuzzing
