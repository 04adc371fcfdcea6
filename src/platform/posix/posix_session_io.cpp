// The session's I/O on POSIX: standard input and output, the controlling terminal, termios
// modes and signals.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <span>
#include <string>

#include "platform/platform.hpp"
#include "platform/posix/posix_terminal.hpp"
#include "platform/session_io.hpp"
#include "platform/terminal/key_stream.hpp"

namespace platform {
namespace io {

struct SystemTerminal {
    bool keysFromTerminal = false;
    int screenFd = -1;  // where the screen is drawn: standard output or the controlling terminal
    bool ownScreenFd = false;
    int modesFd = -1;  // the terminal whose modes are changed
    // The screen's terminal, read for the break key alone while the keys come from a pipe.
    int breakFd = -1;
    termios savedModes{};
    termios runModes{};  // as the terminal reports them once set
    bool modesChanged = false;
    // Another program on the terminal (a pager reading the program's output) has set modes of
    // its own: they are left to it.
    bool takenOver = false;
    termios otherModes{};
    // Standard output goes to another program while the keys are typed at the terminal: that
    // program (a pager) may take the terminal over during the run.
    bool mayBeShared = false;
    bool repaintDue = false;  // the terminal was taken over: what it shows is not the program's
    bool breakTyped = false;
    bool orphaned = false;  // left in the background by a caller that has gone
};

}  // namespace io

namespace {

using io::ReadResult;
using io::SystemTerminal;

using posix::signalFlags;

constexpr int inputFd = STDIN_FILENO;
constexpr int outputFd = STDOUT_FILENO;

// How often a key wait looks at the modes while another program may take the terminal over.
constexpr std::int64_t takeOverLookMs = 200;
// How often the modes are looked at while another program holds the terminal at the end.
constexpr int takenOverLookMs = 50;

// Reads what the terminal holds for the break key alone; the other bytes mean nothing.
void readBreakTerminal(SystemTerminal& terminal) {
    std::array<std::uint8_t, 64> bytes{};
    std::size_t count = 0;
    while (posix::readNow(terminal.breakFd, true, false, bytes.data(), bytes.size(), count) ==
           ReadResult::Bytes) {
        const std::span<const std::uint8_t> read(bytes.data(), count);
        if (std::ranges::find(read, breakByte) != read.end()) terminal.breakTyped = true;
    }
}

// Whether a signal set the flag since the last look.
bool take(volatile std::sig_atomic_t& flag) {
    if (flag == 0) return false;
    flag = 0;
    return true;
}

// Whether the terminal still has the modes the program set.
bool modesStillOurs(const SystemTerminal& terminal) {
    termios now{};
    return ::tcgetattr(terminal.modesFd, &now) == 0 && posix::sameModes(now, terminal.runModes);
}

// Another program that took the terminal over during the run (a pager on the program's
// output) saved the program's modes as its own, and puts them back when it ends: only then are
// the modes found at the start given back. Its input ends first.
void waitForTheOtherProgram(SystemTerminal& terminal) {
    struct stat output {};
    struct stat error {};
    const bool errorToo = ::fstat(outputFd, &output) == 0 && ::fstat(STDERR_FILENO, &error) == 0 &&
                          S_ISFIFO(output.st_mode) && output.st_dev == error.st_dev &&
                          output.st_ino == error.st_ino;
    ::close(outputFd);
    if (errorToo) ::close(STDERR_FILENO);
    for (;;) {
        termios now{};
        if (posix::endRequested() || ::tcgetattr(terminal.modesFd, &now) != 0 ||
            !posix::inForeground(terminal.modesFd))
            return;
        if (posix::sameModes(now, terminal.runModes)) {
            posix::setModesAnyway(terminal.modesFd, terminal.savedModes);
            return;
        }
        // Changed again by someone else: theirs to give back.
        if (!posix::sameModes(now, terminal.otherModes)) return;
        ::poll(nullptr, 0, takenOverLookMs);
    }
}

// A key wait on a terminal that does not answer: the program's caller has gone and left it in
// the background, or the terminal has.
ReadResult terminalFailed(SystemTerminal& terminal) {
    if (posix::orphanedInBackground(inputFd)) {
        terminal.orphaned = true;
        return ReadResult::Interrupted;
    }
    return ReadResult::Failed;
}

}  // namespace

SystemIo::SystemIo() : state(std::make_unique<io::SystemTerminal>()), terminal(*state) {}
SystemIo::~SystemIo() = default;

SystemIo::Handles SystemIo::openHandles() {
    Handles handles;
    handles.unsetTermIsDumb = true;
    handles.terminalBytes = true;
    handles.keysFromTerminal = ::isatty(inputFd) == 1;
    handles.outputIsTerminal = ::isatty(outputFd) == 1;
    // Looked at before anything is opened, which could take its number.
    handles.outputOpen = ::fcntl(outputFd, F_GETFD) >= 0;
    terminal.keysFromTerminal = handles.keysFromTerminal;
    terminal.mayBeShared = handles.keysFromTerminal && !handles.outputIsTerminal;
    if (handles.outputIsTerminal) {
        terminal.screenFd = outputFd;
    } else if (handles.keysFromTerminal) {
        int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Never as standard output or error when they are closed: the final text must not go to
        // the terminal, and nothing else may write to it by mistake.
        if (fd >= 0 && fd <= STDERR_FILENO) {
            const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            ::close(fd);
            fd = moved;
        }
        if (fd >= 0 && ::isatty(fd) == 1) {
            terminal.screenFd = fd;
            terminal.ownScreenFd = true;
        } else if (fd >= 0) {
            ::close(fd);
        }
        // No descriptor to spare (or no controlling terminal): standard input's terminal serves
        // when it is open for writing.
        const int inputFlags = ::fcntl(inputFd, F_GETFL);
        if (terminal.screenFd < 0 && inputFlags >= 0 && (inputFlags & O_ACCMODE) != O_RDONLY)
            terminal.screenFd = inputFd;
    }
    handles.screenTerminal = terminal.screenFd >= 0;
    return handles;
}

void SystemIo::takeTerminal(const Handles& handles, std::string_view restoreBytes) {
    // The keys' terminal, or the screen's: echo off there too, so that stray typing cannot
    // paint, and read for the break key.
    terminal.modesFd = handles.keysFromTerminal ? inputFd : terminal.screenFd;

    const sigset_t previous = posix::blockSignals();
    // Started in the background: the terminal is not the program's to change until it is
    // brought to the foreground. An orphaned process group never is: nothing has been taken,
    // and the program ends.
    if (posix::waitForForegroundAtStart(terminal.modesFd) != posix::Foreground::Held) ::_exit(0);
    const bool modesKnown =
        terminal.modesFd >= 0 && ::tcgetattr(terminal.modesFd, &terminal.savedModes) == 0;
    posix::prepareFatalRestore(restoreBytes.empty() ? -1 : terminal.screenFd, restoreBytes,
                               terminal.modesFd, modesKnown ? &terminal.savedModes : nullptr);
    posix::installSignalHandlers();
    // A caller that goes away takes the shell's attention with it: the shell takes the
    // terminal back and the program's process group is left orphaned in the background. It
    // ends as on a hang-up, and gives the terminal back while that can still be done well.
    // (tcgetpgrp answers only for the caller's own controlling terminal.)
    if (modesKnown && ::tcgetpgrp(terminal.modesFd) >= 0) posix::hangUpWithParent();
    if (modesKnown) {
        terminal.runModes = posix::rawModes(terminal.savedModes);
        terminal.modesChanged = posix::setModes(terminal.modesFd, terminal.runModes, TCSANOW);
        // Compared later with what the terminal reports, in the terminal's own terms.
        if (terminal.modesChanged) ::tcgetattr(terminal.modesFd, &terminal.runModes);
        if (terminal.modesChanged)
            posix::prepareHangUpRestore(terminal.modesFd, terminal.runModes, terminal.savedModes);
    }
    // Read only in raw mode, where a read never waits.
    if (!handles.keysFromTerminal && terminal.modesChanged) terminal.breakFd = terminal.screenFd;
    posix::unblockSignals(previous);
}

// A terminal is taken at TERM's word: only a Windows console can refuse the sequences.
bool SystemIo::screenTakesSequences() {
    return true;
}

void SystemIo::giveTerminalBack() {
    if (terminal.modesChanged) {
        termios now{};
        const bool known = ::tcgetattr(terminal.modesFd, &now) == 0;
        if (known && posix::sameModes(now, terminal.runModes)) {
            // Now, without waiting for output a terminal may never read; in the background
            // too, where a caller that has gone left the program.
            posix::setModesAnyway(terminal.modesFd, terminal.savedModes);
            ::tcflush(terminal.modesFd, TCIFLUSH);
        } else if (known && terminal.takenOver && posix::inForeground(terminal.modesFd)) {
            waitForTheOtherProgram(terminal);
        }
        // Otherwise another program holds the terminal: its modes are its own.
    }
    terminal.modesChanged = false;
    if (terminal.ownScreenFd) ::close(terminal.screenFd);
    terminal.ownScreenFd = false;
    terminal.screenFd = -1;
    terminal.breakFd = -1;
}

// The keys of a POSIX terminal come as bytes, read by readKeys.
SystemIo::Events SystemIo::collectEvents() {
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
    if (terminal.orphaned) events.hangUp = true;
    // Painted anew as after a change of size.
    if (terminal.repaintDue) events.resize = true;
    terminal.repaintDue = false;
    if (terminal.breakFd >= 0 && !events.hangUp) readBreakTerminal(terminal);
    if (terminal.breakTyped) {
        terminal.breakTyped = false;
        events.breakKey = true;
    }
    return events;
}

// With no terminal at all there is nothing to give back, and it stops as in the foreground.
bool SystemIo::inForeground() {
    return terminal.modesFd < 0 || posix::inForeground(terminal.modesFd);
}

void SystemIo::suspend() {
    if (inForeground()) {
        if (terminal.modesChanged && modesStillOurs(terminal))
            posix::setModesAnyway(terminal.modesFd, terminal.savedModes);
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

void SystemIo::retakeTerminal() {
    const posix::Foreground waited = posix::waitForForeground(terminal.modesFd);
    signalFlags.resume = 0;
    if (waited == posix::Foreground::Never) terminal.orphaned = true;
    if (waited != posix::Foreground::Held || terminal.takenOver) return;
    if (terminal.modesChanged) posix::setModes(terminal.modesFd, terminal.runModes, TCSANOW);
}

SystemIo::ReadResult SystemIo::readKeys(std::uint8_t* buffer, std::size_t size, std::size_t& count,
                                        std::int64_t timeoutMs) {
    count = 0;
    // A key wait: modes other than the program's mean that another program has taken the
    // terminal over, and they are not fought; what it wrote is painted over once.
    bool looking = false;
    if (timeoutMs != 0 && terminal.modesChanged && !terminal.takenOver) {
        termios now{};
        if (::tcgetattr(terminal.modesFd, &now) == 0 && !posix::sameModes(now, terminal.runModes) &&
            posix::inForeground(terminal.modesFd)) {
            terminal.takenOver = true;
            terminal.otherModes = now;
            terminal.repaintDue = true;
            return ReadResult::Interrupted;
        }
        // Looked at again a while later, while the wait goes on.
        looking = terminal.mayBeShared && (timeoutMs < 0 || timeoutMs > takeOverLookMs);
        if (looking) timeoutMs = takeOverLookMs;
    }
    // A terminal in raw mode answers at once, with nothing when nothing is there.
    if (timeoutMs == 0 && terminal.keysFromTerminal && terminal.modesChanged) {
        return posix::readNow(inputFd, true, false, buffer, size, count);
    }
    posix::Ready ready;
    const ReadResult waited = posix::waitInput(inputFd, terminal.breakFd, timeoutMs, ready);
    // Only the look's time has passed, not the caller's.
    if (waited == ReadResult::Timeout && looking) return ReadResult::Interrupted;
    if (waited != ReadResult::Bytes) return waited;
    if (ready.second) {
        readBreakTerminal(terminal);
        if (!ready.first) return ReadResult::Interrupted;
    }
    const ReadResult read =
        posix::readNow(inputFd, terminal.keysFromTerminal, ready.firstHungUp, buffer, size, count);
    return read == ReadResult::Failed && terminal.keysFromTerminal ? terminalFailed(terminal)
                                                                   : read;
}

void SystemIo::dropTypedAhead() {
    if (terminal.modesChanged && !terminal.takenOver) ::tcflush(terminal.modesFd, TCIFLUSH);
}

bool SystemIo::holdsTerminal() {
    termios now{};
    return terminal.modesChanged && !terminal.takenOver &&
           ::tcgetattr(terminal.modesFd, &now) == 0 && posix::sameModes(now, terminal.runModes);
}

SystemIo::WriteResult SystemIo::writeScreen(std::string_view bytes, std::size_t& written,
                                            std::int64_t timeoutMs, bool watchKeys) {
    written = 0;
    if (terminal.screenFd < 0) return WriteResult::Failed;
    // While the keys come from a pipe the screen's terminal is watched for the break key alone.
    int keysFd = watchKeys && terminal.keysFromTerminal ? inputFd : -1;
    if (terminal.breakFd >= 0) keysFd = terminal.breakFd;
    std::string_view rest = bytes;
    const posix::Written result = posix::writeWithin(terminal.screenFd, rest, keysFd, timeoutMs);
    written = bytes.size() - rest.size();
    switch (result) {
        case posix::Written::All:
            return WriteResult::All;
        case posix::Written::Keys:
            if (terminal.breakFd < 0) return WriteResult::Keys;
            readBreakTerminal(terminal);
            return WriteResult::Interrupted;
        case posix::Written::Interrupted:
            return WriteResult::Interrupted;
        case posix::Written::TimedOut:
            return WriteResult::Timeout;
        case posix::Written::Gone:
            break;
    }
    return WriteResult::Failed;
}

SystemIo::WriteResult SystemIo::writeOutput(std::string_view bytes, std::size_t& written,
                                            std::int64_t timeoutMs, int& error) {
    std::string_view rest = bytes;
    const posix::Written result = posix::writeWithin(outputFd, rest, -1, timeoutMs);
    error = errno;
    written = bytes.size() - rest.size();
    switch (result) {
        case posix::Written::All:
            return WriteResult::All;
        case posix::Written::Keys:
        case posix::Written::Interrupted:
            return WriteResult::Interrupted;
        case posix::Written::TimedOut:
            return WriteResult::Timeout;
        case posix::Written::Gone:
            break;
    }
    return WriteResult::Failed;
}

void SystemIo::writeError(std::string_view bytes) {
    constexpr std::int64_t errorWithinMs = 1000;
    posix::writeWithin(STDERR_FILENO, bytes, -1, errorWithinMs);
}

bool SystemIo::screenSize(int& rows, int& columns) {
    return terminal.screenFd >= 0 && posix::windowSize(terminal.screenFd, rows, columns);
}

std::int64_t SystemIo::monotonicMs() {
    return posix::monotonicMs();
}

}  // namespace platform
