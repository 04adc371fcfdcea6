/*
 * Decides whether to hold the window, then runs the wait through ConsoleWindow's methods.
 */
#include "platform/win32/window_hold.hpp"

namespace platform {

bool holdsWindow(const ConsoleAtEnd& console) {
    // An unknown count, 0, does not hold the window.
    return console.keysFromConsole && console.attachedProcesses == 1 && !console.closing;
}

void holdWindowForKey(ConsoleWindow& window) {
    if (!holdsWindow(window.atEnd())) return;
    window.dropTypedAhead();
    const std::wstring previous = window.title();
    window.setTitle(holdTitle);
    window.waitForKey();
    window.setTitle(previous);
}

}  // namespace platform
