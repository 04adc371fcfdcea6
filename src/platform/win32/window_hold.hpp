// The console window after a run. A program that is the only process attached to its console
// (double-clicked, or started as a Windows Terminal profile) takes the window with it when it
// ends, and the report would vanish; so it waits for a key first. Started from a shell (cmd,
// PowerShell) it shares the console with the shell and ends at once. What the wait does is
// decided here, with no system call, so that it is tested on every system;
// win32_window_hold.cpp implements the window.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The title the window shows while it waits.
inline constexpr const wchar_t* holdTitle = L"miaid - press a key to close";

// What the end of a run knows about its console.
struct ConsoleAtEnd {
    bool keysFromConsole = false;         // keys typed at the console, not from a pipe or a file
    std::uint32_t attachedProcesses = 0;  // processes attached to the console; 0 when unknown
    bool closing = false;                 // the window is being closed, or the session ends
};

// True when the window is kept until a key is pressed: the keys come from the console, this
// program is the only process attached to it, and nobody is closing it already.
bool holdsWindow(const ConsoleAtEnd& console);

// The console window as the wait needs it.
class ConsoleWindow {
  public:
    virtual ~ConsoleWindow() = default;
    virtual ConsoleAtEnd atEnd() = 0;
    // Keys typed before the wait began, which must not close the window unseen.
    virtual void dropTypedAhead() = 0;
    virtual std::wstring title() = 0;
    virtual void setTitle(const std::wstring& title) = 0;
    // Returns at the next key pressed (a modifier alone is none), unechoed and unread by
    // anything else, or when the window is closed.
    virtual void waitForKey() = 0;
};

// After the run, before the console is given back: when the window is held, the title says so
// until a key is pressed, and is then what it was. Nothing is written to the screen.
void holdWindowForKey(ConsoleWindow& window);

}  // namespace platform
