// Runs of the program in a pseudo-terminal: the standard session typed a key at a time, and
// start-ups timed from exec to the warning screen waiting for its key.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pty_process.hpp"

namespace bench {

// How long to wait: a key's output is complete after `quietMs` without a byte.
struct Pace {
    int quietMs = 20;
    int timeoutMs = 3000;
};

struct SessionRun {
    std::string error;                   // empty when the session ran to the program's end
    std::string stream;                  // every byte the program wrote to the terminal
    std::vector<std::size_t> keyOutput;  // stream offset at which each key was sent
    ExitInfo exit;
    long preExecRssKib = -1;
    ExitMemory exitMemory;
    bool addressesFixed = false;
};

// argv[0] is a path; the program (or the tool in front of it) gets the options' environment,
// TERM=xterm-256color unless they say otherwise.
SessionRun runStandardSession(const std::vector<std::string>& argv, const Pace& pace,
                              const StartOptions& options);

struct StartupSample {
    double ms = 0;         // from just before execve to the read that brought the shown cursor
    long minorFaults = 0;  // page faults of the child up to then (a few of them before execve)
};

// One start-up up to the warning screen's input waiting, then the program is ended.
std::optional<StartupSample> timeStartup(const std::vector<std::string>& argv, const Pace& pace,
                                         std::string& error);

}  // namespace bench
