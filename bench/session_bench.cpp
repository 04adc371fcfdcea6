// miaid-session-bench: runs the standard session through the real program in an 80x25
// pseudo-terminal and prints its figures as a table and as one JSON line.
//
//   miaid-session-bench [--check] [--runs N] [--quiet-ms MS] [--keys] [--no-tools]
//                       [--keep DIR] [--floor PROGRAM] PROGRAM
//
// --check exits with status 1 when the byte figures exceed their bounds (bytes up to the end
// of the report, bytes of the final copy, one byte per echoed key, direct colour against
// sixteen colours) or the instructions theirs.
// Times and memory never decide it. A session that cannot be measured always exits with
// status 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "figures.hpp"
#include "figures_output.hpp"
#include "paste_rate.hpp"
#include "session_runs.hpp"
#include "standard_session.hpp"

namespace bench {
namespace {

// The long paste: more than a terminal's input queue holds many times over. The best of a few
// runs is the rate: other work on the machine can only slow a run, never speed it up.
constexpr std::size_t pasteBytes = 8'000'000;
constexpr int pasteRuns = 3;

// The defaults hold when a flag is absent. parseOptions lets no object out with an empty program
// or with runs or quietMs below 1, so the measuring functions don't check these again.
struct Options {
    std::string program;
    // Empty means that there is no floor to time, and measureStartups then skips it.
    std::string floor;  // the no-op program timed for comparison; next to this one by default
    bool check = false;
    // Counted start-ups. One uncounted start-up comes before them, so 20 means 21 launches of the
    // program.
    int runs = 20;
    // The tool runs raise this to their own minimum: 50 ms under strace and 150 ms under
    // callgrind.
    int quietMs = 20;
    bool perKey = false;
    bool tools = true;
    std::string keepDir;
};

// Status 2 keeps a wrong command line apart from status 1, a failed measurement or check.
[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: miaid-session-bench [--check] [--runs N] [--quiet-ms MS] [--keys] "
                 "[--no-tools] [--keep DIR] [--floor PROGRAM] PROGRAM\n");
    std::exit(2);
}

// Asks the kernel for the running binary's path instead of using argv[0], so the result depends on
// neither the working directory nor PATH. For /opt/b/bench and the name "x" it gives /opt/b/x. An
// unreadable link gives an empty string, which the access test in parseOptions turns into "no
// floor".
std::string besideSelf(const char* name) {
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    if (n <= 0) return {};
    // readlink adds no terminator and returns the length, so without this cut the rest of the 4096
    // NULs would stay in the path.
    self.resize(static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/') + 1) + name;
}

Options parseOptions(int argc, char** argv) {
    Options o;
    // Set before the loop, so that --floor can replace it.
    o.floor = besideSelf("miaid-bench-floor");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the current flag. It moves the loop's own i, so the value isn't
        // read again as an option; a flag with nothing after it ends in usage.
        const auto value = [&] {
            if (i + 1 >= argc) usage();
            return std::string(argv[++i]);
        };
        if (a == "--check") {
            o.check = true;
        } else if (a == "--runs") {
            // atoi gives 0 for text that doesn't start with a number, so "--runs abc" is turned
            // away by the lower bound after the loop. The same goes for --quiet-ms.
            o.runs = std::atoi(value().c_str());
        } else if (a == "--quiet-ms") {
            o.quietMs = std::atoi(value().c_str());
        } else if (a == "--keys") {
            o.perKey = true;
        } else if (a == "--no-tools") {
            o.tools = false;
        } else if (a == "--keep") {
            o.keepDir = value();
        } else if (a == "--floor") {
            o.floor = value();
        } else if (!a.starts_with("-") && o.program.empty()) {
            // Only the first word without a dash lands here; a second one falls through to usage.
            // Flags may follow the program's name.
            o.program = a;
        } else {
            usage();
        }
    }
    if (o.program.empty() || o.runs < 1 || o.quietMs < 1) usage();
    // A floor that can't be executed is no error, even when it was asked for: the comparison is
    // just left out.
    if (::access(o.floor.c_str(), X_OK) != 0) o.floor.clear();
    return o;
}

// Gives the first executable match in PATH order, or nullopt, on which the callers skip their
// measurement with a note.
std::optional<std::string> findInPath(const char* name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        // After the last colon find returns npos, which min turns into the string's length. For
        // "/usr/bin:/bin" (13 characters) the ends are 8 and 13; start then becomes 14 and the
        // loop stops.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// A file that can't be opened gives an empty string, just as an empty file does, so callers can't
// tell the two apart.
std::string readWhole(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// Best effort: a file that can't be opened is passed over, and the exit status doesn't depend on
// it.
void writeWhole(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// The directory for the tools' logs: the one asked for, kept; or a temporary one, removed.
struct WorkDir {
    // Empty until openWorkDir succeeds; the destructor then has nothing to remove.
    std::string path;
    bool keep = false;
    std::vector<std::string> files;

    // Names a file in the directory and records it for removal. Every file a tool is to create
    // must get its name here: rmdir takes only an empty directory, so an unrecorded file would
    // leave the directory behind. Recording a file that is not created in the end does no harm,
    // since unlink's result is ignored.
    std::string file(const std::string& name) {
        files.push_back(path + "/" + name);
        return files.back();
    }
    ~WorkDir() {
        if (keep || path.empty()) return;
        for (const std::string& f : files)
            ::unlink(f.c_str());
        ::rmdir(path.c_str());
    }
};

// Changes dir only on success. With false returned, its path stays empty and its destructor does
// nothing.
bool openWorkDir(const Options& o, WorkDir& dir) {
    // A directory that already exists is used as it is, since mkdir's result isn't looked at.
    if (!o.keepDir.empty()) {
        ::mkdir(o.keepDir.c_str(), 0755);
        dir.path = o.keepDir;
        dir.keep = true;
        return true;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/miaid-bench.XXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a
    // writable string and is copied to dir only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    dir.path = pattern;
    return true;
}

struct Samples {
    std::vector<double> ms;
    std::vector<long> faults;

    // Needs at least one sample. The two lists are sorted separately, so afterwards entry i of one
    // no longer belongs to the same run as entry i of the other.
    Startup summary() {
        std::sort(ms.begin(), ms.end());
        std::sort(faults.begin(), faults.end());
        const std::size_t n = ms.size();
        // With 20 samples the median time is the mean of entries 9 and 10. The fault count is a
        // whole number and takes entry 10, the upper of the two.
        const double median = n % 2 == 1 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
        return Startup{ms.front(), median, ms.back(), static_cast<int>(n), faults[n / 2]};
    }
};

// The program's start-ups and the floor's, taken in turn so that both see the same load.
void measureStartups(const Options& o, Figures& f) {
    const Pace pace{o.quietMs, 3000};
    std::string error;
    Samples program;
    Samples floor;
    bool floorWorks = !o.floor.empty();
    // One run of each first, not counted, so that the binaries' pages are in the page cache.
    for (int i = -1; i < o.runs; ++i) {
        const std::optional<StartupSample> p = timeStartup({o.program}, pace, error);
        if (!p) {
            std::fprintf(stderr, "start-up: %s\n", error.c_str());
            // Leaves without start-up figures, but run still goes on to the sessions.
            return;
        }
        if (floorWorks) {
            const std::optional<StartupSample> q = timeStartup({o.floor}, pace, error);
            // One failed floor run ends the floor's timing for good, and its samples so far are
            // dropped below. The program's own timing continues.
            floorWorks = q.has_value();
            if (q && i >= 0) {
                floor.ms.push_back(q->ms);
                floor.faults.push_back(q->minorFaults);
            }
        }
        if (i < 0) continue;
        program.ms.push_back(p->ms);
        program.faults.push_back(p->minorFaults);
    }
    f.startup = program.summary();
    // floorWorks still being true means that every counted run added a floor sample, so summary
    // has at least one.
    if (floorWorks) f.floor = floor.summary();
}

// Repeats the standard session under strace. Any failure leaves f.writes unset with the reason in
// f.writesNote, and the benchmark carries on.
void countWrites(const Options& o, WorkDir& dir, const std::string& plainStream, Figures& f) {
    const std::optional<std::string> strace = findInPath("strace");
    if (!strace) {
        f.writesNote = "skipped: strace not found";
        std::fprintf(stderr, "strace not found: write calls skipped\n");
        return;
    }
    const std::string log = dir.file("strace.log");
    // The log needs the calls and their results, not the data, hence "-s 0"; "-f" follows child
    // processes too. Tracing slows the program, so the quiet time and the timeout are longer than
    // in a plain run: too short a quiet time could take a pause within a key's output for its end.
    const SessionRun run = runStandardSession(
        {*strace, "-f", "-qq", "-s", "0", "-e", "trace=read,write", "-o", log, "--", o.program},
        Pace{std::max(o.quietMs, 50), 10000}, StartOptions{});
    if (!run.error.empty()) {
        f.writesNote = "session under strace failed: " + run.error;
        return;
    }
    // A difference is only reported; the counts are still taken from this run.
    if (run.stream != plainStream)
        std::fprintf(stderr, "note: the output under strace differs from the plain run\n");
    f.writes = countTerminalWrites(readWhole(log), standardSession().size());
    if (!f.writes) f.writesNote = "no terminal reads or writes in the strace log";
}

void countInstructions(const Options& o, WorkDir& dir, const std::string& plainStream, Figures& f) {
    const std::optional<std::string> valgrind = findInPath("valgrind");
    if (!valgrind) {
        f.instructionsNote = "skipped: valgrind not found";
        std::fprintf(stderr, "valgrind not found: instructions skipped\n");
        return;
    }
    const std::string out = dir.file("callgrind.out");
    const std::string log = dir.file("valgrind.log");
    // The log file keeps valgrind's own messages off the terminal, where they would mix with the
    // program's output and spoil the comparison with the plain stream. Callgrind slows the program
    // far more than strace, hence the 150 ms of quiet and the timeout of a minute.
    const SessionRun run =
        runStandardSession({*valgrind, "--tool=callgrind", "--callgrind-out-file=" + out,
                            "--log-file=" + log, o.program},
                           Pace{std::max(o.quietMs, 150), 60000}, StartOptions{});
    if (!run.error.empty()) {
        f.instructionsNote = "session under callgrind failed: " + run.error;
        return;
    }
    if (run.stream != plainStream)
        std::fprintf(stderr, "note: the output under callgrind differs from the plain run\n");
    // Read only once the session is over, because callgrind writes its totals when the program
    // ends.
    f.instructions = callgrindTotal(readWhole(out));
    if (!f.instructions) f.instructionsNote = "no total in the callgrind output";
}

// The standard session in each colour mode the environment can choose.
void measureColours(const Options& o, Figures& f) {
    struct Mode {
        const char* name;
        std::vector<std::string> environment;
    };
    const Mode modes[] = {
        {"sixteen colours", {"TERM=xterm"}},
        {"256 colours", {"TERM=xterm-256color"}},
        {"direct colour", {"TERM=xterm-256color", "COLORTERM=truecolor"}},
    };
    for (const Mode& mode : modes) {
        StartOptions options;
        options.environment = mode.environment;
        const SessionRun run = runStandardSession({o.program}, Pace{o.quietMs, 3000}, options);
        const StreamFigures stream =
            run.error.empty() ? streamFigures(run.stream, run.keyOutput, standardSession())
                              : StreamFigures{};
        // The session's own error goes first; stream.error can be set only when the session itself
        // ran through.
        const std::string& error = run.error.empty() ? stream.error : run.error;
        if (!error.empty()) {
            // The modes are only of use side by side, so one failure drops those already measured.
            // The empty list is also what tells the colour check in run to print the note.
            f.colours.clear();
            f.coloursNote = std::string(mode.name) + ": " + error;
            return;
        }
        std::string environment;
        for (const std::string& variable : mode.environment)
            environment += (environment.empty() ? "" : " ") + variable;
        f.colours.push_back(
            ColourBytes{mode.name, environment, stream.bytesToReport, stream.finalCopyBytes});
    }
}

// Without a complete standard session there is nothing to report, so its failure returns 1 before
// anything is printed, with or without --check. Later measurements that fail leave a note or a
// message, and the rest still runs.
int run(const Options& o) {
    Figures f;
    measureStartups(o, f);

    // Stopped at its exit, so that its memory can be read exactly (see exit_memory.hpp).
    const SessionRun session =
        runStandardSession({o.program}, Pace{o.quietMs, 3000}, StartOptions{true, true});
    if (!session.error.empty()) {
        std::fprintf(stderr, "standard session: %s\n", session.error.c_str());
        return 1;
    }
    f.stream = streamFigures(session.stream, session.keyOutput, standardSession());
    if (!f.stream.error.empty()) {
        std::fprintf(stderr, "standard session: %s\n", f.stream.error.c_str());
        return 1;
    }
    f.peakRssKib = session.exit.usage.ru_maxrss;
    f.preExecRssKib = session.preExecRssKib;
    f.exitMemory = session.exitMemory;
    f.sessionMinorFaults = session.exit.usage.ru_minflt;
    // ru_maxrss also covers the forked child before execve, which is only the benchmark.
    if (f.preExecRssKib >= f.peakRssKib)
        std::fprintf(stderr, "note: ru_maxrss is no more than the forked benchmark's\n");

    // A separate session, so that the figures above come from a run with the system's usual
    // address layout. Its memory is kept only if the addresses really were fixed.
    const SessionRun fixed =
        runStandardSession({o.program}, Pace{o.quietMs, 3000}, StartOptions{false, true, true});
    if (!fixed.error.empty()) {
        std::fprintf(stderr, "fixed-address session: %s\n", fixed.error.c_str());
    } else if (!fixed.addressesFixed) {
        std::fprintf(stderr, "address randomisation cannot be turned off here\n");
    } else {
        f.fixedExitMemory = fixed.exitMemory;
    }

    measureColours(o, f);

    std::string pasteError;
    for (int run = 0; run < pasteRuns; ++run) {
        const std::optional<double> rate = pasteRate(o.program, pasteBytes, pasteError);
        if (!rate) break;
        if (!f.pasteMBps || *rate > *f.pasteMBps) f.pasteMBps = rate;
    }
    // An error in any run discards the rates of the runs before it too: with a good first run and
    // a failed second one, no rate is reported.
    if (!pasteError.empty()) f.pasteMBps.reset();
    if (!f.pasteMBps) f.pasteNote = "not measured: " + pasteError;

    // Lives until run returns, so a temporary directory goes away after a failed check as well.
    WorkDir dir;
    if (!o.tools) {
        f.writesNote = f.instructionsNote = "skipped (--no-tools)";
    } else if (openWorkDir(o, dir)) {
        countWrites(o, dir, session.stream, f);
        countInstructions(o, dir, session.stream, f);
    } else {
        f.writesNote = f.instructionsNote = "no directory for the tools' logs";
    }
    // openWorkDir alone sets keep, so the stream is saved only with --keep and with the tools on.
    if (dir.keep) writeWhole(dir.file("session.out"), session.stream);

    if (o.perKey) printPerKey(session, f);
    // Printed before the checks, so that a failed check still leaves its figures to look at. The
    // checks below stop at the first failure, and later ones are then not reported.
    printTable(f);
    printJson(f);
    if (o.check && !pasteWithinBound(f)) {
        if (f.pasteMBps) {
            std::fprintf(stderr, "paste check failed: %.1f MB/s (at least %.0f)\n", *f.pasteMBps,
                         pasteRateBoundMBps);
        } else {
            std::fprintf(stderr, "paste check failed: %s\n", f.pasteNote.c_str());
        }
        return 1;
    }
    if (o.check && !bytesWithinBounds(f.stream)) {
        std::fprintf(stderr,
                     "byte check failed: %zu bytes up to the end of the report (at most %zu), "
                     "%zu bytes of final copy (at most %zu), %zu echoed keys not 1 byte\n",
                     f.stream.bytesToReport, bytesToReportBound, f.stream.finalCopyBytes,
                     finalCopyBound, f.stream.echoNotOne.size());
        return 1;
    }
    if (o.check && !coloursWithinBound(f)) {
        std::fprintf(stderr, "colour check failed: %s\n",
                     f.colours.empty() ? f.coloursNote.c_str()
                                       : "direct colour takes over 1.3 times the bytes");
        return 1;
    }
    // The message reads the value of f.instructions, so instructionsWithinBound must not fail an
    // unset one, which is what --no-tools or a missing valgrind leaves.
    if (o.check && !instructionsWithinBound(f.instructions)) {
        std::fprintf(stderr, "instruction check failed: %llu instructions (at most %llu)\n",
                     static_cast<unsigned long long>(*f.instructions),
                     static_cast<unsigned long long>(instructionsBound));
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    return bench::run(bench::parseOptions(argc, argv));
}
