/*
 * Follows a forked child with ptrace up to its exit and reads its memory figures from /proc there.
 * The child calls allowTrace before execve; the parent then calls traceUntilExit once and
 * serviceTrace repeatedly until it returns something other than None. After ExitStop the child is
 * detached and the caller still has to reap it; after Ended it has already been reaped.
 */
#include "exit_memory.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

namespace bench {
namespace {

std::string readProc(pid_t pid, const char* name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// The value in kB of a "Name:   123 kB" line.
long fieldKib(std::string_view text, std::string_view name) {
    std::size_t at = 0;
    // A match counts only at the start of a line, so a longer name that ends in the same text is
    // passed over.
    while ((at = text.find(name, at)) != std::string_view::npos) {
        if (at == 0 || text[at - 1] == '\n') break;
        ++at;
    }
    if (at == std::string_view::npos) return -1;
    std::string_view rest = text.substr(at + name.size());
    // The clamp covers a field with nothing but blanks after it, where find_first_not_of returns
    // npos.
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    long value = -1;
    std::from_chars(rest.data(), rest.data() + rest.size(), value);
    return value;
}

void readMemory(pid_t pid, ExitMemory& memory) {
    const std::string status = readProc(pid, "status");
    const std::string rollup = readProc(pid, "smaps_rollup");
    memory.hwmKib = fieldKib(status, "VmHWM:");
    memory.rssKib = fieldKib(rollup, "Rss:");
    memory.anonKib = fieldKib(rollup, "Anonymous:");
    // Without the guard, a missing anonymous figure of -1 would turn 900 kB resident into 901 kB
    // of file pages.
    memory.fileKib =
        memory.rssKib >= 0 && memory.anonKib >= 0 ? memory.rssKib - memory.anonKib : -1;
    memory.read = memory.hwmKib >= 0 && memory.rssKib >= 0;
}

}  // namespace

bool allowTrace() {
    return ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0;
}

bool traceUntilExit(pid_t pid) {
    int status = 0;
    // The first stop is the SIGTRAP that a traced execve raises.
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;
    const long options = PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL;
    // If the options are refused the child is detached, so that it runs on untraced instead of
    // staying stopped.
    const bool set = ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, options) == 0;
    ::ptrace(set ? PTRACE_CONT : PTRACE_DETACH, pid, nullptr, nullptr);
    return set;
}

TraceEvent serviceTrace(pid_t pid, ExitMemory& memory, int& status, rusage& usage) {
    int s = 0;
    rusage u{};
    const pid_t r = ::wait4(pid, &s, WNOHANG, &u);
    if (r != pid) return TraceEvent::None;
    if (WIFEXITED(s) || WIFSIGNALED(s)) {
        status = s;
        usage = u;
        return TraceEvent::Ended;
    }
    if (!WIFSTOPPED(s)) return TraceEvent::None;
    if ((s >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
        // Must come before the detach: once let go, the child finishes exiting and its address
        // space is gone.
        readMemory(pid, memory);
        ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
        return TraceEvent::ExitStop;
    }
    // SIGTRAP is taken as a product of tracing and dropped; another signal, such as SIGTERM, is
    // delivered when the child resumes.
    const int signal = WSTOPSIG(s);
    ::ptrace(PTRACE_CONT, pid, nullptr, signal == SIGTRAP ? 0 : signal);
    return TraceEvent::None;
}

}  // namespace bench
