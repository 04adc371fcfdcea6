#include "pty_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace bench {
namespace {

// Written by the forked child, read by the benchmark: a page shared across fork, so that the
// child stores the exec moment without a system call between the clock and execve.
struct ExecStamp {
    std::atomic<std::int64_t> execNs;
    std::atomic<long> preExecRssKib;
    std::atomic<int> execErrno;
    std::atomic<int> traceState;  // 0 not asked yet, 1 traced, 2 not allowed
    std::atomic<bool> addressesFixed;
};

ExecStamp* sharedStamp() {
    static ExecStamp* stamp = [] {
        void* page = ::mmap(nullptr, sizeof(ExecStamp), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return page == MAP_FAILED ? nullptr : new (page) ExecStamp{};
    }();
    return stamp;
}

// The resident size from /proc/self/statm, with only system calls and no allocation.
long residentKib() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::array<char, 128> text{};
    const ssize_t n = ::read(fd, text.data(), text.size() - 1);
    ::close(fd);
    if (n <= 0) return -1;
    const char* p = text.data();
    while (*p != ' ' && *p != '\0')
        ++p;  // skip the total size
    long pages = 0;
    for (++p; *p >= '0' && *p <= '9'; ++p)
        pages = pages * 10 + (*p - '0');
    return pages * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Whether the mark lies in the stream from `first` on, given that it did not end before `from`.
bool markArrived(const std::string& stream, std::size_t first, std::size_t from,
                 std::string_view mark) {
    if (mark.empty()) return true;
    const std::size_t overlap = mark.size() - 1;
    const std::size_t start = from >= first + overlap ? from - overlap : first;
    return stream.find(mark, start) != std::string::npos;
}

// The child tells whether it may be traced before its execve; waits at most a second for it.
bool childTraced(const ExecStamp& stamp) {
    for (int i = 0; i < 10000; ++i) {
        const int state = stamp.traceState.load();
        if (state != 0) return state == 1;
        ::usleep(100);
    }
    return false;
}

void service(PtyProcess& process) {
    if (!process.traced) return;
    switch (serviceTrace(process.pid, process.exitMemory, process.reapedInfo.status,
                         process.reapedInfo.usage)) {
        case TraceEvent::None:
            break;
        case TraceEvent::ExitStop:
            process.traced = false;
            break;
        case TraceEvent::Ended:
            process.traced = false;
            process.reaped = true;
            break;
    }
}

}  // namespace

std::int64_t monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool startInPty(const std::vector<std::string>& argv, const StartOptions& options,
                PtyProcess& process, std::string& error) {
    ExecStamp* stamp = sharedStamp();
    if (stamp == nullptr || argv.empty()) {
        error = "no shared page for the exec moment";
        return false;
    }
    stamp->execNs = 0;
    stamp->preExecRssKib = -1;
    stamp->execErrno = 0;
    stamp->traceState = 0;
    stamp->addressesFixed = false;
    // Everything the child needs is prepared here: it only reads the clock and calls execve.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> environment;
    for (const std::string& variable : options.environment)
        environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);

    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        error = std::string("forkpty: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        if (options.sampleRss) stamp->preExecRssKib = residentKib();
        // A container's system call filter may refuse this; the run then says so.
        if (options.fixedAddresses) stamp->addressesFixed = ::personality(ADDR_NO_RANDOMIZE) != -1;
        if (options.traceExit) stamp->traceState = allowTrace() ? 1 : 2;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        stamp->execNs = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
        ::execve(args[0], args.data(), environment.data());
        stamp->execErrno = errno;
        ::_exit(127);
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    process = PtyProcess{};
    process.pid = pid;
    process.master = master;
    if (options.traceExit && childTraced(*stamp)) process.traced = traceUntilExit(pid);
    return true;
}

ReadResult readOutput(PtyProcess& process, std::string& stream, const ReadRule& rule) {
    constexpr std::int64_t ms = 1'000'000;
    ReadResult result;
    const std::int64_t deadline = monotonicNs() + rule.timeoutMs * ms;
    const std::size_t start = stream.size();
    bool marked = rule.mark.empty();
    std::int64_t lastByte = 0;
    std::array<char, 4096> buffer{};
    for (;;) {
        service(process);
        const std::int64_t now = monotonicNs();
        if (now >= deadline) break;
        const bool complete = marked && stream.size() > start && !rule.untilExit;
        if (complete && now - lastByte >= rule.quietMs * ms) {
            result.end = ReadEnd::Complete;
            break;
        }
        std::int64_t wait = complete ? lastByte + rule.quietMs * ms - now : deadline - now;
        // A traced program stops at its exit with the terminal still open: look often.
        if (process.traced) wait = std::min(wait, 5 * ms);
        pollfd master{process.master, POLLIN, 0};
        const int ready = ::poll(&master, 1, static_cast<int>((wait + ms - 1) / ms));
        if (ready <= 0) continue;
        const ssize_t n = ::read(process.master, buffer.data(), buffer.size());
        if (n > 0) {
            lastByte = monotonicNs();
            const std::size_t before = stream.size();
            stream.append(buffer.data(), static_cast<std::size_t>(n));
            if (!marked && markArrived(stream, start, before, rule.mark)) {
                marked = true;
                result.markNs = lastByte;
                if (rule.stopAtMark) {
                    result.end = ReadEnd::Complete;
                    break;
                }
            }
        } else if (n == 0 || errno != EINTR) {
            // EIO: every copy of the terminal's other end is closed, the program has ended.
            result.end = ReadEnd::Closed;
            break;
        }
    }
    if (ExecStamp* stamp = sharedStamp()) {
        process.execNs = stamp->execNs;
        process.preExecRssKib = stamp->preExecRssKib;
        process.execErrno = stamp->execErrno;
        process.addressesFixed = stamp->addressesFixed;
    }
    return result;
}

bool sendByte(const PtyProcess& process, char byte) {
    for (;;) {
        const ssize_t n = ::write(process.master, &byte, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

ExitInfo finish(PtyProcess& process) {
    ExitInfo info = process.reapedInfo;
    while (process.pid > 0 && !process.reaped) {
        if (::wait4(process.pid, &info.status, 0, &info.usage) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (!WIFSTOPPED(info.status)) break;
        // Still traced (the benchmark gave up on it before its exit): let it go on.
        ::ptrace(PTRACE_DETACH, process.pid, nullptr, nullptr);
    }
    if (process.master >= 0) ::close(process.master);
    process.pid = -1;
    process.master = -1;
    process.traced = false;
    return info;
}

ExitInfo killAndReap(PtyProcess& process) {
    if (process.pid > 0 && !process.reaped) ::kill(process.pid, SIGKILL);
    return finish(process);
}

}  // namespace bench
