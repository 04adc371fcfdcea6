#include "console/format_number.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "console/exact_decimal.hpp"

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

}  // namespace

std::optional<NumberText> formatNumber(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    NumberText text;
    append(text, std::signbit(value) && value != 0 ? '-' : ' ');
    const double magnitude = std::fabs(value);
    std::array<char, 32> digits{};

    if (magnitude < 1e16 && magnitude == std::floor(magnitude)) {
        const auto result = std::to_chars(digits.data(), digits.data() + digits.size(),
                                          static_cast<std::uint64_t>(magnitude));
        append(text, std::string_view(digits.data(),
                                      static_cast<std::size_t>(result.ptr - digits.data())));
        append(text, ' ');
        return text;
    }

    // The exact value rounded to 16 significant digits, ties to even: d.ddd... x 10^exponent.
    const DecimalDigits rounded = roundToDigits(magnitude, 16);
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
