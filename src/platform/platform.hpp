// What the program's entry needs of the platform: the system's I/O, and the session of one run
// built around it.
#pragma once

#include <memory>

#include "platform/session.hpp"
#include "platform/session_io.hpp"

namespace platform {

// The I/O of the system the program was built for: POSIX or Windows, chosen by the build.
std::unique_ptr<SessionIo> systemIo();

}  // namespace platform
