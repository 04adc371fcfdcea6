#include "console/format_number.hpp"

#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "console/exact_decimal.hpp"
#include "console/working_real.hpp"

namespace console {
namespace {

void append(NumberText& text, char c) {
    text.characters[static_cast<std::size_t>(text.length++)] = c;
}

void append(NumberText& text, std::string_view s) {
    for (const char c : s)
        append(text, c);
}

// Drops the zeros at the end of a fraction, and the point when nothing is left after it.
void trimFraction(NumberText& text, int pointIndex) {
    while (text.length > pointIndex + 1 &&
           text.characters[static_cast<std::size_t>(text.length - 1)] == '0') {
        --text.length;
    }
    if (text.length == pointIndex + 1) --text.length;
}

// The magnitude of a value as a whole number, when it is one below 10^16 (zero included).
std::optional<std::uint64_t> wholeNumberBelow1E16(WorkingReal value) {
    if (value.kind() == WorkingReal::Kind::Zero) return 0;
    // significand x 2^(exponent - 63), with 10^16 < 2^54: whole below it only from 2^0 to 2^53.
    if (value.exponent() < 0 || value.exponent() > 53) return std::nullopt;
    const int fractionBits = 63 - value.exponent();
    if ((value.significand() & ((std::uint64_t{1} << fractionBits) - 1)) != 0) return std::nullopt;
    const std::uint64_t whole = value.significand() >> fractionBits;
    if (whole >= 10'000'000'000'000'000U) return std::nullopt;
    return whole;
}

}  // namespace

std::optional<NumberText> formatNumber(double value) {
    // Taken apart by its bits: no floating-point operation, so no mode of the processor's
    // (denormals read as zero, say) can change the text.
    const WorkingReal exact(value);
    if (exact.kind() == WorkingReal::Kind::Infinite ||
        exact.kind() == WorkingReal::Kind::NotANumber) {
        return std::nullopt;
    }
    NumberText text;
    append(text, exact.negative() && exact.kind() != WorkingReal::Kind::Zero ? '-' : ' ');
    std::array<char, 32> digits{};

    if (const std::optional<std::uint64_t> whole = wholeNumberBelow1E16(exact)) {
        const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), *whole);
        append(text, std::string_view(digits.data(),
                                      static_cast<std::size_t>(result.ptr - digits.data())));
        append(text, ' ');
        return text;
    }

    // The exact value rounded to 16 significant digits, ties to even: d.ddd... x 10^exponent.
    const DecimalDigits rounded = roundToDigits(exact.significand(), exact.exponent() - 63, 16);
    const int exponent = rounded.exponent;
    const std::string_view all(rounded.digits.data(), static_cast<std::size_t>(rounded.count));

    if (exponent >= 0 && exponent <= 15) {
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        append(text, all.substr(0, whole));
        const int point = text.length;
        append(text, '.');
        append(text, all.substr(whole));
        trimFraction(text, point);
    } else if (exponent == -1) {
        const int point = text.length;
        append(text, '.');
        append(text, all);
        trimFraction(text, point);
    } else {
        append(text, all[0]);
        const int point = text.length;
        append(text, '.');
        append(text, all.substr(1));
        trimFraction(text, point);
        append(text, exponent < 0 ? "E-" : "E+");
        const int k = std::abs(exponent);
        append(text, static_cast<char>('0' + k / 100));
        append(text, static_cast<char>('0' + k / 10 % 10));
        append(text, static_cast<char>('0' + k % 10));
    }
    append(text, ' ');
    return text;
}

}  // namespace console
