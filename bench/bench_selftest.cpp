// Checks of the benchmark's own reading of streams and logs, on made-up input.
#include <cstdio>
#include <string>
#include <vector>

#include "figures.hpp"
#include "standard_session.hpp"
#include "stream_figures.hpp"
#include "tool_logs.hpp"

namespace {

// Counted across all the groups of checks and turned into the exit status by main.
int failures = 0;

// A failed check is printed and counted but does not stop the run, so one run lists every check
// that fails.
void expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

// A stream in which every key is answered as the standard session expects: `echo` for each
// printable key, the report on the last Enter, then the final copy.
struct MadeStream {
    std::string stream;
    std::vector<std::size_t> keyOutput;
};

// Builds the stream and, beside it, the offset at which each key's answer starts. What stands
// before the first offset is start-up output, and an answer ends where the next one starts.
MadeStream madeStream(const std::string& echoOfD) {
    MadeStream m;
    m.stream = "\x1b[?1049h\x1b[?25l\x1b[1;24r\x1b[2Jwarning\x1b[?25h";
    const auto keys = bench::standardSession();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Taken before the answer is appended; taken after it, each offset would point past its
        // own key's bytes.
        m.keyOutput.push_back(m.stream.size());
        const bool last = i + 1 == keys.size();
        switch (keys[i].kind) {
            case bench::KeyKind::Echo:
                m.stream += keys[i].byte == 'D' ? echoOfD : std::string(1, keys[i].byte);
                break;
            case bench::KeyKind::Erase:
                m.stream += "\b \b";
                break;
            case bench::KeyKind::Enter:
                m.stream += last ? "\x1b[?25l\r\n\x1b[2JREPORT" : "\x1b[?25l\r\nPROMPT\x1b[?25h";
                break;
        }
    }
    // Appended after the loop, so it has no offset of its own and lies within the last Enter's
    // output.
    m.stream += "\x1b[r\x1b[0m\x1b[?1049l\rJOHN DOWE 1/2/80 DR X HIGH\x1b[?25h";
    return m;
}

void streamChecks() {
    const MadeStream plain = madeStream("D");
    const bench::StreamFigures f =
        bench::streamFigures(plain.stream, plain.keyOutput, bench::standardSession());
    expect(f.error.empty(), "a well-formed stream is read");
    expect(f.echoKeys == 43 && f.echoMin == 1 && f.echoMax == 1 && f.echoNotOne.empty(),
           "43 echoed keys of one byte");
    // The count starts at ESC [ 2 J, 4 bytes, and with the 6 of REPORT makes 10; the cursor hiding
    // and line break before it are left out.
    expect(f.reportBytes == std::string("\x1b[2JREPORT").size(), "report from its clearing");
    expect(f.bytesToReport + f.finalCopyBytes == plain.stream.size(), "split at the final copy");
    expect(plain.stream.substr(f.bytesToReport, 3) == "\x1b[r", "final copy starts at ESC [ r");

    const MadeStream moved = madeStream("\x1b[5CD");
    const bench::StreamFigures g =
        bench::streamFigures(moved.stream, moved.keyOutput, bench::standardSession());
    // ESC [ 5 C D is 5 bytes, and the session echoes D twice, hence two entries and a maximum of
    // 5.
    expect(g.echoNotOne.size() == 2 && g.echoMax == 5, "echoes with a cursor move are listed");

    MadeStream lost = madeStream("D");
    // The replacement is as long as the word it replaces, so the size of the stream and the
    // offsets in keyOutput still hold.
    lost.stream.replace(lost.stream.rfind("HIGH"), 4, "LOW.");
    expect(
        !bench::streamFigures(lost.stream, lost.keyOutput, bench::standardSession()).error.empty(),
        "a final screen without the class word is an error");
}

void splitChecks() {
    expect(bench::findFinalCopy("ab\x1b[r\x1b[?1049lcd") == 2u, "copy right after ESC [ r");
    expect(bench::findFinalCopy("\x1b[rx\x1b[0;5;33;40m\x1b[?1049l") == std::nullopt,
           "other bytes between ESC [ r and the leave are no final copy");
    // The result is the ESC [ r nearest to the leave: the first one takes bytes 0 to 2, so the
    // second is at 3.
    expect(bench::findFinalCopy("\x1b[r\x1b[r\x1b[m\x1b[0m\x1b[?1049l") == 3u,
           "renditions may stand between");
    expect(bench::findFinalCopy("plain text") == std::nullopt, "no final copy");
}

void logChecks() {
    // Two writes come before the first read that returns, then one after the first key and two
    // after the second. The second read is split in two lines and counts as one key, and the write
    // to descriptor 3 is not on the terminal: 2 + 1 + 2 = 5.
    const std::string log =
        "41 write(1, \"\"..., 40) = 40\n"
        "41 write(1, \"\"..., 9) = 9\n"
        "41 read(0, \"\"..., 512)      = 1\n"
        "41 write(1, \"\"..., 1)       = 1\n"
        "41 read(0,  <unfinished ...>\n"
        "41 <... read resumed>\"\"..., 512) = 1\n"
        "41 write(1, \"\"..., 3) = 3\n"
        "41 write(1, \"\"..., 30) = 30\n"
        "41 write(3, \"\"..., 30) = 30\n";
    const auto w = bench::countTerminalWrites(log, 2);
    expect(w && w->total == 5 && w->startup == 2, "writes on the terminal counted");
    expect(w && w->perKey == std::vector<std::size_t>{1, 2}, "writes per key");
    expect(!bench::countTerminalWrites("", 2), "an empty log gives nothing");

    expect(bench::callgrindTotal("events: Ir\nsummary: 1234\n\nfn=x\ntotals: 1234\n") == 1234u,
           "callgrind totals");
    expect(bench::callgrindTotal("events: Ir\n") == std::nullopt, "no callgrind total");
}

void boundChecks() {
    bench::StreamFigures s;
    s.bytesToReport = 1650;
    expect(bench::bytesWithinBounds(s), "1,650 bytes are within the bound");
    s.bytesToReport = 1651;
    expect(!bench::bytesWithinBounds(s), "1,651 bytes fail the check");
    // Back under its bound, so that the final copy alone decides the next two checks.
    s.bytesToReport = 1000;
    s.finalCopyBytes = 900;
    expect(bench::bytesWithinBounds(s), "a final copy of 900 bytes is within the bound");
    s.finalCopyBytes = 901;
    expect(!bench::bytesWithinBounds(s), "a final copy of 901 bytes fails the check");
    // Both byte counts are within bounds again, so only the listed echo can make this fail.
    s.finalCopyBytes = 800;
    s.echoNotOne.push_back({5, 'J', "\x1b[CJ"});
    expect(!bench::bytesWithinBounds(s), "an echo of more than 1 byte fails the check");

    expect(bench::instructionsWithinBound(600'600), "600,600 instructions are within");
    expect(!bench::instructionsWithinBound(600'601), "600,601 instructions fail the check");
    expect(bench::instructionsWithinBound(std::nullopt), "no count taken is no failure");
}

}  // namespace

// The groups share nothing but the failure count, so their order is free. The exit status is 1
// after any failure, for a build or script to act on.
int main() {
    boundChecks();
    streamChecks();
    splitChecks();
    logChecks();
    if (failures == 0) std::printf("benchmark self-test passed\n");
    return failures == 0 ? 0 : 1;
}
