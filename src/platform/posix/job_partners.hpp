// The other programs of the run's job: those of its process group that are not its callers,
// such as a pager on its output and whatever feeds the pager. Read from /proc, where there is
// one; elsewhere none are found.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::posix {

// What /proc/PID/stat says of a process that matters here.
struct ProcessStat {
    char state = '?';
    pid_t parent = 0;
    pid_t group = 0;
    std::uint64_t started = 0;  // clock ticks after boot: with the pid, names the process
};
// Reads a /proc/PID/stat line; false when it is not one. The program's name, in parentheses,
// may itself hold blanks and parentheses.
bool parseProcessStat(std::string_view line, ProcessStat& stat);

// One process as it was seen: its pid alone may be taken by another once it has ended.
struct ProcessMark {
    pid_t pid = 0;
    std::uint64_t started = 0;
};

// The processes of the program's process group other than itself and its callers (a shell
// without job control runs its pipelines in its own group, and waits for them).
std::vector<ProcessMark> jobPartners();
// Whether each of them has ended: gone, or dead and not yet reaped.
bool allEnded(const std::vector<ProcessMark>& marks);

}  // namespace platform::posix
