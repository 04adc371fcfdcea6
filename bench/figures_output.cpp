/*
 * Turns the measured figures into text on standard output, in three forms: a listing key by key, a
 * table with bounds and verdicts, and a single JSON object. The printing functions only read what
 * they are given and measure nothing. Figures that could not be taken arrive as empty optionals or
 * unread memory records, and the table then shows a note or leaves the row out while the JSON
 * mostly writes null. Per-key figures are matched to the standard session by index, so the run and
 * the write counts must come from that same session.
 */
#include "figures_output.hpp"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "standard_session.hpp"

namespace bench {
namespace {

// OVER means that the bound was not kept, whichever way it points: a paste rate below its minimum
// gets it too.
const char* verdict(bool within) {
    return within ? "ok" : "OVER";
}

// Names the keys that would print as nothing or upset the line; any other byte stands for itself.
std::string keyName(char c) {
    if (c == '\r') return "Enter";
    if (c == 0x7f) return "Bksp";
    if (c == ' ') return "Space";
    return std::string(1, c);
}

struct KeyWrites {
    std::size_t echoMin = 0;
    std::size_t echoMax = 0;
    std::size_t enterMin = 0;
    std::size_t enterMax = 0;
    std::size_t last = 0;  // the last Enter: the report and the final copy
};

// Sums up the writes by kind of key; Erase keys are in neither range. perKey needs an entry for
// each session key, since it is indexed by key and its last entry is read without a check.
KeyWrites keyWrites(const WriteCounts& w) {
    const std::span<const SessionKey> keys = standardSession();
    KeyWrites k;
    bool echoSeen = false;
    bool enterSeen = false;
    // Stops one short of the end: the last Enter also brings the report and the final copy, and
    // would swamp the maximum for ordinary Enters.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const std::size_t n = w.perKey[i];
        if (keys[i].kind == KeyKind::Echo) {
            // The first count is taken as it is, because a minimum starting from 0 would stay 0.
            // Counts of 2, 1, 3 give a minimum of 2, then 1, then 1.
            k.echoMin = echoSeen ? std::min(k.echoMin, n) : n;
            k.echoMax = std::max(k.echoMax, n);
            echoSeen = true;
        } else if (keys[i].kind == KeyKind::Enter) {
            k.enterMin = enterSeen ? std::min(k.enterMin, n) : n;
            k.enterMax = std::max(k.enterMax, n);
            enterSeen = true;
        }
    }
    k.last = w.perKey.back();
    return k;
}

// The widths are minimums: a longer text is not cut but pushes the columns after it to the right.
void row(const char* figure, const std::string& measured, const char* bound = "",
         const char* mark = "") {
    std::printf("%-36s %-26s %-17s %s\n", figure, measured.c_str(), bound, mark);
}

// Text beyond 159 characters is cut, which in JSON could lose a closing brace, so long output is
// joined from several calls. The values go through C varargs: their types must match the pattern
// exactly, and a std::string has to be passed as c_str().
std::string formatted(const char* pattern, auto... values) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

std::string startupText(const Startup& s) {
    return formatted("%.3f / %.3f / %.3f", s.min, s.median, s.max);
}

// Gives null for a missing measurement, so that the key written before it always has a value.
std::string startupJson(const std::optional<Startup>& s) {
    if (!s) return "null";
    return formatted("{\"min\":%.3f,\"median\":%.3f,\"max\":%.3f,\"runs\":%d,\"minor_faults\":%ld}",
                     s->min, s->median, s->max, s->runs, s->minorFaults);
}

}  // namespace

// Row 0 is the start-up output and row i + 1 the answer to key i. keyOutput must hold an offset
// for each session key.
void printPerKey(const SessionRun& run, const Figures& f) {
    const std::span<const SessionKey> keys = standardSession();
    // The argument is evaluated before the call, so callers test f.writes themselves before
    // reading through it; the 0 they pass instead is shown as a dash.
    const auto writes = [&f](std::size_t n) { return f.writes ? std::to_string(n) : "-"; };
    std::printf("%4s %-6s %6s %6s  %s\n", "key", "", "bytes", "writes", "output");
    const std::string_view stream = run.stream;
    std::printf("%4s %-6s %6zu %6s  %s\n", "0", "start", run.keyOutput.front(),
                writes(f.writes ? f.writes->startup : 0).c_str(),
                visible(stream.substr(0, run.keyOutput.front())).c_str());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // An answer runs up to the next key's offset: with offsets 120 and 121, the first key's is
        // the 1 byte at 120. The last key has no next offset and takes the rest of the stream,
        // final copy included.
        const std::size_t end = i + 1 < keys.size() ? run.keyOutput[i + 1] : stream.size();
        const std::string_view out = stream.substr(run.keyOutput[i], end - run.keyOutput[i]);
        std::printf("%4zu %-6s %6zu %6s  %s\n", i + 1, keyName(keys[i].byte).c_str(), out.size(),
                    writes(f.writes ? f.writes->perKey[i] : 0).c_str(), visible(out).c_str());
    }
    std::printf("\n");
}

// Most bounds are written out as text here while the verdicts use the constants of figures.hpp, so
// a changed constant needs its text changed too. The instructions row builds its text from the
// constant.
void printTable(const Figures& f) {
    const StreamFigures& s = f.stream;
    row("figure", "measured", "bound");
    if (f.startup) {
        row("start-up ms (min / median / max)", startupText(*f.startup), "<= 1.2 median",
            verdict(f.startup->median <= startupBoundMs));
        row("  page faults at start-up (median)", std::to_string(f.startup->minorFaults));
    } else {
        row("start-up ms", "not measured");
    }
    if (f.floor) row("  floor: static no-op program, ms", startupText(*f.floor));
    row("bytes up to the end of the report", std::to_string(s.bytesToReport), "<= 1650",
        verdict(s.bytesToReport <= bytesToReportBound));
    row("bytes per echoed key (min/max/mean)",
        formatted("%zu / %zu / %.2f, %zu keys", s.echoMin, s.echoMax, s.echoMean, s.echoKeys), "1",
        verdict(s.echoNotOne.empty()));
    row("report-screen bytes", std::to_string(s.reportBytes), "(620 reference)");
    row("  warning screen bytes (start-up)", std::to_string(s.startupBytes));
    row("final copy bytes (normal screen)", std::to_string(s.finalCopyBytes), "<= 900",
        verdict(s.finalCopyBytes <= finalCopyBound));
    for (const ColourBytes& c : f.colours) {
        row(("whole run, " + c.mode).c_str(),
            formatted("%zu = %zu + %zu copy", c.whole(), c.bytesToReport, c.finalCopyBytes));
        row(("  " + c.environment).c_str(), "");
    }
    // There is no ratio with fewer than three colour modes or when the first one has no bytes; the
    // note is shown then. Whole runs of 3,000 and 2,500 bytes give 1.200, which is within the
    // bound.
    if (const std::optional<double> ratio = directColourRatio(f)) {
        row("  direct colour / sixteen colours", formatted("%.3f", *ratio), "<= 1.3",
            verdict(coloursWithinBound(f)));
    } else {
        row("bytes per colour mode", f.coloursNote);
    }
    if (f.writes) {
        const KeyWrites k = keyWrites(*f.writes);
        row("write calls (whole run)", std::to_string(f.writes->total));
        row("  at start-up", std::to_string(f.writes->startup));
        // Both ends must be 1: a key with no write of its own fails this just as one with two
        // does.
        row("  per echoed key (min - max)", formatted("%zu - %zu", k.echoMin, k.echoMax), "1",
            verdict(k.echoMin == 1 && k.echoMax == 1));
        row("  per Enter but the last", formatted("%zu - %zu", k.enterMin, k.enterMax));
        row("  last Enter (report, final copy)", std::to_string(k.last));
    } else {
        row("write calls", f.writesNote);
    }
    row("peak RSS, ru_maxrss", formatted("%ld KiB", f.peakRssKib), "<= 1024 KiB",
        verdict(f.peakRssKib <= rssBoundKib));
    row("  forked benchmark before execve", formatted("%ld KiB", f.preExecRssKib));
    // Prints no rows at all for memory that was not read, rather than its -1 defaults.
    const auto memory = [](const char* figure, const ExitMemory& m) {
        if (!m.read) return;
        row(figure, formatted("%ld KiB", m.hwmKib), "<= 1024 KiB",
            verdict(m.hwmKib <= rssBoundKib));
        row("  resident at exit: file + anon",
            formatted("%ld = %ld + %ld KiB", m.rssKib, m.fileKib, m.anonKib));
    };
    memory("peak RSS, VmHWM at the exit stop", f.exitMemory);
    memory("  same, fixed load address", f.fixedExitMemory);
    row("page faults, whole session", std::to_string(f.sessionMinorFaults));
    if (f.pasteMBps) {
        row("paste into the terminal, MB/s", formatted("%.1f", *f.pasteMBps), ">= 5",
            verdict(pasteWithinBound(f)));
    } else {
        row("paste into the terminal", f.pasteNote);
    }
    if (f.instructions) {
        row("instructions (callgrind Ir)", std::to_string(*f.instructions),
            ("<= " + std::to_string(instructionsBound)).c_str(),
            verdict(instructionsWithinBound(f.instructions)));
    } else {
        row("instructions", f.instructionsNote);
    }
    // Key numbers count from 1, as in the listing by key, so keyIndex 5 is shown as key 6.
    for (const EchoExcess& e : s.echoNotOne)
        std::printf("echo of key %zu (%s) is %zu bytes: %s\n", e.keyIndex + 1,
                    keyName(e.key).c_str(), e.bytes.size(), visible(e.bytes).c_str());
}

void printJson(const Figures& f) {
    const StreamFigures& s = f.stream;
    std::string j = "{\"startup_ms\":" + startupJson(f.startup);
    j += ",\"startup_floor_ms\":" + startupJson(f.floor);
    j += ",\"bytes_to_report\":" + std::to_string(s.bytesToReport);
    // Leaves the echo object and its not_one array open; both are closed after the loop.
    j += formatted(
        ",\"echo_bytes\":{\"keys\":%zu,\"min\":%zu,\"max\":%zu,\"mean\":%.3f,\"not_one\":[",
        s.echoKeys, s.echoMin, s.echoMax, s.echoMean);
    for (std::size_t i = 0; i < s.echoNotOne.size(); ++i) {
        const EchoExcess& e = s.echoNotOne[i];
        // Quote and backslash are the only characters escaped, so the keys listed here have to be
        // printable. A D at keyIndex 5 answered with 5 bytes becomes
        // {"key":6,"char":"D","bytes":5}.
        const bool escape = e.key == '"' || e.key == '\\';
        j += formatted("%s{\"key\":%zu,\"char\":\"%s%c\",\"bytes\":%zu}", i > 0 ? "," : "",
                       e.keyIndex + 1, escape ? "\\" : "", e.key, e.bytes.size());
    }
    j += "]}";
    j += ",\"report_screen_bytes\":" + std::to_string(s.reportBytes);
    j += ",\"startup_bytes\":" + std::to_string(s.startupBytes);
    j += ",\"final_copy_bytes\":" + std::to_string(s.finalCopyBytes);
    j += ",\"colour_modes\":[";
    for (std::size_t i = 0; i < f.colours.size(); ++i) {
        const ColourBytes& c = f.colours[i];
        // The mode is inserted without escaping, so its name must hold no quote or backslash.
        j += formatted("%s{\"mode\":\"%s\",\"bytes_to_report\":%zu,\"final_copy_bytes\":%zu}",
                       i > 0 ? "," : "", c.mode.c_str(), c.bytesToReport, c.finalCopyBytes);
    }
    j += "]";
    if (f.writes) {
        const KeyWrites k = keyWrites(*f.writes);
        j += formatted(
            ",\"write_calls\":{\"total\":%zu,\"startup\":%zu,\"per_echo_key_max\":%zu,"
            "\"per_enter_max\":%zu,\"last_enter\":%zu}",
            f.writes->total, f.writes->startup, k.echoMax, k.enterMax, k.last);
    } else {
        j += ",\"write_calls\":null";
    }
    // These are plain numbers, not optionals: one left at its default appears as -1, not as null.
    j += formatted(",\"peak_rss_kib\":%ld,\"pre_exec_rss_kib\":%ld", f.peakRssKib, f.preExecRssKib);
    const auto memory = [](const ExitMemory& m) {
        return m.read ? formatted("{\"hwm\":%ld,\"rss\":%ld,\"file\":%ld,\"anon\":%ld}", m.hwmKib,
                                  m.rssKib, m.fileKib, m.anonKib)
                      : std::string("null");
    };
    j += ",\"exit_memory_kib\":" + memory(f.exitMemory);
    j += ",\"fixed_address_exit_memory_kib\":" + memory(f.fixedExitMemory);
    j += formatted(",\"session_minor_faults\":%ld", f.sessionMinorFaults);
    j += ",\"paste_mb_per_s\":" +
         (f.pasteMBps ? formatted("%.2f", *f.pasteMBps) : std::string("null"));
    j += ",\"instructions\":" +
         (f.instructions ? std::to_string(*f.instructions) : std::string("null"));
    // A missing instruction count passes, but a missing paste rate or colour ratio fails. Start-up
    // time, resident size and write calls have verdicts in the table yet play no part here.
    const bool pass = bytesWithinBounds(s) && instructionsWithinBound(f.instructions) &&
                      pasteWithinBound(f) && coloursWithinBound(f);
    j += std::string(",\"check\":\"") + (pass ? "pass" : "fail") + "\"}";
    // Printed through %s, so a percent sign in the text is not taken for a conversion.
    std::printf("%s\n", j.c_str());
}

}  // namespace bench
