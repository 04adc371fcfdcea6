// What the environment says about the terminal, as a plain record: the platform reads the
// process's environment once at the start and hands it to the session, which reads nothing else.
#pragma once

#include <string_view>

namespace platform {

struct Environment {
    std::string_view term;           // TERM; empty when unset
    const char* escDelay = nullptr;  // ESCDELAY as set, or null
    bool noColor = false;            // NO_COLOR set to something
    // Started by sshd: SSH_CONNECTION set, and SSH_TTY set when it gave the program a terminal.
    bool sshConnection = false;
    bool sshTerminal = false;
    std::string_view colorTerm;  // COLORTERM; empty when unset
};

// The process's own environment; its texts live as long as the process.
Environment processEnvironment();

}  // namespace platform
