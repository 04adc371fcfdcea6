// The program's memory read while it is stopped at its exit, its address space still whole.
//
// ru_maxrss is computed from the kernel's per-CPU approximations of the resident-page counters
// and varies from run to run by several pages per CPU; /proc at the exit stop is exact.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

namespace bench {

struct ExitMemory {
    bool read = false;
    long hwmKib = -1;   // VmHWM: the peak resident size
    long rssKib = -1;   // resident at exit, from the page tables (smaps_rollup)
    long anonKib = -1;  // of which anonymous: heap, stack, writable data
    long fileKib = -1;  // of which the program's file pages: code and read-only data
};

// In the forked child, before execve; false when tracing is not allowed here.
bool allowTrace();
// In the benchmark right after the fork: waits for the stop at execve and asks for a stop at
// the exit. False when the child could not be traced (it then runs untraced).
bool traceUntilExit(pid_t pid);

enum class TraceEvent { None, ExitStop, Ended };

// Looks, without waiting, whether the traced child stopped. At the exit stop its memory is read
// and the child let go; signals it stopped for are passed on. `status` and `usage` are set when
// it ended instead.
TraceEvent serviceTrace(pid_t pid, ExitMemory& memory, int& status, rusage& usage);

}  // namespace bench
