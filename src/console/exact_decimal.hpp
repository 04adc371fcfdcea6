// Exact conversions between decimal numbers and binary reals, done with integers alone: no
// locale, no C library conversion, the same result on every platform.
#pragma once

#include <array>
#include <cstdint>

#include "console/arithmetic.hpp"

namespace console {

// A positive number rounded to a count of significant digits: digits[0] is the first, and the
// number reads d.ddd... x 10^exponent.
struct DecimalDigits {
    std::array<char, 24> digits{};
    int count = 0;
    int exponent = 0;
};

// The exact value of mantissa x 2^binaryExponent, a positive finite double's, rounded to
// `significant` (1-24) digits, to nearest with ties to even.
DecimalDigits roundToDigits(std::uint64_t mantissa, int binaryExponent, int significant);

// mantissa x 10^exponent rounded once to the nearest WorkingReal, ties to even. The exponent
// lies in -400..400.
WorkingReal scaleDecimal(std::uint64_t mantissa, int exponent);

}  // namespace console
