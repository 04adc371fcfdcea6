/*
 * Follows the teletype's bytes on a model of one line and turns them into phrases to speak.
 * Printing fills the columns at the head, a line feed speaks and clears the line, and a prompt
 * speaks it early without clearing. The announced column divides what was said from what is still
 * to say: after the prompt "NAME? " it and the head both stand at 6, so an answer "BOB" is spoken
 * alone at the line feed.
 */
#include "platform/web/spoken_lines.hpp"

namespace platform {
namespace {

// The bytes of the UTF-8 sequence that this byte starts.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// The columns [from, head) of the line, blanks trimmed at both ends.
std::string textOf(const SpokenLines& lines, int from) {
    std::string text;
    for (int column = from; column < lines.head; ++column) {
        const std::string& glyph = lines.line[static_cast<std::size_t>(column)];
        text += glyph.empty() ? " " : glyph;
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void say(SpokenLines& lines, std::vector<std::string>& said) {
    std::string text = textOf(lines, lines.announced);
    if (!text.empty()) said.push_back(std::move(text));
    lines.announced = lines.head;
}

void endLine(SpokenLines& lines, std::vector<std::string>& said) {
    // The head may stand left of printed columns after a backspace: the whole line counts.
    int end = lines.head;
    // After "abc" and two backspaces the head is at 1, but the third column still holds a glyph,
    // so the end becomes 3.
    for (int column = console::screenColumns; column > end; --column) {
        if (!lines.line[static_cast<std::size_t>(column - 1)].empty()) end = column;
    }
    lines.head = end;
    say(lines, said);
    lines.line.fill({});
    lines.head = 0;
    lines.announced = 0;
}

void print(SpokenLines& lines, std::string glyph) {
    // Glyphs past the last column are dropped, and the head stays at 80 until a line feed or a
    // backspace.
    if (lines.head >= console::screenColumns) return;
    lines.line[static_cast<std::size_t>(lines.head)] = std::move(glyph);
    ++lines.head;
}

}  // namespace

void hearPrinted(SpokenLines& lines, std::string_view bytes, std::vector<std::string>& said) {
    for (const char byte : bytes) {
        if (!lines.pending.empty()) {
            lines.pending += byte;
            if (lines.pending.size() ==
                sequenceLength(static_cast<unsigned char>(lines.pending[0]))) {
                print(lines, std::move(lines.pending));
                // A moved-from string may hold anything, and this one must be empty for the next
                // byte to start a glyph.
                lines.pending.clear();
            }
            continue;
        }
        switch (byte) {
            // The head does not go back here: the line feed resets it.
            case '\r':
                break;
            case '\n':
                endLine(lines, said);
                break;
            case '\b':
                if (lines.head > 0) --lines.head;
                // An erasure reaching into what was said starts the answer there.
                if (lines.head < lines.announced) lines.announced = lines.head;
                break;
            case '\a':
                break;
            default:
                if (sequenceLength(static_cast<unsigned char>(byte)) == 1) {
                    print(lines, std::string(1, byte));
                } else {
                    lines.pending = std::string(1, byte);
                }
        }
    }
}

void hearPrompt(SpokenLines& lines, std::vector<std::string>& said) {
    say(lines, said);
}

}  // namespace platform
