/*
 * Scans /proc for live processes in the program's own process group, leaving out the program and
 * its chain of parents, and later tells whether the ones found have ended. jobPartners keeps each
 * pid with its start time; allEnded reads the stat lines again and compares. Both rest on statOf,
 * which builds the path, reads the line and hands it to parseProcessStat. Nothing is kept between
 * calls: the caller holds the marks. When /proc cannot be opened the list is empty, and allEnded
 * is true of an empty list, so a caller must check for that first.
 */
#include "platform/posix/job_partners.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace platform::posix {
namespace {

// Reads a number and the blank after it from the front of `rest`.
template <typename Number>
bool takeNumber(std::string_view& rest, Number& number) {
    // On failure `rest` is left as it was. From "12 34" it takes 12 and leaves "34".
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (error != std::errc{} || end == rest.data()) return false;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return true;
}

bool skipField(std::string_view& rest) {
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return false;
    rest.remove_prefix(blank + 1);
    return true;
}

std::optional<ProcessStat> statOf(pid_t pid) {
    constexpr std::string_view directory = "/proc/";
    constexpr std::string_view file = "/stat";
    std::array<char, 48> path{};  // zeroed: the name ends in a NUL
    char* at = std::copy(directory.begin(), directory.end(), path.data());
    // The limit keeps back room for "/stat" and the NUL: 48 - 5 - 1 = 42, which leaves 36 bytes
    // for the pid after "/proc/".
    at = std::to_chars(at, path.data() + path.size() - file.size() - 1, pid).ptr;
    std::copy(file.begin(), file.end(), at);
    const int fd = ::open(path.data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The line is a few hundred bytes; a name is at most 64.
    std::array<char, 1024> line{};
    const ssize_t got = ::read(fd, line.data(), line.size());
    ::close(fd);
    ProcessStat stat;
    if (got <= 0 || !parseProcessStat({line.data(), static_cast<std::size_t>(got)}, stat))
        return std::nullopt;
    return stat;
}

// Ended, though perhaps not yet reaped by its parent.
bool dead(const ProcessStat& stat) {
    return stat.state == 'Z' || stat.state == 'X';
}

std::vector<pid_t> callers() {
    std::vector<pid_t> chain;
    // A chain longer than this is not a chain of callers.
    constexpr std::size_t longestChain = 256;
    // Climbs from parent to parent, stopping before pid 1 or at 0. A caller whose stat cannot be
    // read still counts, but ends the climb.
    for (pid_t pid = ::getppid(); pid > 1 && chain.size() < longestChain;) {
        chain.push_back(pid);
        const std::optional<ProcessStat> stat = statOf(pid);
        if (!stat) break;
        pid = stat->parent;
    }
    return chain;
}

std::optional<pid_t> pidNamed(const char* name) {
    pid_t pid = 0;
    const std::string_view text(name);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    // The whole name must be a positive number, which passes over entries such as "self".
    if (error != std::errc{} || end != text.data() + text.size() || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace

bool parseProcessStat(std::string_view line, ProcessStat& stat) {
    // The last parenthesis ends the name: in "7 (a) b) S 1 7" what follows is " S 1 7". With no
    // '(' at all, find gives npos, which is greater than nameEnd, and the line is refused.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string_view::npos || line.find('(') > nameEnd) return false;
    std::string_view rest = line.substr(nameEnd + 1);
    if (rest.size() < 2 || rest.front() != ' ') return false;
    rest.remove_prefix(1);
    stat.state = rest.front();
    rest.remove_prefix(1);
    if (rest.empty() || rest.front() != ' ') return false;
    rest.remove_prefix(1);
    if (!takeNumber(rest, stat.parent) || !takeNumber(rest, stat.group)) return false;
    // From the session (the sixth field) to the start time (the 22nd).
    for (int field = 6; field < 22; ++field)
        if (!skipField(rest)) return false;
    return takeNumber(rest, stat.started);
}

std::vector<ProcessMark> jobPartners() {
    std::vector<ProcessMark> partners;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return partners;
    const pid_t self = ::getpid();
    const pid_t group = ::getpgrp();
    const std::vector<pid_t> chain = callers();
    while (const dirent* entry = ::readdir(processes)) {
        const std::optional<pid_t> pid = pidNamed(entry->d_name);
        if (!pid || *pid == self || std::ranges::find(chain, *pid) != chain.end()) continue;
        const std::optional<ProcessStat> stat = statOf(*pid);
        if (stat && stat->group == group && !dead(*stat)) partners.push_back({*pid, stat->started});
    }
    ::closedir(processes);
    return partners;
}

bool allEnded(const std::vector<ProcessMark>& marks) {
    return std::ranges::all_of(marks, [](const ProcessMark& mark) {
        const std::optional<ProcessStat> stat = statOf(mark.pid);
        // A mark of pid 500 started at 9000 has ended if pid 500 now shows 12000: another process
        // has the number.
        return !stat || stat->started != mark.started || dead(*stat);
    });
}

}  // namespace platform::posix
