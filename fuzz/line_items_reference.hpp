// The item rules of an edited line, read straight off its text, for the line editor's fuzz
// target to hold nextTextItem and nextNumberItem against.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/working_real.hpp"

namespace fuzzing {

inline std::size_t skipBlanks(std::string_view line, std::size_t at) {
    while (at < line.size() && line[at] == ' ')
        ++at;
    return at;
}

struct TextItem {
    std::string text;
    std::size_t next = 0;  // where the next item starts
};

// Blanks skipped; a quoted item up to the next quote (or the end) with the blanks after it, or
// else everything up to the next comma; a comma after the item is taken with it.
inline TextItem textItemAt(std::string_view line, std::size_t at) {
    at = skipBlanks(line, at);
    TextItem item;
    if (at < line.size() && line[at] == '"') {
        const std::size_t close = line.find('"', at + 1);
        if (close == std::string_view::npos) {
            item.text = line.substr(at + 1);
            item.next = line.size();
            return item;
        }
        item.text = line.substr(at + 1, close - at - 1);
        item.next = skipBlanks(line, close + 1);
    } else {
        const std::size_t comma = std::min(line.find(',', at), line.size());
        item.text = line.substr(at, comma - at);
        item.next = comma;
    }
    if (item.next < line.size() && line[item.next] == ',') ++item.next;
    return item;
}

inline bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value a number item must have when its text is read by the rules: nothing when the rules
// give 0 or when the text is no number at all.
struct NumberRules {
    std::size_t length = 0;       // characters that form the number
    std::optional<double> value;  // exactly what the item must give, when known exactly
    bool decimalNonZero = false;  // a decimal number the rules accept, with a digit not 0
    std::string decimalText;      // its text, with D read as E
};

inline NumberRules decimalRules(std::string_view text) {
    NumberRules rules;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    int digits = 0;
    int fractionDigits = 0;
    bool nonZeroDigit = false;
    while (i < text.size() && isDecimalDigit(text[i])) {
        nonZeroDigit = nonZeroDigit || text[i] != '0';
        ++digits;
        ++i;
    }
    if (i < text.size() && text[i] == '.' &&
        (digits > 0 || (i + 1 < text.size() && isDecimalDigit(text[i + 1])))) {
        ++i;
        while (i < text.size() && isDecimalDigit(text[i])) {
            nonZeroDigit = nonZeroDigit || text[i] != '0';
            ++digits;
            ++fractionDigits;
            ++i;
        }
    }
    if (digits == 0) return rules;  // no number: nothing is taken
    bool accepted = digits <= 18;
    long exponent = 0;
    const std::size_t mantissaEnd = i;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            ++i;
        }
        const std::size_t exponentDigits = i;
        while (i < text.size() && isDecimalDigit(text[i])) {
            if (exponent <= 324) exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (i == exponentDigits || exponent > 324) accepted = false;
        if (negative) exponent = -exponent;
    }
    const long effective = exponent - fractionDigits;
    if (effective < -306 || effective > 306) accepted = false;
    rules.length = i;
    if (!accepted || !nonZeroDigit) {
        rules.value = 0;
        return rules;
    }
    rules.decimalNonZero = true;
    rules.decimalText = std::string(text.substr(0, i));
    for (std::size_t k = mantissaEnd; k < rules.decimalText.size(); ++k) {
        if (rules.decimalText[k] == 'D' || rules.decimalText[k] == 'd') rules.decimalText[k] = 'E';
    }
    return rules;
}

inline int radixDigit(char c) {
    if (isDecimalDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 99;
}

// "&", an optional radix letter, digits of that base taken as a signed 16-bit pattern.
inline NumberRules radixRules(std::string_view text) {
    NumberRules rules;
    std::size_t i = 1;
    int base = 8;
    if (i < text.size()) {
        const char letter = text[i];
        if (letter == 'H' || letter == 'h') {
            base = 16;
            ++i;
        } else if (letter == 'O' || letter == 'o' || letter == 'Q' || letter == 'q') {
            ++i;
        } else if (letter == 'B' || letter == 'b') {
            base = 2;
            ++i;
        }
    }
    const std::size_t firstDigit = i;
    std::uint64_t pattern = 0;
    bool tooLarge = false;
    while (i < text.size() && radixDigit(text[i]) < base) {
        pattern = pattern * static_cast<std::uint64_t>(base) +
                  static_cast<std::uint64_t>(radixDigit(text[i]));
        if (pattern > 0xFFFF) tooLarge = true;
        pattern &= 0xFFFFF;
        ++i;
    }
    rules.length = i;
    if (i == firstDigit || tooLarge) {
        rules.value = 0;
    } else {
        rules.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern));
    }
    return rules;
}

inline NumberRules numberRulesAt(std::string_view line, std::size_t at) {
    const std::string_view text = line.substr(at);
    if (!text.empty() && text[0] == '&') return radixRules(text);
    return decimalRules(text);
}

// Whether a number item's value is the decimal text's value: strtod rounds it to 53 bits, the
// item to 64, so the two differ by less than 2^-52 of it. A text beyond the range of double
// must give a value beyond it too.
inline bool closeToDecimal(console::WorkingReal value, const std::string& text) {
    const auto magnitude = [](console::WorkingReal v) { return v < 0 ? -v : v; };
    const double nearest = std::strtod(text.c_str(), nullptr);
    if (std::isinf(nearest)) return magnitude(value) > DBL_MAX;
    const console::WorkingReal reference{nearest};
    return magnitude(value - reference) <= magnitude(reference) * 0x1p-52;
}

}  // namespace fuzzing
