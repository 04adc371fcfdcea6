// Everything one benchmark run measured, and the bounds it is held to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exit_memory.hpp"
#include "stream_figures.hpp"
#include "tool_logs.hpp"

namespace bench {

// Checked: bytes are deterministic.
inline constexpr std::size_t bytesToReportBound = 1650;
inline constexpr std::size_t finalCopyBound = 900;
// Checked too, with room to spare on a loaded machine: a long paste must not be read a key at a
// time.
inline constexpr double pasteRateBoundMBps = 5.0;
// Checked: a whole run with the PC's own colours costs at most this many times the bytes it
// costs with the terminal's sixteen.
inline constexpr double directColourBound = 1.3;
// Checked as well: the session's instructions repeat exactly from run to run.
// 1.1 times the 546,000 of release 1.1.0, so that a change that costs a tenth more is seen.
inline constexpr std::uint64_t instructionsBound = 600'600;
// Reported against, never checked: they depend on the machine and its load.
inline constexpr double startupBoundMs = 1.2;
inline constexpr long rssBoundKib = 1024;

struct Startup {
    double min = 0;
    double median = 0;
    double max = 0;
    int runs = 0;
    long minorFaults = 0;  // median
};

// The standard session's bytes in one colour mode: up to the end of the report, and the copy.
struct ColourBytes {
    std::string mode;
    std::string environment;  // as the program was given it
    std::size_t bytesToReport = 0;
    std::size_t finalCopyBytes = 0;
    std::size_t whole() const { return bytesToReport + finalCopyBytes; }
};

struct Figures {
    std::optional<Startup> startup;
    std::optional<Startup> floor;  // a static no-op program timed the same way
    StreamFigures stream;
    std::optional<WriteCounts> writes;
    std::string writesNote;  // why there are no write counts
    long peakRssKib = -1;    // ru_maxrss
    long preExecRssKib = -1;
    ExitMemory exitMemory;
    ExitMemory fixedExitMemory;  // loaded at a fixed address: repeatable
    long sessionMinorFaults = -1;
    std::optional<double> pasteMBps;  // a long paste into the pseudo-terminal
    std::string pasteNote;            // why there is no paste rate
    std::optional<std::uint64_t> instructions;
    std::string instructionsNote;
    // Sixteen colours, 256 colours, direct colour, in that order; empty when not measured.
    std::vector<ColourBytes> colours;
    std::string coloursNote;  // why they are not
};

// What --check decides on.
inline bool bytesWithinBounds(const StreamFigures& s) {
    return s.bytesToReport <= bytesToReportBound && s.finalCopyBytes <= finalCopyBound &&
           s.echoNotOne.empty();
}
// An instruction count that was not taken (no valgrind, --no-tools) is not held against it.
inline bool instructionsWithinBound(const std::optional<std::uint64_t>& instructions) {
    return !instructions || *instructions <= instructionsBound;
}
inline bool pasteWithinBound(const Figures& f) {
    return f.pasteMBps && *f.pasteMBps >= pasteRateBoundMBps;
}
// Direct colour's whole run against sixteen colours'.
inline std::optional<double> directColourRatio(const Figures& f) {
    if (f.colours.size() < 3 || f.colours.front().whole() == 0) return std::nullopt;
    return static_cast<double>(f.colours.back().whole()) /
           static_cast<double>(f.colours.front().whole());
}
inline bool coloursWithinBound(const Figures& f) {
    const std::optional<double> ratio = directColourRatio(f);
    return ratio && *ratio <= directColourBound;
}

}  // namespace bench
