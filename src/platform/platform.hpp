// What the program's entry needs of the platform: a display and a keyboard for the console,
// and the end of the run.
#pragma once

#include "console/console.hpp"

namespace platform {

struct Session {
    console::Display& display;
    console::Keyboard& keyboard;
};

// Takes over the terminal (or the pipes) for one run.
Session openSession();
// Shows the final screen as the end of the run leaves it and gives everything back.
void closeSession(const console::ConsoleState& finalState);

}  // namespace platform
