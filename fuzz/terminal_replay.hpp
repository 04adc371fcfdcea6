// Every present of a run painted by the terminal renderer into the terminal model of the
// renderer's tests, in windows of random sizes, with resizes and suspensions at random; what the
// model shows must be what the console holds. Compiled apart from the fuzz targets, without
// coverage: the model's branches say nothing about the program and cost most of the time.
#pragma once

#include <cstdint>
#include <memory>

#include "console/console.hpp"

namespace fuzzing {

struct TerminalReplay;
struct TerminalReplayDeleter {
    void operator()(TerminalReplay* replay) const;
};
using TerminalReplayHandle = std::unique_ptr<TerminalReplay, TerminalReplayDeleter>;

// The window, the terminal's traits and the events come from the seed.
TerminalReplayHandle startTerminalReplay(std::uint64_t seed);

// Paints one present; stops the fuzzer when the model shows anything else than the console.
void replayPresent(TerminalReplay& replay, const console::ConsoleState& state);

// The end of the run: the final copy; the terminal must be given back whole.
void replayFinish(TerminalReplay& replay, const console::ConsoleState& state);

}  // namespace fuzzing
