// Everything one benchmark run measured, and the bounds it is held to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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
// Checked as well: the session's instructions repeat exactly from run to run.
// 1.1 times the 942,000 it took when the working real was still the x87 long double.
inline constexpr std::uint64_t instructionsBound = 1'036'200;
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

}  // namespace bench
