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
#include <vector>

#include "platform/platform.hpp"
#include "platform/posix/job_partners.hpp"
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
    bool givenBack = false;
    termios notedModes{};  // another program's, as noted
    bool noted = false;
    bool breakTyped = false;
    bool orphaned = false;  // left in the background by a caller that has gone
    std::vector<posix::ProcessMark> jobPartners;  // as noted
};

}  // namespace io

namespace {

using io::ReadResult;
using io::SystemTerminal;

using posix::signalFlags;

constexpr int inputFd = STDIN_FILENO;
constexpr int outputFd = STDOUT_FILENO;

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
SystemIo::~SystemIo() {
    if (terminal.ownScreenFd) ::close(terminal.screenFd);
}

SystemIo::Handles SystemIo::openHandles() {
    Handles handles;
    handles.unsetTermIsDumb = true;
    handles.terminalBytes = true;
    handles.keysFromTerminal = ::isatty(inputFd) == 1;
    handles.outputIsTerminal = ::isatty(outputFd) == 1;
    // Looked at before anything is opened, which could take its number.
    handles.outputOpen = ::fcntl(outputFd, F_GETFD) >= 0;
    terminal.keysFromTerminal = handles.keysFromTerminal;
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

bool SystemIo::takeTerminal(const Handles& handles, std::string_view restoreBytes) {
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
        // A pager that starts after the program takes these modes for its own, and pages its
        // text with their output processing: where one may, standard output going to another
        // program, it is left as found, so that its lines end in CR LF, not in a staircase.
        const bool mayBeShared = handles.keysFromTerminal && !handles.outputIsTerminal;
        terminal.runModes = posix::rawModes(terminal.savedModes, mayBeShared);
        terminal.modesChanged = posix::setModes(terminal.modesFd, terminal.runModes, TCSANOW);
        // Compared later with what the terminal reports, in the terminal's own terms.
        if (terminal.modesChanged) ::tcgetattr(terminal.modesFd, &terminal.runModes);
        if (terminal.modesChanged)
            posix::prepareHangUpRestore(terminal.modesFd, terminal.runModes, terminal.savedModes);
    }
    // Read only in raw mode, where a read never waits.
    if (!handles.keysFromTerminal && terminal.modesChanged) terminal.breakFd = terminal.screenFd;
    posix::unblockSignals(previous);
    // A shell runs a program with lines edited and echoed; keys one by one are a program's.
    return modesKnown && (terminal.savedModes.c_lflag & ICANON) == 0;
}

// A terminal is taken at TERM's word: only a Windows console can refuse the sequences.
bool SystemIo::screenTakesSequences() {
    return true;
}

SystemIo::Holder SystemIo::holder() {
    termios now{};
    if (!terminal.modesChanged || ::tcgetattr(terminal.modesFd, &now) != 0) return Holder::Unknown;
    if (posix::sameModes(now, terminal.runModes)) return Holder::Program;
    if (!posix::inForeground(terminal.modesFd)) return Holder::Unknown;
    if (terminal.noted && posix::sameModes(now, terminal.notedModes)) return Holder::Noted;
    if (posix::sameModes(now, terminal.savedModes)) return Holder::Found;
    return Holder::Other;
}

void SystemIo::noteHolder() {
    terminal.noted =
        terminal.modesChanged && ::tcgetattr(terminal.modesFd, &terminal.notedModes) == 0;
}

void SystemIo::noteJobPartners() {
    terminal.jobPartners = posix::jobPartners();
}

bool SystemIo::jobPartnersEnded() {
    return !terminal.jobPartners.empty() && posix::allEnded(terminal.jobPartners);
}

void SystemIo::giveTerminalBack() {
    if (!terminal.modesChanged || terminal.givenBack) return;
    terminal.givenBack = true;
    posix::setModesAnyway(terminal.modesFd, terminal.savedModes);
    ::tcflush(terminal.modesFd, TCIFLUSH);
}

// The keys of a POSIX terminal come as bytes, read by readKeys.
void SystemIo::collectEvents(Events& events) {
    bool hangUp = terminal.orphaned;
    // Cleared before the flags are read: a signal that comes meanwhile is seen now or next time.
    if (signalFlags.any != 0) {
        signalFlags.any = 0;
        if (signalFlags.hangup != 0) hangUp = true;
        if (take(signalFlags.breakKey)) events.breakKey = true;
        if (take(signalFlags.stop)) events.stop = true;
        if (take(signalFlags.resume)) events.resume = true;
        if (take(signalFlags.resize)) events.resize = true;
    }
    if (hangUp) events.hangUp = true;
    if (terminal.breakFd >= 0 && !hangUp) readBreakTerminal(terminal);
    if (terminal.breakTyped) {
        terminal.breakTyped = false;
        events.breakKey = true;
    }
}

// With no terminal at all there is nothing to give back, and it stops as in the foreground.
bool SystemIo::inForeground() {
    return terminal.modesFd < 0 || posix::inForeground(terminal.modesFd);
}

void SystemIo::suspend() {
    if (inForeground()) {
        if (terminal.modesChanged && holder() == Holder::Program)
            posix::setModesAnyway(terminal.modesFd, terminal.savedModes);
        posix::stopSelf(SIGTSTP);
    } else {
        // Never the program's to give back from the background: it only waits.
        posix::stopSelf(SIGTTIN);
    }
    // The continue, and any change of size while stopped, are served by the repaint to come.
    signalFlags.resume = 0;
    signalFlags.resize = 0;
}

void SystemIo::retakeTerminal(bool modes) {
    const posix::Foreground waited = posix::waitForForeground(terminal.modesFd);
    signalFlags.resume = 0;
    if (waited == posix::Foreground::Never) terminal.orphaned = true;
    if (waited == posix::Foreground::Held && modes && terminal.modesChanged)
        posix::setModes(terminal.modesFd, terminal.runModes, TCSANOW);
}

void SystemIo::waitForEvents(std::int64_t timeoutMs) {
    posix::Ready ready;
    posix::waitInput(-1, -1, timeoutMs, ready);
}

SystemIo::ReadResult SystemIo::readKeys(std::uint8_t* buffer, std::size_t size, std::size_t& count,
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
    const ReadResult read =
        posix::readNow(inputFd, terminal.keysFromTerminal, ready.firstHungUp, buffer, size, count);
    return read == ReadResult::Failed && terminal.keysFromTerminal ? terminalFailed(terminal)
                                                                   : read;
}

void SystemIo::dropTypedAhead() {
    if (terminal.modesChanged) ::tcflush(terminal.modesFd, TCIFLUSH);
}

std::size_t SystemIo::keysUnread() {
    return terminal.keysFromTerminal ? posix::bytesUnread(inputFd) : 0;
}

SystemIo::WriteResult SystemIo::writeScreen(std::string_view bytes, std::size_t& written,
                                            std::int64_t timeoutMs, bool watchKeys) {
    written = 0;
    if (terminal.screenFd < 0) return WriteResult::Failed;
    // While the keys come from a pipe the screen's terminal is watched for the break key alone.
    int keysFd = watchKeys && terminal.keysFromTerminal ? inputFd : -1;
    if (terminal.breakFd >= 0) keysFd = terminal.breakFd;
    std::string_view rest = bytes;
    const WriteResult result = posix::writeWithin(terminal.screenFd, rest, keysFd, timeoutMs);
    written = bytes.size() - rest.size();
    // The break key alone counts at the screen's terminal: it is looked for, as a signal is.
    if (result != WriteResult::Keys || terminal.breakFd < 0) return result;
    readBreakTerminal(terminal);
    return WriteResult::Interrupted;
}

SystemIo::WriteResult SystemIo::writeOutput(std::string_view bytes, std::size_t& written,
                                            std::int64_t timeoutMs, int& error) {
    std::string_view rest = bytes;
    const WriteResult result = posix::writeWithin(outputFd, rest, -1, timeoutMs);
    error = errno;
    written = bytes.size() - rest.size();
    return result;
}

void SystemIo::closeOutput() {
    struct stat output {};
    struct stat error {};
    const bool errorToo = ::fstat(outputFd, &output) == 0 && ::fstat(STDERR_FILENO, &error) == 0 &&
                          S_ISFIFO(output.st_mode) && output.st_dev == error.st_dev &&
                          output.st_ino == error.st_ino;
    ::close(outputFd);
    if (errorToo) ::close(STDERR_FILENO);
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
