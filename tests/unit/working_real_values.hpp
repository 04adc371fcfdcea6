// Working reals written by their bits, the same on every processor, and their printing in test
// messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>

#include "console/working_real.hpp"

namespace console {

// How a failed expectation shows a working real: sign, significand and power of two.
inline void PrintTo(WorkingReal value, std::ostream* out) {
    char text[64];
    switch (value.kind()) {
        case WorkingReal::Kind::Zero:
            *out << (value.negative() ? "-0" : "0");
            return;
        case WorkingReal::Kind::Infinite:
            *out << (value.negative() ? "-infinity" : "infinity");
            return;
        case WorkingReal::Kind::NotANumber:
            *out << "not a number";
            return;
        case WorkingReal::Kind::Finite:
            break;
    }
    std::snprintf(text, sizeof text, "%s0x%016llx x 2^%d", value.negative() ? "-" : "",
                  static_cast<unsigned long long>(value.significand()), value.exponent() - 63);
    *out << text;
}

}  // namespace console

namespace testing_console {

// significand x 2^(exponent - 63): a value in [2^exponent, 2^(exponent + 1)) for a significand
// with its top bit set, as the 64-bit rounding of a decimal is written here.
inline console::WorkingReal fromBits(std::uint64_t significand, int exponent,
                                     bool negative = false) {
    return console::WorkingReal::fromInteger(significand, exponent - 63, negative);
}

inline console::WorkingReal magnitude(console::WorkingReal value) {
    return value < 0 ? -value : value;
}

}  // namespace testing_console
