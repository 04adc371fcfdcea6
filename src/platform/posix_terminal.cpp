#include "platform/posix_terminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "console/console.hpp"

namespace platform::posix {

SignalFlags signalFlags;

namespace {

// Signals whose handlers only record them. They are blocked while the flags are checked before
// a wait, and let through atomically by the wait itself.
constexpr std::array recordedSignals{SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};

// Signals that would end the program at once: the terminal is given back before that happens.
constexpr std::array fatalSignals {
#if !defined(__SANITIZE_ADDRESS__)
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
#endif
        SIGTRAP, SIGSYS, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
        SIGPWR, SIGSTKFLT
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
            signalFlags.stop = 1;
            break;
        case SIGCONT:
            signalFlags.resume = 1;
            break;
        default:
            signalFlags.breakKey = 1;
            break;
    }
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
    ::raise(signal);
}

sigset_t recordedSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : recordedSignals)
        sigaddset(&set, s);
    return set;
}

}  // namespace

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
    action.sa_flags = SA_RESTART;
    action.sa_mask = recordedSet();
    for (const int s : recordedSignals)
        ::sigaction(s, &action, nullptr);

    struct sigaction fatal {};
    fatal.sa_handler = restoreAndDie;
    fatal.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&fatal.sa_mask);
    for (const int s : fatalSignals)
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
    // Keys one at a time, unechoed, no literal-next; signals stay for the break key, and the
    // QUIT character flushes the keys typed ahead.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | NOFLSH);
    raw.c_lflag |= ISIG;
    raw.c_cc[VQUIT] = console::breakByte;
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    // A read returns what is there, even nothing: the break key flushes the keys that woke the
    // wait, and a read that then blocked would hold the program with the break unseen.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return raw;
}

bool setModes(int fd, const termios& modes, int when) {
    while (::tcsetattr(fd, when, &modes) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

ReadResult readInput(int fd, bool terminal, std::uint8_t* buffer, std::size_t size,
                     std::size_t& count, std::int64_t timeoutMs) {
    count = 0;
    const sigset_t recorded = recordedSet();
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &recorded, &previous);
    // A signal that came in before the block is seen here; one that comes later ends the wait.
    const SignalFlags& f = signalFlags;
    if (f.breakKey != 0 || f.hangup != 0 || f.resize != 0 || f.stop != 0 || f.resume != 0) {
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        return ReadResult::Interrupted;
    }
    pollfd input{fd, POLLIN, 0};
    timespec timeout{};
    if (timeoutMs >= 0) {
        timeout.tv_sec = static_cast<time_t>(timeoutMs / 1000);
        timeout.tv_nsec = static_cast<long>(timeoutMs % 1000 * 1000000);
    }
    const int ready = ::ppoll(&input, 1, timeoutMs >= 0 ? &timeout : nullptr, &previous);
    const int pollErrno = errno;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (ready < 0) return pollErrno == EINTR ? ReadResult::Interrupted : ReadResult::Failed;
    if (ready == 0) return ReadResult::Timeout;
    if ((input.revents & POLLNVAL) != 0) return ReadResult::Failed;

    const ssize_t n = ::read(fd, buffer, size);
    if (n > 0) {
        count = static_cast<std::size_t>(n);
        return ReadResult::Bytes;
    }
    // Nothing from a terminal is an end only when it has hung up; otherwise its keys were
    // flushed after the wait saw them.
    if (n == 0) {
        const bool hungUp = (input.revents & (POLLHUP | POLLERR)) != 0;
        return !terminal || hungUp ? ReadResult::End : ReadResult::Interrupted;
    }
    if (errno == EINTR || errno == EAGAIN) return ReadResult::Interrupted;
    return ReadResult::Failed;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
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

void stopSelf() {
    struct sigaction original {};
    struct sigaction stopDefault {};
    stopDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGTSTP, &stopDefault, &original);
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stopSet, nullptr);
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &original, nullptr);
}

}  // namespace platform::posix
