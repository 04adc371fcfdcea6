/*
 * Splits a recorded session into start-up, per-key output, report and final copy, and counts the
 * bytes of each. streamFigures first locates the final copy by searching backwards from the end,
 * because that position bounds the last key's output. It then confirms that the expected texts are
 * in the copy before it trusts any echo count. A failed step sets `error` and returns with the
 * later figures still at zero.
 */
#include "stream_figures.hpp"

#include <algorithm>
#include <array>

namespace bench {
namespace {

constexpr std::string_view resetScrolling = "\x1b[r";
constexpr std::string_view leaveAlternate = "\x1b[?1049l";
constexpr std::string_view eraseScreen = "\x1b[2J";

bool isParameter(char c) {
    return (c >= '0' && c <= '9') || c == ';';
}

// Where the rendition sequence ending just before `end` starts, if one does.
std::optional<std::size_t> renditionBefore(std::string_view stream, std::size_t end) {
    // Works backwards: the 'm', then any digits and semicolons, then ESC [. For "\x1b[0m" with
    // `end` at 4, `p` goes from 3 to 2 and the result is 0.
    if (end == 0 || stream[end - 1] != 'm') return std::nullopt;
    std::size_t p = end - 1;
    while (p > 0 && isParameter(stream[p - 1]))
        --p;
    if (p < 2 || stream.substr(p - 2, 2) != "\x1b[") return std::nullopt;
    return p - 2;
}

}  // namespace

// Steps back from the last ESC [ ? 1049 l over one rendition at a time until ESC [ r ends at `p`.
// In "\x1b[r\x1b[0m\x1b[?1049l" `p` goes from 7 to 3, and the result is 0. Any other byte in
// between gives nullopt.
std::optional<std::size_t> findFinalCopy(std::string_view stream) {
    const std::size_t leave = stream.rfind(leaveAlternate);
    if (leave == std::string_view::npos) return std::nullopt;
    std::size_t p = leave;
    for (;;) {
        if (p >= resetScrolling.size() &&
            stream.substr(p - resetScrolling.size(), resetScrolling.size()) == resetScrolling) {
            return p - resetScrolling.size();
        }
        const std::optional<std::size_t> rendition = renditionBefore(stream, p);
        if (!rendition) return std::nullopt;
        p = *rendition;
    }
}

StreamFigures streamFigures(std::string_view stream, std::span<const std::size_t> keyOutput,
                            std::span<const SessionKey> keys) {
    StreamFigures f;
    f.totalBytes = stream.size();
    if (keyOutput.size() != keys.size() || keys.empty()) {
        f.error = "the session did not send every key";
        return f;
    }
    f.startupBytes = keyOutput.front();

    const std::optional<std::size_t> copy = findFinalCopy(stream);
    // A copy that starts before the last key was sent cannot be the one that ends the session.
    if (!copy || *copy < keyOutput.back()) {
        f.error = "no final copy (ESC [ r ... ESC [ ? 1049 l) after the last key";
        return f;
    }
    f.bytesToReport = *copy;
    f.finalCopyBytes = stream.size() - *copy;
    const std::string_view finalCopy = stream.substr(*copy);
    for (const char* text : expectedReportTexts()) {
        if (finalCopy.find(text) == std::string_view::npos) {
            f.error = std::string("the final screen lacks \"") + text + "\": keys were lost";
            return f;
        }
    }

    const std::string_view lastKey = stream.substr(keyOutput.back(), *copy - keyOutput.back());
    // The last erase counts, so anything the key's output drew before the report is left out of
    // `reportBytes`.
    const std::size_t clear = lastKey.rfind(eraseScreen);
    if (clear == std::string_view::npos) {
        f.error = "the last key's output does not clear the screen for the report";
        return f;
    }
    f.reportBytes = lastKey.size() - clear;

    std::size_t sum = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].kind != KeyKind::Echo) continue;
        // A key's output ends where the next key was sent. With offsets 100 and 101 the echo is 1
        // byte; the last key ends at the final copy instead.
        const std::size_t end = i + 1 < keys.size() ? keyOutput[i + 1] : *copy;
        const std::size_t bytes = end - keyOutput[i];
        // The first echo sets the minimum, as the initial 0 would otherwise win each comparison.
        f.echoMin = f.echoKeys == 0 ? bytes : std::min(f.echoMin, bytes);
        f.echoMax = std::max(f.echoMax, bytes);
        sum += bytes;
        ++f.echoKeys;
        // An echo of no bytes is listed too, not just one that is too long.
        if (bytes != 1)
            f.echoNotOne.push_back(
                {i, keys[i].byte, std::string(stream.substr(keyOutput[i], bytes))});
    }
    if (f.echoKeys > 0) f.echoMean = static_cast<double>(sum) / static_cast<double>(f.echoKeys);
    return f;
}

std::string visible(std::string_view bytes) {
    constexpr std::array<char, 16> hex{'0', '1', '2', '3', '4', '5', '6', '7',
                                       '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative, pass the `< 0x20` test by
        // accident and give a wrong index into `hex`.
        const auto u = static_cast<unsigned char>(c);
        if (u == 0x1b) {
            out += "\\e";
        } else if (u == '\\') {
            // Doubled, so that a backslash in the output cannot be mistaken for the start of an
            // escape. Byte 0x7f, in contrast, becomes \x7f.
            out += "\\\\";
        } else if (u < 0x20 || u >= 0x7f) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace bench
