// The session's I/O on POSIX: standard input and output, the controlling terminal, termios
// modes and signals.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <span>

#include "platform/platform.hpp"
#include "platform/posix/posix_terminal.hpp"
#include "platform/session_io.hpp"

namespace platform::io {
namespace {

using posix::signalFlags;

constexpr int inputFd = STDIN_FILENO;
constexpr int outputFd = STDOUT_FILENO;

struct PosixTerminal {
    bool keysFromTerminal = false;
    int screenFd = -1;  // where the screen is drawn: standard output or the controlling terminal
    bool ownScreenFd = false;
    int modesFd = -1;  // the terminal whose modes are changed
    // The screen's terminal, read for the break key alone while the keys come from a pipe.
    int breakFd = -1;
    termios savedModes{};
    termios runModes{};
    bool modesChanged = false;
    bool breakTyped = false;
};

// Reads what the terminal holds for the break key alone; the other bytes mean nothing.
void readBreakTerminal(PosixTerminal& terminal) {
    std::array<std::uint8_t, 64> bytes{};
    std::size_t count = 0;
    while (posix::readNow(terminal.breakFd, true, false, bytes.data(), bytes.size(), count) ==
           ReadResult::Bytes) {
        const std::span<const std::uint8_t> read(bytes.data(), count);
        if (std::ranges::find(read, console::breakByte) != read.end()) terminal.breakTyped = true;
    }
}

// Whether a signal set the flag since the last look.
bool take(volatile std::sig_atomic_t& flag) {
    if (flag == 0) return false;
    flag = 0;
    return true;
}

class PosixSessionIo final : public SessionIo {
  public:
    Handles openHandles() override;
    bool takeTerminal(const Handles& handles, std::string_view restoreBytes) override;
    void giveTerminalBack() override;
    Events collectEvents() override;
    void suspend(std::string_view leaveBytes) override;
    void retakeTerminal() override;
    ReadResult readKeys(std::uint8_t* buffer, std::size_t size, std::size_t& count,
                        std::int64_t timeoutMs) override;
    void dropTypedAhead() override;
    bool writeScreen(std::string_view bytes) override;
    int writeOutput(std::string_view bytes) override;
    void writeError(std::string_view message) override;
    bool screenSize(int& rows, int& columns) override;
    std::int64_t monotonicMs() override;

  private:
    PosixTerminal terminal;
};

}  // namespace

Handles PosixSessionIo::openHandles() {
    Handles handles;
    handles.unsetTermIsDumb = true;
    handles.terminalBytes = true;
    handles.keysFromTerminal = ::isatty(inputFd) == 1;
    handles.outputIsTerminal = ::isatty(outputFd) == 1;
    terminal.keysFromTerminal = handles.keysFromTerminal;
    if (handles.outputIsTerminal) {
        terminal.screenFd = outputFd;
    } else if (handles.keysFromTerminal) {
        const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 && ::isatty(fd) == 1) {
            terminal.screenFd = fd;
            terminal.ownScreenFd = true;
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    handles.screenTerminal = terminal.screenFd >= 0;
    return handles;
}

bool PosixSessionIo::takeTerminal(const Handles& handles, std::string_view restoreBytes) {
    // The keys' terminal, or the screen's: echo off there too, so that stray typing cannot
    // paint, and read for the break key.
    terminal.modesFd = handles.keysFromTerminal ? inputFd : terminal.screenFd;

    const sigset_t previous = posix::blockSignals();
    // Started in the background: the terminal is not the program's to change until it is
    // brought to the foreground.
    posix::waitForForeground(terminal.modesFd);
    const bool modesKnown =
        terminal.modesFd >= 0 && ::tcgetattr(terminal.modesFd, &terminal.savedModes) == 0;
    posix::prepareFatalRestore(restoreBytes.empty() ? -1 : terminal.screenFd, restoreBytes,
                               terminal.modesFd, modesKnown ? &terminal.savedModes : nullptr);
    posix::installSignalHandlers();
    if (modesKnown) {
        terminal.runModes = posix::rawModes(terminal.savedModes);
        terminal.modesChanged = posix::setModes(terminal.modesFd, terminal.runModes, TCSANOW);
    }
    // Read only in raw mode, where a read never waits.
    if (!handles.keysFromTerminal && terminal.modesChanged) terminal.breakFd = terminal.screenFd;
    posix::unblockSignals(previous);
    return true;
}

void PosixSessionIo::giveTerminalBack() {
    if (terminal.modesChanged) posix::setModes(terminal.modesFd, terminal.savedModes, TCSAFLUSH);
    terminal.modesChanged = false;
    if (terminal.ownScreenFd) ::close(terminal.screenFd);
    terminal.ownScreenFd = false;
    terminal.screenFd = -1;
    terminal.breakFd = -1;
}

// The keys of a POSIX terminal come as bytes, read by readKeys.
Events PosixSessionIo::collectEvents() {
    Events events;
    // Cleared before the flags are read: a signal that comes meanwhile is seen now or next time.
    if (signalFlags.any != 0) {
        signalFlags.any = 0;
        events.hangUp = signalFlags.hangup != 0;
        events.breakKey = take(signalFlags.breakKey);
        events.stop = take(signalFlags.stop);
        events.resume = take(signalFlags.resume);
        events.resize = take(signalFlags.resize);
    }
    if (terminal.breakFd >= 0 && !events.hangUp) readBreakTerminal(terminal);
    if (terminal.breakTyped) {
        terminal.breakTyped = false;
        events.breakKey = true;
    }
    return events;
}

void PosixSessionIo::suspend(std::string_view leaveBytes) {
    // With no terminal at all there is nothing to give back, and it stops as in the foreground.
    const bool holding = terminal.modesFd < 0 || posix::inForeground(terminal.modesFd);
    if (holding) {
        if (!leaveBytes.empty()) posix::writeAll(terminal.screenFd, leaveBytes);
        if (terminal.modesChanged)
            posix::setModes(terminal.modesFd, terminal.savedModes, TCSADRAIN);
        posix::stopSelf(SIGTSTP);
    } else {
        // Never the program's to give back from the background: it only waits.
        posix::stopSelf(SIGTTIN);
    }
    // The continue, and any change of size while stopped, are served by the repaint to come.
    signalFlags.resume = 0;
    signalFlags.resize = 0;
    retakeTerminal();
}

void PosixSessionIo::retakeTerminal() {
    posix::waitForForeground(terminal.modesFd);
    signalFlags.resume = 0;
    if (terminal.modesChanged) posix::setModes(terminal.modesFd, terminal.runModes, TCSANOW);
}

ReadResult PosixSessionIo::readKeys(std::uint8_t* buffer, std::size_t size, std::size_t& count,
                                    std::int64_t timeoutMs) {
    count = 0;
    // A terminal in raw mode answers at once, with nothing when nothing is there.
    if (timeoutMs == 0 && terminal.keysFromTerminal && terminal.modesChanged) {
        return posix::readNow(inputFd, true, false, buffer, size, count);
    }
    posix::Ready ready;
    const ReadResult waited = posix::waitInput(inputFd, terminal.breakFd, timeoutMs, ready);
    if (waited != ReadResult::Bytes) return waited;
    if (ready.second) {
        readBreakTerminal(terminal);
        if (!ready.first) return ReadResult::Interrupted;
    }
    return posix::readNow(inputFd, terminal.keysFromTerminal, ready.firstHungUp, buffer, size,
                          count);
}

void PosixSessionIo::dropTypedAhead() {
    if (terminal.modesChanged) ::tcflush(terminal.modesFd, TCIFLUSH);
}

bool PosixSessionIo::writeScreen(std::string_view bytes) {
    return terminal.screenFd >= 0 && posix::writeAll(terminal.screenFd, bytes);
}

int PosixSessionIo::writeOutput(std::string_view bytes) {
    errno = 0;
    if (posix::writeAll(outputFd, bytes)) return 0;
    return errno != 0 ? errno : EIO;
}

void PosixSessionIo::writeError(std::string_view message) {
    posix::writeAll(STDERR_FILENO, message);
}

bool PosixSessionIo::screenSize(int& rows, int& columns) {
    return terminal.screenFd >= 0 && posix::windowSize(terminal.screenFd, rows, columns);
}

std::int64_t PosixSessionIo::monotonicMs() {
    return posix::monotonicMs();
}

}  // namespace platform::io

std::unique_ptr<platform::SessionIo> platform::systemIo() {
    return std::make_unique<io::PosixSessionIo>();
}
