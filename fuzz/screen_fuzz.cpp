// The screen operations with random arguments and texts.
//
// Input: a list of operations, each an opcode byte (taken modulo the number of operations, in
// the order of Operation) and its arguments. After each: the cursor in rows 1-25 and columns
// 1-80, the attribute the last colour set (or 7 after an error report), every cell in an
// attribute that was once current, row 25 untouched unless the cursor was there. Arguments out
// of range end the run with run-time error 5 (a number with no text, 6) and its report line,
// and nothing else does; a pending break ends the run at the next printText or printNumber,
// which then writes nothing. Number texts have the digits of the value rounded to 16 places.
#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/format_number.hpp"
#include "console/line_input.hpp"
#include "console/run_frame.hpp"
#include "console/screen.hpp"
#include "console/text_operations.hpp"
#include "console_invariants.hpp"
#include "fuzz_input.hpp"
#include "fuzz_require.hpp"

namespace {

using console::ConsoleState;

constexpr std::size_t longestText = 100;

struct CheckingDisplay final : console::Display {
    void present(const ConsoleState& state) override { fuzzing::requireScreenInvariants(state); }
};

// No keys; a break can be pressed.
struct BreakKeyboard final : console::Keyboard {
    bool pressed = false;
    std::optional<console::PcKey> waitKey() override { return std::nullopt; }
    bool breakRequested() override { return pressed; }
    void discardPendingKeys() override { pressed = false; }
};

enum class Operation : std::uint8_t {
    ClearScreen,
    LocateCursor,
    SetForeground,
    PrintText,
    PrintNumber,
    TabToColumn,
    EndLine,
    WriteText,
    FirstChars,
    PressBreak,
    FormatNumber,
    Count
};

// What an operation started from; the scroll history is left out, it is large and not checked.
struct Before {
    std::array<console::ScreenRow, console::screenRows> cells;
    int cursorRow;
    int cursorColumn;
};

struct Expected {
    std::optional<int> error;  // the run-time error number the operation must raise
    bool breaks = false;       // the operation must end the run by the pending break
};

bool isControlCode(std::uint8_t b) {
    return b == 7 || (b >= 9 && b <= 13) || (b >= 28 && b <= 31);
}

bool hasControlCode(std::string_view text) {
    for (const char c : text) {
        if (isControlCode(static_cast<std::uint8_t>(c))) return true;
    }
    return false;
}

// Whether two rows hold the same cells, compared in 64-bit words without a branch: faster than
// comparing cell by cell, and unlike memcmp not watched by libFuzzer, which would take the cells
// for bytes to try in the input.
bool sameCells(const console::ScreenRow& a, const console::ScreenRow& b) {
    static_assert(sizeof(console::ScreenRow) % sizeof(std::uint64_t) == 0);
    const auto* x = reinterpret_cast<const unsigned char*>(a.data());
    const auto* y = reinterpret_cast<const unsigned char*>(b.data());
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < sizeof(console::ScreenRow); i += sizeof(std::uint64_t)) {
        std::uint64_t u = 0;
        std::uint64_t v = 0;
        std::memcpy(&u, x + i, sizeof u);
        std::memcpy(&v, y + i, sizeof v);
        differ |= u ^ v;
    }
    return differ == 0;
}

const console::ScreenCell& cellAt(const ConsoleState& s, int row, int column) {
    return s.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

int rowAfterLineAdvance(int row) {
    return row < console::windowRows ? row + 1 : console::windowRows;
}

// Where a text without control codes of at most 80 characters lands: on the cursor's row if it
// fits there, else from column 1 of the next; a text that ends in column 80 of row 24 scrolls
// up with the window. Checks its characters in the current attribute.
void requirePrinted(const Before& before, const ConsoleState& after, std::string_view text) {
    if (text.empty() || text.size() > console::screenColumns) return;
    const auto length = static_cast<int>(text.size());
    int row = before.cursorRow;
    int column = before.cursorColumn;
    if (column - 1 + length > console::screenColumns) {
        row = rowAfterLineAdvance(row);
        column = 1;
    }
    if (column + length - 1 == console::screenColumns && row == console::windowRows) --row;
    for (int i = 0; i < length; ++i) {
        const console::ScreenCell cell = cellAt(after, row, column + i);
        FUZZ_REQUIRE(cell.character ==
                     static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]));
        FUZZ_REQUIRE(cell.attribute == after.attribute);
    }
}

// The significant digits of a number's text: leading and trailing zeros and the exponent left
// out.
std::string significantDigits(std::string_view body) {
    std::string digits;
    for (const char c : body.substr(0, body.find_first_of("Ee"))) {
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
    }
    return digits.erase(digits.find_last_not_of('0') + 1);
}

// Sign position, digits, one trailing blank; the digits those of the value rounded to 16
// significant digits, ties to even (as the C library prints them), and the value within their
// precision.
void requireNumberText(double value, std::string_view text) {
    FUZZ_REQUIRE(text.size() >= 3 && text.size() <= 24);
    FUZZ_REQUIRE(text.front() == (std::signbit(value) && value != 0 ? '-' : ' '));
    FUZZ_REQUIRE(text.back() == ' ');
    const std::string body(text.substr(1, text.size() - 2));
    FUZZ_REQUIRE(body.find_first_not_of("0123456789.E+-") == std::string::npos);
    // Read back: within the precision of 16 digits. The largest doubles round at 16 digits to
    // a text beyond the range of double (1.797693134862316E+308), which reads as infinity.
    char* end = nullptr;
    const double read = std::strtod(body.c_str(), &end);
    FUZZ_REQUIRE(end == body.c_str() + body.size());
    const double magnitude = std::fabs(value);
    if (std::isinf(read)) {
        FUZZ_REQUIRE(magnitude >= 1.7976931348623155e308);
    } else {
        FUZZ_REQUIRE(std::fabs(read - magnitude) <= magnitude * 1e-15);
    }

    std::array<char, 40> rounded{};
    std::snprintf(rounded.data(), rounded.size(), "%.15e", std::fabs(value));
    if (significantDigits(body) != significantDigits(rounded.data()))
        std::fprintf(stderr, "%.17g shown as \"%s\", rounded %s\n", value, body.c_str(),
                     rounded.data());
    FUZZ_REQUIRE(significantDigits(body) == significantDigits(rounded.data()));
}

// The report line of a run-time error: one line advance from the row the cursor stood on, then
// "Error", the number, " at pgm-ctr:" and the location, in light grey.
void requireErrorReport(const Before& before, const ConsoleState& after, int number,
                        console::ErrorLocation at) {
    const std::string line =
        "Error " + std::to_string(number) + "  at pgm-ctr: " + std::to_string(at) + " ";
    const int row = rowAfterLineAdvance(before.cursorRow);
    FUZZ_REQUIRE(after.cursorRow == row);
    FUZZ_REQUIRE(after.cursorColumn == static_cast<int>(line.size()) + 1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const console::ScreenCell cell = cellAt(after, row, static_cast<int>(i) + 1);
        FUZZ_REQUIRE(cell.character == static_cast<std::uint8_t>(line[i]));
        FUZZ_REQUIRE(cell.attribute == console::initialAttribute);
    }
    FUZZ_REQUIRE(after.attribute == console::initialAttribute);
}

struct Run {
    BreakKeyboard keyboard;
    CheckingDisplay display;
    console::Console console{display, keyboard};
    std::bitset<256> attributesUsed;
    std::uint8_t expectedAttribute = console::initialAttribute;
};

void performOne(Run& run, fuzzing::FuzzInput& in, console::ErrorLocation at) {
    console::Console& c = run.console;
    const Before before{c.screen.cells, c.screen.cursorRow, c.screen.cursorColumn};
    const auto operation = static_cast<Operation>(in.byte() % static_cast<int>(Operation::Count));
    Expected expected;
    std::string_view text;
    std::optional<std::int16_t> tabArgument;
    std::optional<float> number;
    try {
        switch (operation) {
            case Operation::ClearScreen:
                console::clearScreen(c);
                break;
            case Operation::LocateCursor: {
                const std::int16_t row = in.smallOrAnyInt16();
                const std::int16_t column = in.smallOrAnyInt16();
                if (row < 1 || row > 25 || column < 1 || column > 80) expected.error = 5;
                console::locateCursor(c, row, column, at);
                FUZZ_REQUIRE(c.screen.cursorRow == row && c.screen.cursorColumn == column);
                break;
            }
            case Operation::SetForeground: {
                const std::int16_t code = in.smallOrAnyInt16();
                if (code < 0 || code > 31) expected.error = 5;
                console::setForeground(c, code, at);
                run.expectedAttribute =
                    static_cast<std::uint8_t>((code >= 16 ? 0x80 : 0) | code % 16);
                break;
            }
            case Operation::PrintText:
                text = in.bytes(in.byte() % longestText);
                expected.breaks = run.keyboard.pressed;
                console::printText(c, text);
                break;
            case Operation::PrintNumber: {
                number = in.real();
                expected.breaks = run.keyboard.pressed;
                if (!expected.breaks && !std::isfinite(*number)) expected.error = 6;
                console::printNumber(c, *number, at);
                break;
            }
            case Operation::TabToColumn:
                tabArgument = in.smallOrAnyInt16();
                console::tabToColumn(c, *tabArgument);
                break;
            case Operation::EndLine:
                console::endLine(c);
                break;
            case Operation::WriteText:
                text = in.bytes(in.byte() % longestText);
                console::writeText(c, text);
                break;
            case Operation::FirstChars: {
                const console::Text source(in.bytes(in.byte() % longestText));
                const std::int16_t count = in.smallOrAnyInt16();
                if (count < 0) expected.error = 5;
                const console::Text first = console::firstChars(c, source, count, at);
                FUZZ_REQUIRE(first == source.substr(0, static_cast<std::size_t>(count)));
                break;
            }
            case Operation::FormatNumber: {
                // Any double, beyond the singles that printNumber is given.
                const double value = in.real64();
                const std::optional<console::NumberText> shown = console::formatNumber(value);
                FUZZ_REQUIRE(shown.has_value() == std::isfinite(value));
                if (shown) requireNumberText(value, shown->view());
                break;
            }
            case Operation::PressBreak:
            case Operation::Count:
                run.keyboard.pressed = true;
                break;
        }
        FUZZ_REQUIRE(!expected.error && !expected.breaks);
    } catch (const console::RunEnded& ended) {
        if (expected.breaks) {
            FUZZ_REQUIRE(ended.how == console::RunEnd::Break);
            FUZZ_REQUIRE(!run.keyboard.pressed);           // the typed-ahead keys were dropped
            FUZZ_REQUIRE(c.screen.cells == before.cells);  // nothing was written
            FUZZ_REQUIRE(c.screen.cursorRow == before.cursorRow &&
                         c.screen.cursorColumn == before.cursorColumn);
        } else {
            FUZZ_REQUIRE(expected.error.has_value());
            FUZZ_REQUIRE(ended.how == console::RunEnd::RunTimeError);
            requireErrorReport(before, c.screen, *expected.error, at);
            run.expectedAttribute = console::initialAttribute;
        }
        FUZZ_REQUIRE(c.screen.cursorVisible);
    }

    const ConsoleState& after = c.screen;
    fuzzing::requireScreenInvariants(after);
    FUZZ_REQUIRE(after.attribute == run.expectedAttribute);
    run.attributesUsed.set(after.attribute);
    for (std::size_t r = 0; r < after.cells.size(); ++r) {
        // A row the operation left as it was was checked after the operation before.
        if (sameCells(after.cells[r], before.cells[r])) continue;
        for (const console::ScreenCell cell : after.cells[r])
            FUZZ_REQUIRE(run.attributesUsed.test(cell.attribute));
    }

    const bool clears =
        operation == Operation::ClearScreen || text.find('\x0c') != std::string_view::npos;
    if (operation != Operation::LocateCursor && !clears &&
        before.cursorRow != console::screenRows) {
        FUZZ_REQUIRE(after.cells[console::screenRows - 1] == before.cells[console::screenRows - 1]);
        FUZZ_REQUIRE(after.cursorRow != console::screenRows);
    }
    const bool ended = expected.breaks || expected.error;
    if (!ended && operation == Operation::PrintText && !hasControlCode(text))
        requirePrinted(before, after, text);
    if (!ended && number) {
        const std::optional<console::NumberText> shown = console::formatNumber(*number);
        FUZZ_REQUIRE(shown.has_value());
        requireNumberText(*number, shown->view());
        requirePrinted(before, after, shown->view());
    }
    if (tabArgument) {
        const int n = *tabArgument;
        const int target = n >= 1 && n <= 256 ? (n - 1) % console::screenColumns + 1 : 1;
        FUZZ_REQUIRE(after.cursorColumn == target);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run run;
    console::startRun(run.console);
    run.attributesUsed.set(console::initialAttribute);
    fuzzing::FuzzInput in{data, size};
    // Some cells may hold other attributes from before the run; this one starts blank.
    for (console::ErrorLocation at = 0; !in.empty(); ++at)
        performOne(run, in, at);
    return 0;
}
