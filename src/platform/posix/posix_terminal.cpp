#include "platform/posix/posix_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>
#include <ctime>

#include <algorithm>
#include <array>
#include <cerrno>

namespace platform::posix {

SignalFlags signalFlags;

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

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
    SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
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

// Set while the timer that bounds a write runs: its SIGALRM only ends the write. Any other is
// fatal, as the signals above are.
volatile std::sig_atomic_t writeTimerRunning = 0;

// The modes a hang-up gives back at once, from its handler: when the program's caller has
// gone, the shell takes the terminal back a moment later and keeps the modes it finds then.
struct HangUpRestore {
    int fd = -1;
    termios run{};
    termios saved{};
};
HangUpRestore hangUpRestore;

void giveModesBackNow() {
    const HangUpRestore& h = hangUpRestore;
    termios now{};
    if (h.fd < 0 || ::tcgetattr(h.fd, &now) != 0 || !sameModes(now, h.run)) return;
    ::tcsetattr(h.fd, TCSANOW, &h.saved);
    ::tcflush(h.fd, TCIFLUSH);
}

void recordSignal(int signal) {
    switch (signal) {
        case SIGHUP:
            signalFlags.hangup = 1;
            giveModesBackNow();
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

// The signals that end a run.
constexpr std::array endingSignals{SIGINT, SIGTERM, SIGQUIT, SIGHUP};

void endProgram(int /*signal*/) {
    ::_exit(0);
}

void restoreAndDie(int signal) {
    const int savedErrno = errno;
    if (fatalRestore.outputFd >= 0) {
        // A terminal that reads nothing cannot hold the end: the write gets a second.
        writeTimerRunning = 1;
        ::alarm(1);
        [[maybe_unused]] const ssize_t written =
            ::write(fatalRestore.outputFd, fatalRestore.bytes.data(), fatalRestore.length);
        ::alarm(0);
        writeTimerRunning = 0;
    }
    if (fatalRestore.terminalFd >= 0)
        ::tcsetattr(fatalRestore.terminalFd, TCSANOW, &fatalRestore.modes);
    errno = savedErrno;
    // The handler was reset to the default on entry: raising again ends the program once this
    // handler returns.
    static_cast<void>(::raise(signal));
}

void onAlarm(int signal) {
    if (writeTimerRunning != 0) return;
    struct sigaction fatal {};
    fatal.sa_handler = SIG_DFL;
    ::sigaction(signal, &fatal, nullptr);
    restoreAndDie(signal);
}

// Built once: every wait blocks these signals.
const sigset_t& recordedSet() {
    static const sigset_t set = [] {
        sigset_t built;
        sigemptyset(&built);
        for (const int s : recordedSignals)
            sigaddset(&built, s);
        return built;
    }();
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

// Bytes waiting to be read on fd; -1 when that cannot be told (a terminal that has hung up).
int waitingBytes(int fd) {
#if defined(FIONREAD)
    int waiting = 0;
    return fd >= 0 && ::ioctl(fd, FIONREAD, &waiting) == 0 ? waiting : -1;
#else
    return fd >= 0 ? -1 : 0;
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

    // Not restarted, so that it ends the write it bounds; not deferred, so that the fatal
    // path's own timer can end that path's write.
    struct sigaction alarm {};
    alarm.sa_handler = onAlarm;
    alarm.sa_flags = SA_NODEFER;
    sigemptyset(&alarm.sa_mask);
    ::sigaction(SIGALRM, &alarm, nullptr);

    // A reader that has gone and a file at its size limit are failures of the write that meets
    // them, told as such, not deaths.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

termios rawModes(const termios& original, bool keepOutputProcessing) {
    termios raw = original;
    // Input: no break signal, no CR to LF, no parity check or stripping, no flow control keys.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    // Output: the program places every character itself, so nothing is translated; or, kept,
    // processed as the terminal had it but for what would change the program's bytes. (Its own
    // line feeds come in column 1, where ONLCR changes nothing.)
    if (keepOutputProcessing) {
        raw.c_oflag &= ~static_cast<tcflag_t>(OCRNL | ONOCR | ONLRET);
#if defined(OLCUC)
        raw.c_oflag &= ~static_cast<tcflag_t>(OLCUC);
#endif
    } else {
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    }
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
    if (waitForForeground(fd) != Foreground::Held) return false;
    while (::tcsetattr(fd, when, &modes) != 0) {
        if (errno != EINTR || waitForForeground(fd) != Foreground::Held) return false;
    }
    return true;
}

bool inForeground(int fd) {
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground < 0 || foreground == ::getpgrp();
}

bool orphanedInBackground(int fd) {
    termios modes{};
    if (::tcgetattr(fd, &modes) != 0) return false;
    // A change of modes from the background, with SIGTTOU neither blocked nor ignored, fails
    // with EIO when the process group is orphaned; otherwise it stops the group (this handler
    // only lets the call return, and the caller stops the program itself).
    struct sigaction noteOnly {};
    noteOnly.sa_handler = recordSignal;
    sigemptyset(&noteOnly.sa_mask);
    struct sigaction original {};
    ::sigaction(SIGTTOU, &noteOnly, &original);
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigset_t previous;
    ::sigprocmask(SIG_UNBLOCK, &ttou, &previous);
    const bool orphaned = ::tcsetattr(fd, TCSANOW, &modes) != 0 && errno == EIO;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    ::sigaction(SIGTTOU, &original, nullptr);
    return orphaned;
}

bool endRequested() {
    return signalFlags.breakKey != 0 || signalFlags.hangup != 0;
}

Foreground waitForForeground(int fd) {
    if (fd < 0 || inForeground(fd)) return Foreground::Held;
    while (!inForeground(fd)) {
        if (endRequested()) return Foreground::Ended;
        // An orphaned process group is never brought to the foreground: nobody is left to
        // continue it, and the system does not even stop it.
        if (orphanedInBackground(fd)) return Foreground::Never;
        if (inForeground(fd)) break;
        stopSelf(SIGTTOU);
    }
    // The stop that a refused read or write raised has been served.
    signalFlags.stop = 0;
    return Foreground::Held;
}

Foreground waitForForegroundAtStart(int fd) {
    if (fd < 0 || inForeground(fd)) return Foreground::Held;
    // Nothing is taken yet, so nothing needs giving back: a signal that ends the program
    // ends it at once, while it waits (stopped in the background).
    struct sigaction endAtOnce {};
    endAtOnce.sa_handler = endProgram;
    sigemptyset(&endAtOnce.sa_mask);
    sigset_t ending;
    sigemptyset(&ending);
    for (const int s : endingSignals) {
        ::sigaction(s, &endAtOnce, nullptr);
        sigaddset(&ending, s);
    }
    sigset_t previous;
    ::sigprocmask(SIG_UNBLOCK, &ending, &previous);
    const Foreground waited = waitForForeground(fd);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return waited;
}

void prepareHangUpRestore(int fd, const termios& runModes, const termios& savedModes) {
    hangUpRestore.run = runModes;
    hangUpRestore.saved = savedModes;
    hangUpRestore.fd = fd;
}

void hangUpWithParent() {
#if defined(__linux__)
    ::prctl(PR_SET_PDEATHSIG, SIGHUP);
#endif
}

bool setModesAnyway(int fd, const termios& modes) {
    // With SIGTTOU held back a change of modes is allowed from the background too, even in an
    // orphaned process group.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &ttou, &previous);
    int result = 0;
    do {
        result = ::tcsetattr(fd, TCSANOW, &modes);
    } while (result != 0 && errno == EINTR);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return result == 0;
}

namespace {

ReadResult waitFor(int fd, short events, int alsoFd, std::int64_t timeoutMs, Ready& ready) {
    ready = Ready{};
    const sigset_t& recorded = recordedSet();
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &recorded, &previous);
    // A signal that came in before the block and has not been looked at is seen here; one that
    // comes later ends the wait.
    if (signalFlags.any != 0) {
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        return ReadResult::Interrupted;
    }
    std::array<pollfd, 2> inputs{pollfd{fd, events, 0}, pollfd{alsoFd, POLLIN, 0}};
    timespec timeout{};
    if (timeoutMs >= 0) {
        timeout.tv_sec = static_cast<time_t>(timeoutMs / 1000);
        timeout.tv_nsec = static_cast<long>(timeoutMs % 1000 * 1000000);
    }
    const nfds_t count = alsoFd >= 0 ? 2 : 1;
    int n = pollWithMask(inputs.data(), count, timeoutMs >= 0 ? &timeout : nullptr, &previous);
    int pollErrno = errno;
    if (n < 0 && pollErrno == EINVAL) {
        // No descriptor may be polled at all (RLIMIT_NOFILE 0): look, then sleep a little, as
        // long as no signal comes.
        const auto look = [&] {
            inputs[0].revents = events == POLLOUT || waitingBytes(fd) != 0 ? events : short{0};
            inputs[1].revents = count == 2 && waitingBytes(alsoFd) != 0 ? POLLIN : 0;
            return (inputs[0].revents | inputs[1].revents) != 0 ? 1 : 0;
        };
        n = look();
        if (n == 0) {
            // tv_nsec is a long, of 32 bits on 32-bit systems.
            const timespec nap{
                0, static_cast<long>(std::min<std::int64_t>(timeoutMs < 0 ? 10 : timeoutMs, 10) *
                                     1000000)};
            const int slept = pollWithMask(nullptr, 0, &nap, &previous);
            pollErrno = errno;
            n = slept < 0 ? -1 : look();
            // Not yet the whole wait: the caller looks at the events and asks again.
            if (n == 0 && (timeoutMs < 0 || timeoutMs > 10)) {
                n = -1;
                pollErrno = EINTR;
            }
        }
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (n < 0) return pollErrno == EINTR ? ReadResult::Interrupted : ReadResult::Failed;
    if (n == 0) return ReadResult::Timeout;
    if ((inputs[0].revents & POLLNVAL) != 0) return ReadResult::Failed;
    ready.first = inputs[0].revents != 0;
    ready.second = count == 2 && inputs[1].revents != 0;
    ready.firstHungUp = (inputs[0].revents & (POLLHUP | POLLERR)) != 0;
    return ReadResult::Bytes;
}

}  // namespace

ReadResult waitInput(int fd, int alsoFd, std::int64_t timeoutMs, Ready& ready) {
    return waitFor(fd, POLLIN, alsoFd, timeoutMs, ready);
}

std::size_t bytesUnread(int fd) {
    const int waiting = waitingBytes(fd);
    return waiting > 0 ? static_cast<std::size_t>(waiting) : 0;
}

ReadResult waitRoom(int fd, int keysFd, std::int64_t timeoutMs, Ready& ready) {
    const ReadResult waited = waitFor(fd, POLLOUT, keysFd, timeoutMs, ready);
    // A terminal that has hung up has room for nothing: the write that follows says so.
    return waited;
}

ReadResult readNow(int fd, bool terminal, bool hungUp, std::uint8_t* buffer, std::size_t size,
                   std::size_t& count) {
    count = 0;
    if (terminal) {
        // Another program on the same terminal (a pager) may have set a minimum count or a
        // time for reads: only what is there is read, so that no read ever waits for a key.
        pollfd input{fd, POLLIN, 0};
        if (::poll(&input, 1, 0) < 0) {
            // With no descriptor allowed to be polled the count alone tells.
            if (errno == EINVAL && waitingBytes(fd) == 0) return ReadResult::Interrupted;
            if (errno != EINVAL)
                return errno == EINTR ? ReadResult::Interrupted : ReadResult::Failed;
        } else if ((input.revents & POLLNVAL) != 0) {
            return ReadResult::Failed;
        } else if ((input.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            return ReadResult::Interrupted;
        }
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

namespace {

// The longest a write may wait inside the system: a terminal with less room than the bytes
// holds a blocking write until the timer ends it, and the keys and the clock are looked at.
// (A pseudo-terminal does not always report the room its reader makes, either.)
constexpr std::int64_t writeSliceMs = 20;

ssize_t writeForAtMost(int fd, std::string_view bytes, std::int64_t ms) {
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
    writeTimerRunning = 1;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    const int writeErrno = errno;
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    writeTimerRunning = 0;
    errno = writeErrno;
    return n;
}

}  // namespace

WriteResult writeWithin(int fd, std::string_view& bytes, int keysFd, std::int64_t timeoutMs) {
    const std::int64_t deadline = timeoutMs < 0 ? -1 : monotonicMs() + timeoutMs;
    bool roomSeen = true;  // tried at once: a terminal mostly has room
    while (!bytes.empty()) {
        const std::int64_t left = deadline < 0 ? writeSliceMs : deadline - monotonicMs();
        if (roomSeen || left > 0) {
            const ssize_t n =
                writeForAtMost(fd, bytes, std::clamp<std::int64_t>(left, 1, writeSliceMs));
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) errno = EIO;
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) return WriteResult::Failed;
            // A refused write from the background, or another signal: look at it.
            if (signalFlags.any != 0) return WriteResult::Interrupted;
        }
        if (deadline >= 0 && monotonicMs() >= deadline) return WriteResult::Timeout;
        // No room: wait for it, for keys, for a signal or for the deadline.
        const std::int64_t wait =
            deadline < 0 ? writeSliceMs : std::clamp<std::int64_t>(left, 0, writeSliceMs);
        Ready ready;
        errno = 0;
        const ReadResult waited = waitRoom(fd, keysFd, wait, ready);
        if (waited == ReadResult::Interrupted) return WriteResult::Interrupted;
        if (waited == ReadResult::Failed) {
            if (errno == 0) errno = EBADF;  // not open at all
            return WriteResult::Failed;
        }
        if (waited == ReadResult::Bytes && ready.second) return WriteResult::Keys;
        roomSeen = waited == ReadResult::Bytes;
    }
    return WriteResult::All;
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
