// The process's environment, read for the session: the one place that calls getenv.
#include <cstdlib>
#include <string_view>

#include "platform/environment.hpp"

namespace platform {
namespace {

// A variable set to the empty string counts as unset: NO_COLOR= gives false, NO_COLOR=0 gives
// true.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Unset and empty both give an empty view; a string_view must not be built from null.
std::string_view valueOf(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

Environment processEnvironment() {
    Environment environment;
    environment.term = valueOf("TERM");
    environment.escDelay = std::getenv("ESCDELAY");
    environment.noColor = isSet("NO_COLOR");
    // Presence alone counts here, even with an empty value, unlike isSet.
    environment.sshConnection = std::getenv("SSH_CONNECTION") != nullptr;
    environment.sshTerminal = std::getenv("SSH_TTY") != nullptr;
    environment.colorTerm = valueOf("COLORTERM");
    return environment;
}

}  // namespace platform
