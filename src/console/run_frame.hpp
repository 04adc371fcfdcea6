// The frame of a run: its start and end, the break key and run-time errors.
#pragma once

#include <cstdint>

#include "console/console.hpp"

namespace console {

// Identifies the place in the program where a run-time error was detected. Every place that can
// raise one passes a number of its own, the same in every run.
using ErrorLocation = std::uint32_t;

enum class RunEnd : std::uint8_t { Normal, Break, RunTimeError };

// Thrown to leave the run: the operations that end a run do not return. The code that starts a
// run catches it; by then the console state is final.
struct RunEnded {
    RunEnd how;
};

// Run-time error numbers.
inline constexpr int argumentOutOfRange = 5;
inline constexpr int overflow = 6;
inline constexpr int divisionByZero = 11;
inline constexpr int outOfTextSpace = 14;

void startRun(Console& console);
[[noreturn]] void endRun(Console& console);
[[noreturn]] void runTimeError(Console& console, int number, ErrorLocation at);
// Ends the run when a break has been requested; otherwise does nothing.
void pollBreak(Console& console);
// Acts on a break: drops the keys typed ahead and ends the run, silently. pollBreak and a key
// wait that the break key ended both end the run here.
[[noreturn]] void endRunByBreak(Console& console);

}  // namespace console
