/*
 * Drives a program in a pseudo-terminal, either through the whole standard session or just to its
 * first wait for a key. Both paths start it with startInPty and let readOutput decide when it has
 * finished answering, with the shown cursor as the sign that it waits for input. The session then
 * sends one key at a time and reads its output before the next, so the recorded offsets divide the
 * stream by key. Once started, the process is ended by either finish or killAndReap on each path.
 */
#include "session_runs.hpp"

#include <sys/wait.h>

#include <cstring>
#include <string_view>

#include "standard_session.hpp"
#include "stream_figures.hpp"

namespace bench {
namespace {

// Line input shows the cursor when it starts waiting for keys.
constexpr std::string_view cursorShown = "\x1b[?25h";

// A failed execve also ends the child and closes the terminal, so its error is looked at first;
// otherwise it would be reported as an early end.
std::string startFailure(const PtyProcess& process, ReadEnd end) {
    if (process.execErrno != 0) return std::string("execve: ") + std::strerror(process.execErrno);
    return end == ReadEnd::Closed ? "the program ended before the warning screen waited"
                                  : "the warning screen never waited for its key";
}

}  // namespace

SessionRun runStandardSession(const std::vector<std::string>& argv, const Pace& pace,
                              const StartOptions& options) {
    SessionRun run;
    PtyProcess process;
    if (!startInPty(argv, options, process, run.error)) return run;

    // Waits for the quiet time after the mark too, so that late start-up bytes are not counted as
    // output of the first key.
    const ReadResult startup = readOutput(
        process, run.stream, ReadRule{pace.quietMs, pace.timeoutMs, cursorShown, false, false});
    run.preExecRssKib = process.preExecRssKib;
    run.addressesFixed = process.addressesFixed;
    if (startup.end != ReadEnd::Complete) {
        run.error = startFailure(process, startup.end);
        killAndReap(process);
        return run;
    }

    const std::span<const SessionKey> keys = standardSession();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const bool last = i + 1 == keys.size();
        // Taken before the key is sent, since the size now is where its output will start.
        run.keyOutput.push_back(run.stream.size());
        if (!sendByte(process, keys[i].byte)) {
            run.error = "could not send key " + std::to_string(i + 1);
            break;
        }
        // An Enter that is not the last is answered by the next prompt, which waits with the
        // cursor shown: its output is not complete before that, however long a pause.
        ReadRule rule{pace.quietMs, pace.timeoutMs, {}, false, last};
        if (keys[i].kind == KeyKind::Enter && !last) rule.mark = cursorShown;
        const ReadResult result = readOutput(process, run.stream, rule);
        // The last key must end the program, and the earlier ones must not: a closed terminal is
        // success for one and an error for the others.
        const bool expected =
            last ? result.end == ReadEnd::Closed : result.end == ReadEnd::Complete;
        if (!expected) {
            run.error = "key " + std::to_string(i + 1) + " (" +
                        visible(std::string_view(&keys[i].byte, 1)) + "): " +
                        (result.end == ReadEnd::Closed ? "the program ended"
                                                       : "no complete output in time");
            break;
        }
    }
    if (!run.error.empty()) {
        killAndReap(process);
        return run;
    }
    run.exit = finish(process);
    run.exitMemory = process.exitMemory;
    // The exit data stays in `run` even when this sets an error; callers have to test `error`
    // first.
    if (!WIFEXITED(run.exit.status) || WEXITSTATUS(run.exit.status) != 0)
        run.error = "the program did not end with exit status 0";
    return run;
}

std::optional<StartupSample> timeStartup(const std::vector<std::string>& argv, const Pace& pace,
                                         std::string& error) {
    PtyProcess process;
    if (!startInPty(argv, StartOptions{}, process, error)) return std::nullopt;
    std::string stream;
    const ReadResult startup = readOutput(
        process, stream, ReadRule{pace.quietMs, pace.timeoutMs, cursorShown, true, false});
    // Ended before the result is checked, so that a failed start is reaped as well. This also
    // supplies the page fault count.
    const ExitInfo exit = killAndReap(process);
    if (startup.end != ReadEnd::Complete) {
        error = startFailure(process, startup.end);
        return std::nullopt;
    }
    // Nanoseconds to milliseconds: a mark 12,500,000 ns after `execNs` gives 12.5.
    return StartupSample{static_cast<double>(startup.markNs - process.execNs) / 1e6,
                         exit.usage.ru_minflt};
}

}  // namespace bench
