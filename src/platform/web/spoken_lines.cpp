/*
 * Turns the teletype's rows into texts to be spoken, appended to a list that the caller empties. A
 * key wait leaves in saidColumns how much of the unfinished line was said, and the next fed line
 * starts there and resets it. Fed lines must therefore be heard before a key wait, or the offset
 * would cut the wrong line.
 */
#include "platform/web/spoken_lines.hpp"

#include "platform/terminal/cp437.hpp"

namespace platform {
namespace {

// The glyphs of columns [from, to) of a line, from 0, blanks trimmed at both ends.
std::string textOf(const PrintedRow& line, int from, int to) {
    std::string text;
    for (int column = from; column < to; ++column) {
        const std::uint8_t character = line[static_cast<std::size_t>(column)];
        // Blanks become plain spaces so that the byte search below can trim them; no multi-byte
        // UTF-8 glyph contains that byte.
        text += isBlank(character) ? std::string_view(" ") : glyphUtf8(character);
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void say(std::string text, std::vector<std::string>& said) {
    if (!text.empty()) said.push_back(std::move(text));
}

}  // namespace

void hearFedLines(SpokenLines& spoken, TeletypeState& teletype, std::vector<std::string>& said) {
    for (const PrintedRow& line : teletype.fedLines) {
        say(textOf(line, spoken.saidColumns, console::screenColumns), said);
        spoken.saidColumns = 0;
    }
    teletype.fedLines.clear();
}

void hearKeyWait(SpokenLines& spoken, const TeletypeState& teletype,
                 std::vector<std::string>& said) {
    if (!spoken.promptAhead) return;
    // The head's column counts from 1: at column 7, the six columns 0 to 5 are the prompt, and the
    // answer is later read from 6 on.
    const int head = teletype.headColumn - 1;
    say(textOf(teletype.line, spoken.saidColumns, head), said);
    spoken.saidColumns = head;
    spoken.promptAhead = false;
}

void hearKey(SpokenLines& spoken, console::PcKey key) {
    if (key == console::enterKey) spoken.promptAhead = true;
}

}  // namespace platform
