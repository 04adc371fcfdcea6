// The POSIX calls the platform needs: terminal modes, signals, waiting for input, writing.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstdint>
#include <string_view>

#include "platform/session_io.hpp"

namespace platform::posix {

// Set by the signal handlers, which do nothing else; the program's own flow acts on them.
struct SignalFlags {
    volatile std::sig_atomic_t breakKey = 0;  // SIGINT, SIGTERM, SIGQUIT
    volatile std::sig_atomic_t hangup = 0;    // SIGHUP
    volatile std::sig_atomic_t resize = 0;    // SIGWINCH
    volatile std::sig_atomic_t stop = 0;      // SIGTSTP, SIGTTIN, SIGTTOU
    volatile std::sig_atomic_t resume = 0;    // SIGCONT
    // Set after any of the others, so that one look tells whether there is anything to see.
    volatile std::sig_atomic_t any = 0;
};
extern SignalFlags signalFlags;

// Holds back every signal the program handles, until unblockSignals(previous): so that none
// comes between a change to the terminal and the handlers that give it back.
sigset_t blockSignals();
void unblockSignals(const sigset_t& previous);

// What a fatal signal writes and restores before the program dies of it.
void prepareFatalRestore(int outputFd, std::string_view bytes, int terminalFd,
                         const termios* modes);
void installSignalHandlers();

// Keys one by one with no echo and no signal characters: the break key (Ctrl+\), Ctrl+C and
// Ctrl+Z are bytes like any other, so that no signal from this terminal reaches the program's
// caller or the other programs of its pipeline. Output is not processed, or processed as the
// terminal had it.
termios rawModes(const termios& original, bool keepOutputProcessing);
// Sets the modes, in the foreground: in the background it first waits to be brought there.
bool setModes(int fd, const termios& modes, int when);

// Whether the program may use the terminal: it is in the terminal's foreground process group,
// or the terminal is not its controlling terminal (nothing then stops it).
bool inForeground(int fd);
// In the background of a terminal, in a process group with no shell left to bring it to the
// foreground.
bool orphanedInBackground(int fd);
// A signal that ends the run (SIGINT, SIGTERM, SIGQUIT, SIGHUP) has come.
bool endRequested();

enum class Foreground : std::uint8_t {
    Held,   // the program is in the foreground, or nothing makes it wait
    Never,  // an orphaned process group: it will never be brought there
    Ended,  // a signal that ends the run came while it waited
};
// Stops the program until it is continued in the terminal's foreground.
Foreground waitForForeground(int fd);

// The same, before anything of the terminal has been taken: SIGINT, SIGTERM, SIGQUIT and SIGHUP
// end the program at once, with status 0.
Foreground waitForForegroundAtStart(int fd);

// What SIGHUP gives back at once, from its handler, while the terminal still has the program's
// modes: the modes found at the start, and the keys typed ahead dropped.
void prepareHangUpRestore(int fd, const termios& runModes, const termios& savedModes);
// Sends the program SIGHUP when its parent ends (Linux only; elsewhere the orphaned program
// notices at its next look at the terminal).
void hangUpWithParent();

bool sameModes(const termios& a, const termios& b);
// Sets the modes at once, in the background too: what a program can give back there.
bool setModesAnyway(int fd, const termios& modes);

using io::ReadResult;

// Which of the two descriptors a wait found ready.
struct Ready {
    bool first = false;
    bool second = false;
    bool firstHungUp = false;  // the first has hung up (a terminal that went away)
};

// Waits up to timeoutMs (forever when negative) for input on fd or on alsoFd (-1 for none), or
// for a signal. Timeout, Interrupted (a signal, or one is waiting to be looked at), Failed, or
// Bytes with `ready` saying where.
ReadResult waitInput(int fd, int alsoFd, std::int64_t timeoutMs, Ready& ready);
// Reads what is there without blocking (a terminal in raw mode reads with no minimum).
ReadResult readNow(int fd, bool terminal, bool hungUp, std::uint8_t* buffer, std::size_t size,
                   std::size_t& count);

// Bytes typed at the terminal fd and not read yet; 0 when that cannot be told.
std::size_t bytesUnread(int fd);

// Waits like waitInput, for room to write on fd.
ReadResult waitRoom(int fd, int keysFd, std::int64_t timeoutMs, Ready& ready);

using io::WriteResult;

// Writes, changing nothing about the descriptor, which other programs may share: while fd takes
// nothing it waits for room, for keys on keysFd (-1 for none), for a signal, or up to timeoutMs
// (forever when negative). A write itself never waits longer than a moment, which a timer
// bounds. `bytes` keeps what is still unwritten.
WriteResult writeWithin(int fd, std::string_view& bytes, int keysFd, std::int64_t timeoutMs);

std::int64_t monotonicMs();
bool windowSize(int fd, int& rows, int& columns);

// Stops the process by `signal`'s default action, and returns once it is continued.
void stopSelf(int signal);

}  // namespace platform::posix
