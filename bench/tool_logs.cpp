/*
 * Extracts figures from the text that strace and callgrind leave behind. For strace it walks the
 * log line by line, joins calls that were split by another process, and uses the bytes read so far
 * to assign each terminal write to a key. For callgrind it looks up one total. Both return nullopt
 * when the log holds nothing usable, which is different from a count of zero.
 */
#include "tool_logs.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

namespace bench {
namespace {

// `name` is a view into the log text, so a Call must not outlive the log, including those kept in
// `unfinished`.
struct Call {
    std::string_view name;
    long fd = -1;
};

// Reads the number at the start and ignores what follows: "1, ..." gives 1. Text without a leading
// number gives nullopt.
std::optional<long> numberAt(std::string_view text) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) return std::nullopt;
    return value;
}

// "write(1, ..." gives write on 1.
std::optional<Call> callAt(std::string_view text) {
    const std::size_t paren = text.find('(');
    if (paren == std::string_view::npos) return std::nullopt;
    const std::optional<long> fd = numberAt(text.substr(paren + 1));
    if (!fd) return std::nullopt;
    return Call{text.substr(0, paren), *fd};
}

// strace pads the arguments to a column: "...) = 1" or "...)     = 1".
std::optional<long> returnValue(std::string_view line) {
    // A failed call ends with its message in parentheses, as in "= -1 EAGAIN (...)". The last ')'
    // is then the end of the line, nothing follows it, and the result is nullopt, so no key is
    // counted.
    const std::size_t paren = line.rfind(')');
    if (paren == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(paren + 1);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    if (!rest.starts_with('=')) return std::nullopt;
    rest.remove_prefix(1);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    return numberAt(rest);
}

}  // namespace

// With the calls write, read, write, write, read, write and one byte per read, `startup` is 1,
// `perKey` starts with 2 and 1, and `total` is 4. Writes after more than `keys` bytes count only
// in the total.
std::optional<WriteCounts> countTerminalWrites(std::string_view straceLog, std::size_t keys) {
    WriteCounts counts;
    counts.perKey.assign(keys, 0);
    std::size_t keysRead = 0;
    // std::less<> lets find take the string_view without building a string.
    std::map<std::string, Call, std::less<>> unfinished;  // by process id
    bool sawCall = false;

    while (!straceLog.empty()) {
        const std::size_t newline = straceLog.find('\n');
        std::string_view line = straceLog.substr(0, newline);
        straceLog =
            newline == std::string_view::npos ? std::string_view{} : straceLog.substr(newline + 1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const std::string_view pid = line.substr(0, space);
        line = line.substr(line.find_first_not_of(' ', space));

        std::optional<Call> call;
        // The resumed line has the result but not the descriptor, so the call comes from the first
        // half. A split call is counted here, once, and not where it began.
        if (line.starts_with("<... ")) {
            const auto found = unfinished.find(pid);
            if (found == unfinished.end()) continue;
            call = found->second;
            unfinished.erase(found);
        } else {
            call = callAt(line);
            if (!call) continue;
            if (line.find("<unfinished ...>") != std::string_view::npos) {
                unfinished[std::string(pid)] = *call;
                continue;
            }
        }
        // Descriptors 0 to 2 are taken as the terminal; this skips files the program opens itself.
        if (call->fd < 0 || call->fd > 2) continue;
        sawCall = true;
        if (call->name == "write") {
            ++counts.total;
            if (keysRead == 0) {
                ++counts.startup;
            } else if (keysRead <= keys) {
                ++counts.perKey[keysRead - 1];
            }
        } else if (call->name == "read") {
            const std::optional<long> n = returnValue(line);
            // A read that returns 2 bytes moves on by two keys, so the writes after it belong to
            // the second.
            if (n && *n > 0) keysRead += static_cast<std::size_t>(*n);
        }
    }
    if (!sawCall) return std::nullopt;
    return counts;
}

// The newline in each label ties it to the start of a line. "summary:" is tried only when
// "totals:" is absent or has no number after it.
std::optional<std::uint64_t> callgrindTotal(std::string_view callgrindOut) {
    for (const std::string_view label :
         {std::string_view("\ntotals: "), std::string_view("\nsummary: ")}) {
        const std::size_t at = callgrindOut.find(label);
        if (at == std::string_view::npos) continue;
        const std::string_view digits = callgrindOut.substr(at + label.size());
        std::uint64_t value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error == std::errc{} && end != digits.data()) return value;
    }
    return std::nullopt;
}

}  // namespace bench
