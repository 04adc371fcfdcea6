// The line editor and the items of the edited line, fed random prompts and keys.
//
// Input: a start cursor and colour, then requests, each a prompt, its options and keys up to
// Enter, followed by a plan of the items to take. A key is one byte (its character code), or
// 0xE0 and a byte (an extended key). When the bytes run out, the next key wait is a break.
//
// At every key wait and every present: the line holds at most 255 characters, all of codes
// 32-126, and exactly those that the keys so far leave (characters appended while there is
// room, Backspace and Left arrow remove one, Esc all); the cursor stays in rows 1-25 and columns
// 1-80 and is shown only while a key is awaited. Items always return: texts by the comma and
// quote rules, numbers finite and by the number rules.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/line_input.hpp"
#include "console/line_items.hpp"
#include "console/run_frame.hpp"
#include "console/screen.hpp"
#include "console/text_operations.hpp"
#include "console_invariants.hpp"
#include "fuzz_input.hpp"
#include "fuzz_require.hpp"
#include "line_items_reference.hpp"

namespace {

using console::PcKey;

constexpr std::uint8_t extendedKeyPrefix = 0xE0;
constexpr std::size_t longestPrompt = 100;

struct Harness;

struct CheckingDisplay final : console::Display {
    const Harness* harness = nullptr;
    void present(const console::ConsoleState& state) override;
};

// Hands out keys from the input and keeps what the line must hold after them.
struct FuzzKeyboard final : console::Keyboard {
    Harness* harness = nullptr;
    std::optional<PcKey> waitKey() override;
    bool breakRequested() override { return false; }
    void discardPendingKeys() override {}
};

struct Harness {
    fuzzing::FuzzInput input;
    CheckingDisplay display;
    FuzzKeyboard keyboard;
    console::Console console{display, keyboard};
    std::string expectedLine;  // the line the keys so far must leave
    bool editing = false;      // inside readLine's key loop
};

std::string_view lineText(const console::InputLine& line) {
    return {line.characters.data(), static_cast<std::size_t>(line.length)};
}

void requireEditorState(const Harness& h) {
    fuzzing::requireConsoleInvariants(h.console);
    if (h.editing) {
        FUZZ_REQUIRE(lineText(h.console.inputLine) == h.expectedLine);
        FUZZ_REQUIRE(h.console.screen.cursorVisible);
    }
}

void CheckingDisplay::present(const console::ConsoleState&) {
    requireEditorState(*harness);
}

void expectEdit(std::string& line, PcKey key) {
    const std::uint8_t code = key.character;
    if (code >= 32 && code <= 126) {
        if (line.size() < console::InputLine::capacity) line += static_cast<char>(code);
    } else if (code == 8 || (code == 0 && key.extendedCode == console::leftArrowCode)) {
        if (!line.empty()) line.pop_back();
    } else if (code == 27) {
        line.clear();
    }
}

std::optional<PcKey> FuzzKeyboard::waitKey() {
    Harness& h = *harness;
    h.editing = true;
    requireEditorState(h);
    if (h.input.empty()) return std::nullopt;
    PcKey key{h.input.byte(), 0};
    if (key.character == extendedKeyPrefix) key = PcKey{0, h.input.byte()};
    expectEdit(h.expectedLine, key);
    if (key.character == 13) h.editing = false;  // Enter ends the line
    return key;
}

void takeTextItem(Harness& h, std::uint8_t count) {
    console::InputLine& line = h.console.inputLine;
    const std::string text(lineText(line));
    const fuzzing::TextItem expected =
        fuzzing::textItemAt(text, static_cast<std::size_t>(line.readPosition));
    const console::Text item = console::nextTextItem(line);
    FUZZ_REQUIRE(item == expected.text);
    FUZZ_REQUIRE(static_cast<std::size_t>(line.readPosition) == expected.next);

    const console::Text first = console::firstChars(h.console, item, count, 0);
    FUZZ_REQUIRE(first == item.substr(0, count));
    FUZZ_REQUIRE(console::textEquals(first, item) == (count >= item.size()));
}

void takeNumberItem(Harness& h) {
    console::InputLine& line = h.console.inputLine;
    const std::string text(lineText(line));
    const std::size_t start =
        fuzzing::skipBlanks(text, static_cast<std::size_t>(line.readPosition));
    const fuzzing::NumberRules rules = fuzzing::numberRulesAt(text, start);
    std::size_t next = fuzzing::skipBlanks(text, start + rules.length);
    if (next < text.size() && text[next] == ',') next = fuzzing::skipBlanks(text, next + 1);

    const console::WorkingReal value = console::nextNumberItem(line);
    FUZZ_REQUIRE(value.kind() == console::WorkingReal::Kind::Finite ||
                 value.kind() == console::WorkingReal::Kind::Zero);
    FUZZ_REQUIRE(static_cast<std::size_t>(line.readPosition) == next);
    if (rules.decimalNonZero) {
        FUZZ_REQUIRE(value != 0);
        FUZZ_REQUIRE(fuzzing::closeToDecimal(value, rules.decimalText));
    } else {
        FUZZ_REQUIRE(value == rules.value.value_or(0));
    }
}

// One input request: prompt, options, keys up to Enter, then the items the plan names.
void runRequest(Harness& h) {
    const std::string_view prompt = h.input.bytes(h.input.byte() % longestPrompt);
    const std::uint8_t options = h.input.byte();
    const bool addQuestionMark = (options & 1) != 0;
    const bool addLineEnd = (options & 2) != 0;

    h.expectedLine.clear();
    console::readLine(h.console, prompt, addQuestionMark, addLineEnd);
    const console::ConsoleState& state = h.console.screen;
    FUZZ_REQUIRE(lineText(h.console.inputLine) == h.expectedLine);  // Enter is not stored
    FUZZ_REQUIRE(h.console.inputLine.readPosition == 0);
    FUZZ_REQUIRE(!state.cursorVisible);
    if (addLineEnd) FUZZ_REQUIRE(state.cursorColumn == 1);
    fuzzing::requireConsoleInvariants(h.console);

    // Up to eight items, text or number by the bits of the plan; past the end of the line
    // they are empty or 0.
    const std::uint8_t plan = h.input.byte();
    const int items = h.input.byte() % 9;
    for (int i = 0; i < items; ++i) {
        if ((plan >> i & 1) != 0) {
            takeTextItem(h, h.input.byte());
        } else {
            takeNumberItem(h);
        }
        fuzzing::requireConsoleInvariants(h.console);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness h;
    h.input = fuzzing::FuzzInput{data, size};
    h.display.harness = &h;
    h.keyboard.harness = &h;
    try {
        console::startRun(h.console);
        const auto row = static_cast<std::int16_t>(1 + h.input.byte() % console::screenRows);
        const auto column = static_cast<std::int16_t>(1 + h.input.byte() % console::screenColumns);
        console::locateCursor(h.console, row, column, 0);
        console::setForeground(h.console, static_cast<std::int16_t>(h.input.byte() % 32), 0);
        for (;;)
            runRequest(h);
    } catch (const console::RunEnded& ended) {
        // Only the end of the keys ends this run, as a break at a key wait.
        FUZZ_REQUIRE(ended.how == console::RunEnd::Break);
        FUZZ_REQUIRE(h.input.empty());
    }
    fuzzing::requireConsoleInvariants(h.console);
    return 0;
}
