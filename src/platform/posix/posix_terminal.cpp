#include "platform/posix/posix_terminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>
#include <ctime>

#include <algorithm>
#include <array>
#include <cerrno>

namespace platform::posix {

SignalFlags signalFlags;

namespace {

// Signals whose handlers only record them. They are blocked while the flags are checked before
// a wait, and let through atomically by the wait itself.
constexpr std::array recordedSignals{SIGINT,  SIGTERM, SIGQUIT, SIGHUP, SIGWINCH,
                                     SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

// Signals that would end the program at once: the terminal is given back before that happens.
// Those a fault raises cannot be held back at start; the others can.
constexpr std::array faultSignals {
#if !defined(__SANITIZE_ADDRESS__)
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
#endif
        SIGTRAP, SIGSYS
};
constexpr std::array sentSignals {
    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
#if defined(SIGPWR)
        SIGPWR,
#endif
#if defined(SIGSTKFLT)
        SIGSTKFLT,
#endif
};

struct FatalRestore {
    int outputFd = -1;
    std::array<char, 64> bytes{};
    std::size_t length = 0;
    int terminalFd = -1;
    termios modes{};
};
FatalRestore fatalRestore;

void recordSignal(int signal) {
    switch (signal) {
        case SIGHUP:
            signalFlags.hangup = 1;
            break;
        case SIGWINCH:
            signalFlags.resize = 1;
            break;
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
            signalFlags.stop = 1;
            break;
        case SIGCONT:
            signalFlags.resume = 1;
            break;
        default:
            signalFlags.breakKey = 1;
            break;
    }
    signalFlags.any = 1;
}

void restoreAndDie(int signal) {
    const int savedErrno = errno;
    if (fatalRestore.outputFd >= 0) {
        [[maybe_unused]] const ssize_t written =
            ::write(fatalRestore.outputFd, fatalRestore.bytes.data(), fatalRestore.length);
    }
    if (fatalRestore.terminalFd >= 0)
        ::tcsetattr(fatalRestore.terminalFd, TCSANOW, &fatalRestore.modes);
    errno = savedErrno;
    // The handler was reset to the default on entry: raising again ends the program once this
    // handler returns.
    static_cast<void>(::raise(signal));
}

sigset_t recordedSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : recordedSignals)
        sigaddset(&set, s);
    return set;
}

// poll with the signal mask set atomically for the wait. macOS has no ppoll; its pselect serves,
// for descriptors that fit an fd_set (a terminal or pipe of this program always does).
int pollWithMask(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
#if defined(__APPLE__)
    fd_set readable;
    FD_ZERO(&readable);
    int highest = -1;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].fd < 0 || fds[i].fd >= FD_SETSIZE) continue;
        FD_SET(fds[i].fd, &readable);
        highest = std::max(highest, fds[i].fd);
    }
    const int n = ::pselect(highest + 1, &readable, nullptr, nullptr, timeout, mask);
    for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents =
            n > 0 && fds[i].fd >= 0 && fds[i].fd < FD_SETSIZE && FD_ISSET(fds[i].fd, &readable)
                ? POLLIN
                : 0;
    }
    return n;
#else
    return ::ppoll(fds, count, timeout, mask);
#endif
}

// How many bytes a read of the terminal can take without waiting for more, at most `size`: a
// read of no more than the terminal holds returns at once whatever its minimum count.
std::size_t bytesWaiting(int fd, std::size_t size) {
#if defined(FIONREAD)
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0)
        return std::min(size, static_cast<std::size_t>(waiting));
    // A terminal that has hung up holds nothing, and its read returns at once.
    return size;
#else
    // Without a count one byte is there for sure.
    return std::min<std::size_t>(size, 1);
#endif
}

}  // namespace

sigset_t blockSignals() {
    sigset_t set = recordedSet();
    for (const int s : sentSignals)
        sigaddset(&set, s);
    // A stop from the terminal is left alone: a program started in the background must be
    // stopped by it before it touches the terminal.
    sigdelset(&set, SIGTTIN);
    sigdelset(&set, SIGTTOU);
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &set, &previous);
    return previous;
}

void unblockSignals(const sigset_t& previous) {
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void prepareFatalRestore(int outputFd, std::string_view bytes, int terminalFd,
                         const termios* modes) {
    fatalRestore.length = std::min(bytes.size(), fatalRestore.bytes.size());
    for (std::size_t i = 0; i < fatalRestore.length; ++i)
        fatalRestore.bytes[i] = bytes[i];
    fatalRestore.outputFd = outputFd;
    if (modes != nullptr) fatalRestore.modes = *modes;
    fatalRestore.terminalFd = modes != nullptr ? terminalFd : -1;
}

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = recordSignal;
    action.sa_mask = recordedSet();
    for (const int s : recordedSignals) {
        // A read or a change of modes that the terminal refuses from the background must end
        // with EINTR, so that the stop is seen: restarted, it would only be refused again.
        action.sa_flags = s == SIGTTIN || s == SIGTTOU ? 0 : SA_RESTART;
        ::sigaction(s, &action, nullptr);
    }

    struct sigaction fatal {};
    fatal.sa_handler = restoreAndDie;
    fatal.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&fatal.sa_mask);
    for (const int s : faultSignals)
        ::sigaction(s, &fatal, nullptr);
    for (const int s : sentSignals)
        ::sigaction(s, &fatal, nullptr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

termios rawModes(const termios& original) {
    termios raw = original;
    // Input: no break signal, no CR to LF, no parity check or stripping, no flow control keys.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    // Output: the program places every character itself, so nothing is translated.
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    // Keys one at a time, unechoed, no literal-next, no signal characters: a signal from the
    // terminal would go to the whole foreground process group, the caller's script and the
    // rest of a pipeline included. The break byte is read like any other.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    // A read returns what is there, even nothing: the terminal is looked at for the break key
    // while the program writes, and such a look must never wait.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return raw;
}

bool setModes(int fd, const termios& modes, int when) {
    waitForForeground(fd);
    while (::tcsetattr(fd, when, &modes) != 0) {
        if (errno != EINTR) return false;
        waitForForeground(fd);
    }
    return true;
}

bool inForeground(int fd) {
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground < 0 || foreground == ::getpgrp();
}

void waitForForeground(int fd) {
    if (fd < 0 || inForeground(fd)) return;
    while (!inForeground(fd)) {
        stopSelf(SIGTTOU);
        // A process group without a shell to continue it is not stopped: look again later.
        if (!inForeground(fd)) ::poll(nullptr, 0, 100);
    }
    // The stop that a refused read or write raised has been served.
    signalFlags.stop = 0;
}

ReadResult waitInput(int fd, int alsoFd, std::int64_t timeoutMs, Ready& ready) {
    ready = Ready{};
    const sigset_t recorded = recordedSet();
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &recorded, &previous);
    // A signal that came in before the block is seen here; one that comes later ends the wait.
    const SignalFlags& f = signalFlags;
    if (f.breakKey != 0 || f.hangup != 0 || f.resize != 0 || f.stop != 0 || f.resume != 0) {
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        return ReadResult::Interrupted;
    }
    std::array<pollfd, 2> inputs{pollfd{fd, POLLIN, 0}, pollfd{alsoFd, POLLIN, 0}};
    timespec timeout{};
    if (timeoutMs >= 0) {
        timeout.tv_sec = static_cast<time_t>(timeoutMs / 1000);
        timeout.tv_nsec = static_cast<long>(timeoutMs % 1000 * 1000000);
    }
    const nfds_t count = alsoFd >= 0 ? 2 : 1;
    const int n =
        pollWithMask(inputs.data(), count, timeoutMs >= 0 ? &timeout : nullptr, &previous);
    const int pollErrno = errno;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (n < 0) return pollErrno == EINTR ? ReadResult::Interrupted : ReadResult::Failed;
    if (n == 0) return ReadResult::Timeout;
    if ((inputs[0].revents & POLLNVAL) != 0) return ReadResult::Failed;
    ready.first = inputs[0].revents != 0;
    ready.second = count == 2 && inputs[1].revents != 0;
    ready.firstHungUp = (inputs[0].revents & (POLLHUP | POLLERR)) != 0;
    return ReadResult::Bytes;
}

ReadResult readNow(int fd, bool terminal, bool hungUp, std::uint8_t* buffer, std::size_t size,
                   std::size_t& count) {
    count = 0;
    if (terminal) {
        // Another program on the same terminal (a pager) may have set a minimum count or a
        // time for reads: only what is there is read, so that no read ever waits for a key.
        pollfd input{fd, POLLIN, 0};
        if (::poll(&input, 1, 0) < 0)
            return errno == EINTR ? ReadResult::Interrupted : ReadResult::Failed;
        if ((input.revents & POLLNVAL) != 0) return ReadResult::Failed;
        if ((input.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return ReadResult::Interrupted;
        size = std::min(size, bytesWaiting(fd, size));
    }
    const ssize_t n = ::read(fd, buffer, size);
    if (n > 0) {
        count = static_cast<std::size_t>(n);
        return ReadResult::Bytes;
    }
    // Nothing from a terminal is an end only when it has hung up; otherwise there was nothing
    // yet, or its keys were flushed after the wait saw them.
    if (n == 0) return !terminal || hungUp ? ReadResult::End : ReadResult::Interrupted;
    if (errno == EINTR || errno == EAGAIN) return ReadResult::Interrupted;
    return ReadResult::Failed;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            // A terminal that refuses output from the background: wait to be brought back.
            waitForForeground(fd);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd output{fd, POLLOUT, 0};
            ::poll(&output, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

std::int64_t monotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool windowSize(int fd, int& rows, int& columns) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
    rows = size.ws_row;
    columns = size.ws_col;
    return true;
}

void stopSelf(int signal) {
    struct sigaction original {};
    struct sigaction stopDefault {};
    stopDefault.sa_handler = SIG_DFL;
    ::sigaction(signal, &stopDefault, &original);
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, signal);
    sigset_t previous;
    ::sigprocmask(SIG_UNBLOCK, &stopSet, &previous);
    static_cast<void>(::raise(signal));
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    ::sigaction(signal, &original, nullptr);
}

}  // namespace platform::posix
