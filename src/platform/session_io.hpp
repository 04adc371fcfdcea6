// What the session core asks of the operating system: the handles, the terminal's modes and
// signals, reading keys, writing, the window size. POSIX and Windows each implement these in a
// file of their own (posix_session_io.cpp, win32_session_io.cpp), chosen by the build; the
// session core (session.cpp) is the same on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/terminal/key_stream.hpp"

namespace platform::io {

// Where the keys come from and where a screen can be drawn.
struct Handles {
    bool keysFromTerminal = false;  // standard input is a terminal: keys typed by the user
    bool outputIsTerminal = false;  // standard output is a terminal
    // A terminal to draw on: standard output, or the controlling terminal when only the keys
    // come from one (the run's text then goes to standard output at the end).
    bool screenTerminal = false;
    // Where TERM is unset a POSIX terminal is taken for one without cursor addressing; a
    // Windows console sets no TERM and understands the sequences.
    bool unsetTermIsDumb = false;
};

// Looks at the standard handles, and opens the controlling terminal when the keys are typed at
// one while standard output goes elsewhere.
Handles openHandles();

// Takes the terminal over for the run: keys one by one with no echo and no signal keys, the
// handlers for the signals that end, stop or resize the run, and what a fatal signal gives back
// (`restoreBytes` written to the screen, then the modes as found). Nothing can end the program
// between the first change to the terminal and the moment its restoring is in place. False when
// the screen terminal turns out to understand no cursor addressing (a Windows console without
// virtual-terminal sequences).
bool takeTerminal(const Handles& handles, std::string_view restoreBytes);

// Gives the terminal back as it was found. Keys left unread are dropped, so that nothing typed
// for the program reaches the shell.
void giveTerminalBack();

// What happened since the last look. On Windows the console's key events are taken into `keys`
// here too: the break key among them presses the break in `keys` at once, in its place.
struct Events {
    bool hangUp = false;    // the terminal went away
    bool breakKey = false;  // the break key, or a signal that stands for it
    bool stop = false;      // a stop asked for from outside
    bool resume = false;    // continued after a stop the program did not see
    bool resize = false;    // the window changed its size
};
Events collectEvents(KeyStream& keys);

// A stop asked for from outside: the terminal is given back first (`leaveBytes` written to the
// screen, then the modes) when the program holds it in the foreground, never when it runs in the
// background. Returns once the program is continued in the foreground and holds the terminal
// again.
void suspend(std::string_view leaveBytes);
// After a continue the program did not see coming: holds the terminal again, waiting for the
// foreground first when needed.
void retakeTerminal();

enum class ReadResult : std::uint8_t { Bytes, Timeout, Interrupted, End, Failed };

// Waits up to timeoutMs (forever when negative; not at all when 0) for keys, a break key on the
// terminal or an event, then reads what is there without waiting again. Interrupted: look at
// the events and ask again.
ReadResult readKeys(std::uint8_t* buffer, std::size_t size, std::size_t& count,
                    std::int64_t timeoutMs);
// Drops the keys the terminal holds unread.
void dropTypedAhead();

// Writes everything to the screen terminal, or to standard output; false when it has gone.
// While the screen terminal takes nothing, a break key or a signal that ends or stops the run
// ends the wait at once: what is unsent goes out first with the next bytes.
bool writeScreen(std::string_view bytes);
// The last bytes to the screen terminal, with what is unsent before them: within a bound, so
// that a terminal that reads nothing cannot hold the end of the run (a shorter one after a
// hang-up).
bool finishScreen(std::string_view bytes, bool hungUp);
bool writeOutput(std::string_view bytes);

// The screen terminal's window; false, with nothing written, when it cannot be known.
bool screenSize(int& rows, int& columns);

std::int64_t monotonicMs();

}  // namespace platform::io
