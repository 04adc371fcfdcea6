// The Win32 calls the platform needs: console modes, the control handler, waiting for input,
// reading and writing.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/session_io.hpp"

namespace platform::win32 {

// Set by the console control handler, which runs on a thread of its own and does nothing else;
// the program's own flow acts on them.
struct ControlFlags {
    std::atomic<bool> breakKey{false};  // Ctrl+Break; Ctrl+C sent from outside
    std::atomic<bool> closed{false};    // the console is closing, or the session ending
};
extern ControlFlags controlFlags;

// Installs the control handler and the event with which it ends a wait.
void installControlHandler();

// What a crash gives back before the program dies of it: the bytes that leave the run's screen,
// the console modes and the cursor as they were found.
struct FatalRestore {
    HANDLE output = INVALID_HANDLE_VALUE;  // where the bytes go; a console
    std::string_view bytes;                // must outlive the run
    HANDLE input = INVALID_HANDLE_VALUE;   // a console whose mode was changed, if any
    DWORD inputMode = 0;
    HANDLE modedOutput = INVALID_HANDLE_VALUE;  // a console whose mode was changed, if any
    DWORD outputMode = 0;
    bool cursorKnown = false;
    CONSOLE_CURSOR_INFO cursor{};
};
void prepareFatalRestore(const FatalRestore& restore);

// The console's mode of the handle; false when the handle is not a console.
bool consoleMode(HANDLE handle, DWORD& mode);
bool setConsoleMode(HANDLE handle, DWORD mode);

// Keys one by one as events, unechoed, Ctrl+C a key; window size changes reported. The mouse
// stays the console's, for selecting text.
DWORD runInputMode();
// Virtual-terminal sequences; a line feed keeps the column; a glyph in the last column waits
// for the next one before it wraps, as on a VT terminal.
DWORD runOutputMode(DWORD original);

// The console opened by name, for its keyboard or screen when the standard handles are pipes.
HANDLE openConsoleInput();
HANDLE openConsoleOutput();

enum class WaitResult : std::uint8_t { Ready, Woken, Timeout, Failed };

// Waits up to timeoutMs (forever when negative) for the handle to be signalled, or for the
// control handler; with no handle, for the handler alone.
WaitResult waitFor(HANDLE handle, std::int64_t timeoutMs);

// The console input events waiting now; never blocks.
DWORD readConsoleEvents(HANDLE input, INPUT_RECORD* records, DWORD size);

using io::ReadResult;

// Reads what a pipe or file holds: Bytes, Timeout when a pipe holds nothing yet, End or Failed.
// Does not block on a pipe that can be looked into (a pipe cannot be waited for).
ReadResult readAvailable(HANDLE input, std::uint8_t* buffer, std::size_t size, std::size_t& count);

// Writes UTF-8 text to a console, as UTF-16, so that no code page stands in between.
bool writeConsole(HANDLE output, std::string_view utf8);
// Writes bytes unchanged to a file or pipe.
bool writeFile(HANDLE output, std::string_view bytes);

std::int64_t monotonicMs();
// The size of the console's window (not of its buffer); nothing written when it is unknown.
bool windowSize(HANDLE output, int& rows, int& columns);

}  // namespace platform::win32
