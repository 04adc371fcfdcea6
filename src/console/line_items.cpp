/*
 * Takes texts and numbers one after another from an edited line. Each reader starts a Cursor at
 * the line's read position, skips blanks, consumes one item and its comma, and stores the new
 * position for the next call. Numbers are gathered as an integer mantissa and a decimal exponent,
 * so that scaled can produce the result with a single rounding. Input that is no number gives 0
 * rather than an error.
 */
#include "console/line_items.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>

#include "console/exact_decimal.hpp"

namespace console {
namespace {

constexpr int maximumMantissaDigits = 18;
constexpr int maximumExponentDigitsValue = 324;
constexpr int maximumEffectiveExponent = 306;

// Reads the line from the read position on.
struct Cursor {
    const InputLine& line;
    // A working copy: the line's own read position changes only when the reader stores this one
    // back.
    int position;

    bool atEnd() const { return position >= line.length; }
    char peek(int ahead = 0) const {
        const int at = position + ahead;
        // Past the end this yields a zero character, so looking ahead needs no length check of its
        // own.
        return at < line.length ? line.characters[static_cast<std::size_t>(at)] : '\0';
    }
    void skipBlanks() {
        while (!atEnd() && peek() == ' ')
            ++position;
    }
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int digitValue(char c) {
    if (isDigit(c)) return c - '0';
    const char u = upper(c);
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    // Larger than every base in use, so the test against the base also ends the number at a
    // character that is no digit.
    return 99;
}

// 10^0 to 10^27 are exact in the 64-bit significand: 10^k = 5^k x 2^k, and 5^27 < 2^64.
constexpr int exactPowers = 28;
constexpr std::array<WorkingReal, exactPowers> exactPowersOfTen = [] {
    std::array<WorkingReal, exactPowers> powers{};
    std::uint64_t fivePower = 1;
    for (int k = 0; k < exactPowers; ++k) {
        powers[static_cast<std::size_t>(k)] = WorkingReal::fromInteger(fivePower, k);
        // The last pass computes 5^28, which wraps around in 64 bits, but the loop ends before
        // that value is stored.
        fivePower *= 5;
    }
    return powers;
}();

// The mantissa times 10^exponent, rounded once to the nearest WorkingReal. Up to 10^27 the power
// is exact, so one multiplication or division does it; a larger power is not exact, and scaling
// by a rounded power would round twice, so the product is formed exactly first.
WorkingReal scaled(std::uint64_t mantissa, int exponent) {
    if (exponent > -exactPowers && exponent < exactPowers) {
        const WorkingReal value = WorkingReal::fromInteger(mantissa);
        const WorkingReal power = exactPowersOfTen[static_cast<std::size_t>(std::abs(exponent))];
        // A negative power of ten has no exact binary form, so the code divides by the exact
        // positive one: 125 with exponent -2 becomes 125 / 100 = 1.25.
        return exponent >= 0 ? value * power : value / power;
    }
    return scaleDecimal(mantissa, exponent);
}

// "&" and an optional radix letter, then digits taken as a 16-bit pattern, signed.
WorkingReal readRadixNumber(Cursor& in) {
    ++in.position;  // the '&'
    // Without a radix letter the digits are octal: "&17" gives 1 x 8 + 7 = 15.
    int base = 8;
    switch (upper(in.peek())) {
        case 'H':
            base = 16;
            ++in.position;
            break;
        case 'O':
        case 'Q':
            ++in.position;
            break;
        case 'B':
            base = 2;
            ++in.position;
            break;
        default:
            break;
    }
    std::uint32_t pattern = 0;
    bool anyDigit = false;
    bool tooLarge = false;
    while (!in.atEnd() && digitValue(in.peek()) < base) {
        pattern = pattern * static_cast<std::uint32_t>(base) +
                  static_cast<std::uint32_t>(digitValue(in.peek()));
        // Cutting back to 16 bits keeps the next step far below the 32-bit limit. The loop still
        // consumes the remaining digits, so the read position ends after the whole number even
        // though the result is 0.
        if (pattern > 0xFFFF) {
            tooLarge = true;
            pattern &= 0xFFFF;
        }
        anyDigit = true;
        ++in.position;
    }
    if (!anyDigit || tooLarge) return 0;
    // The upper half of the patterns is negative: &HFFFF gives -1 and &H8000 gives -32768.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern));
}

// An optional sign; whether it was a minus.
bool takeSign(Cursor& in) {
    const char sign = in.peek();
    if (sign != '+' && sign != '-') return false;
    ++in.position;
    return sign == '-';
}

WorkingReal readDecimalNumber(Cursor& in) {
    const int start = in.position;
    const bool negative = takeSign(in);
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fractionDigits = 0;
    const auto takeDigits = [&](bool fraction) {
        while (!in.atEnd() && isDigit(in.peek())) {
            // Eighteen digits stay below 10^18 and fit in 64 bits. Further digits, leading zeros
            // included, are consumed and counted but not added; the count then makes the number
            // invalid and the result 0.
            if (digits < maximumMantissaDigits) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(in.peek() - '0');
            }
            ++digits;
            if (fraction) ++fractionDigits;
            ++in.position;
        }
    };
    takeDigits(false);
    // A point needs a digit on at least one side: "5." and ".5" are numbers, "." is not.
    if (in.peek() == '.' && (digits > 0 || isDigit(in.peek(1)))) {
        ++in.position;
        takeDigits(true);
    }
    if (digits == 0) {
        // Gives back a sign that was already taken, so text that is no number stays unread.
        in.position = start;
        return 0;
    }

    bool valid = digits <= maximumMantissaDigits;
    int exponent = 0;
    const char letter = upper(in.peek());
    if (letter == 'E' || letter == 'D') {
        ++in.position;
        const bool negativeExponent = takeSign(in);
        bool anyDigit = false;
        while (!in.atEnd() && isDigit(in.peek())) {
            // Once the value exceeds 324 it stops growing, so it never passes 324 x 10 + 9 = 3249
            // however many digits follow.
            if (exponent <= maximumExponentDigitsValue)
                exponent = exponent * 10 + (in.peek() - '0');
            anyDigit = true;
            ++in.position;
        }
        if (!anyDigit || exponent > maximumExponentDigitsValue) valid = false;
        if (negativeExponent) exponent = -exponent;
    }
    // For "12.5E3" the mantissa is 125 with one fraction digit, so the effective exponent is 3 - 1
    // = 2 and the value 12500. The limit checked next also keeps the exponent inside the range
    // scaleDecimal accepts.
    const int effective = exponent - fractionDigits;
    if (effective < -maximumEffectiveExponent || effective > maximumEffectiveExponent)
        valid = false;
    if (!valid) return 0;
    const WorkingReal magnitude = scaled(mantissa, effective);
    return negative ? -magnitude : magnitude;
}

// A comma after an item belongs to it, with the blanks that follow.
void takeSeparator(Cursor& in) {
    in.skipBlanks();
    if (in.peek() == ',' && !in.atEnd()) {
        ++in.position;
        in.skipBlanks();
    }
}

}  // namespace

// Inside quotes a comma is part of the text, and a missing closing quote lets the text run to the
// end of the line. Without quotes, blanks before the comma are kept.
Text nextTextItem(InputLine& line) {
    Cursor in{line, line.readPosition};
    in.skipBlanks();
    Text item;
    if (in.peek() == '"' && !in.atEnd()) {
        ++in.position;
        while (!in.atEnd() && in.peek() != '"')
            item += line.characters[static_cast<std::size_t>(in.position++)];
        if (!in.atEnd()) ++in.position;  // the closing quote
        in.skipBlanks();
    } else {
        while (!in.atEnd() && in.peek() != ',')
            item += line.characters[static_cast<std::size_t>(in.position++)];
    }
    if (!in.atEnd() && in.peek() == ',') ++in.position;
    line.readPosition = in.position;
    return item;
}

WorkingReal nextNumberItem(InputLine& line) {
    Cursor in{line, line.readPosition};
    in.skipBlanks();
    const WorkingReal value =
        in.peek() == '&' && !in.atEnd() ? readRadixNumber(in) : readDecimalNumber(in);
    takeSeparator(in);
    line.readPosition = in.position;
    return value;
}

}  // namespace console
