// The POSIX calls the platform needs: terminal modes, signals, waiting for input, writing.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstdint>
#include <string_view>

namespace platform::posix {

// Set by the signal handlers, which do nothing else; the program's own flow acts on them.
struct SignalFlags {
    volatile std::sig_atomic_t breakKey = 0;  // SIGQUIT from the terminal, SIGINT, SIGTERM
    volatile std::sig_atomic_t hangup = 0;    // SIGHUP
    volatile std::sig_atomic_t resize = 0;    // SIGWINCH
    volatile std::sig_atomic_t stop = 0;      // SIGTSTP
    volatile std::sig_atomic_t resume = 0;    // SIGCONT
};
extern SignalFlags signalFlags;

// What a fatal signal writes and restores before the program dies of it.
void prepareFatalRestore(int outputFd, std::string_view bytes, int terminalFd,
                         const termios* modes);
void installSignalHandlers();

// Keys one by one with no echo; the break key stays the terminal's QUIT character, so that it
// is noticed at once and flushes the keys typed ahead, while Ctrl+C and Ctrl+Z become keys.
termios rawModes(const termios& original);
bool setModes(int fd, const termios& modes, int when);

enum class ReadResult : std::uint8_t { Bytes, Timeout, Interrupted, End, Failed };

// Waits up to timeoutMs (forever when negative) for input or a signal, then reads what is there
// without blocking again (a terminal in raw mode reads with no minimum).
ReadResult readInput(int fd, bool terminal, std::uint8_t* buffer, std::size_t size,
                     std::size_t& count, std::int64_t timeoutMs);

// Writes everything; false when the other side is gone.
bool writeAll(int fd, std::string_view bytes);

std::int64_t monotonicMs();
bool windowSize(int fd, int& rows, int& columns);

// Stops the process as SIGTSTP would, and returns once it is continued.
void stopSelf();

}  // namespace platform::posix
