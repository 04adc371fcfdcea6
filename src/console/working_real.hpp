// The working real: a sign, a 64-bit significand and a binary exponent, in plain integers, so
// that every processor and compiler computes the same bits. Every +, -, x and / is rounded once
// to 64 significant bits, to nearest with ties to even; conversions from integers and doubles
// are exact.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>
#include <limits>

namespace console {

// std::bit_cast, or the compiler's builtin under it where the library lacks it (emscripten's).
template <class To, class From>
constexpr To bitCast(const From& from) {
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(from);
#else
    return __builtin_bit_cast(To, from);
#endif
}

// A double is taken apart, and a single widened, by their bits as IEEE 754 binary64 and
// binary32.
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8);
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4);

// A single's value as a double, put together from its bits: exact, and the same whatever mode
// the processor is in (one that reads denormals as zero, as -ffast-math sets at start-up).
constexpr double widened(float value) {
    const auto bits = bitCast<std::uint32_t>(value);
    const std::uint64_t sign = std::uint64_t{bits >> 31} << 63;
    int biased = static_cast<int>((bits >> 23) & 0xFFU);
    std::uint64_t fraction = bits & 0x7FFFFFU;
    if (biased == 0xFF) return bitCast<double>(sign | 0x7FF0000000000000U | fraction << 29);
    if (biased == 0) {
        if (fraction == 0) return bitCast<double>(sign);
        // A subnormal, fraction x 2^-149: its leading one becomes the implicit bit.
        const int shift = std::countl_zero(fraction) - 40;
        fraction = (fraction << shift) & 0x7FFFFFU;
        biased = 1 - shift;
    }
    return bitCast<double>(sign | static_cast<std::uint64_t>(biased + 1023 - 127) << 52 |
                           fraction << 29);
}

class WorkingReal {
  public:
    enum class Kind : std::uint8_t { Zero, Finite, Infinite, NotANumber };

    // The exponent of a finite value lies in minimumExponent..maximumExponent: far wider than
    // that of the x87 extended format (-16445..16383). A result beyond it is an infinity, or a
    // zero below it.
    static constexpr int maximumExponent = (1 << 20) - 1;
    static constexpr int minimumExponent = -(1 << 20);

    constexpr WorkingReal() = default;  // +0
    constexpr WorkingReal(double value);
    constexpr WorkingReal(float value) : WorkingReal(widened(value)) {}
    constexpr WorkingReal(int value)
        : WorkingReal(fromInteger(
              value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value),
              0, value < 0)) {}

    // (-1)^negative x magnitude x 2^powerOfTwo, exact; beyond the exponent range an infinity or
    // a zero.
    static constexpr WorkingReal fromInteger(std::uint64_t magnitude, int powerOfTwo = 0,
                                             bool negative = false);
    static constexpr WorkingReal infinity(bool negative = false) {
        return {Kind::Infinite, negative, 0, 0};
    }
    static constexpr WorkingReal notANumber() { return {Kind::NotANumber, false, 0, 0}; }

    constexpr Kind kind() const { return kind_; }
    constexpr bool negative() const { return negative_; }
    // A finite value is significand() x 2^(exponent() - 63), its significand's top bit set.
    constexpr std::uint64_t significand() const { return significand_; }
    constexpr int exponent() const { return exponent_; }

    friend constexpr WorkingReal operator-(WorkingReal a) {
        a.negative_ = !a.negative_;
        return a;
    }
    friend WorkingReal operator+(WorkingReal a, WorkingReal b);
    friend WorkingReal operator-(WorkingReal a, WorkingReal b);
    friend WorkingReal operator*(WorkingReal a, WorkingReal b);
    friend WorkingReal operator/(WorkingReal a, WorkingReal b);
    WorkingReal& operator+=(WorkingReal b) { return *this = *this + b; }
    WorkingReal& operator-=(WorkingReal b) { return *this = *this - b; }
    WorkingReal& operator*=(WorkingReal b) { return *this = *this * b; }
    WorkingReal& operator/=(WorkingReal b) { return *this = *this / b; }

    // Exact; a not-a-number is unordered, and +0 and -0 are equal.
    friend std::partial_ordering operator<=>(WorkingReal a, WorkingReal b);
    friend bool operator==(WorkingReal a, WorkingReal b) {
        return (a <=> b) == std::partial_ordering::equivalent;
    }

    // The magnitude x 2^powerOfTwo, exact unless it leaves the exponent range.
    friend WorkingReal scaleByPowerOfTwo(WorkingReal a, int powerOfTwo);

    // The one rounding of every operation and conversion: significand, its top bit set, and the
    // 64 bits below it (the first the rounding bit, the rest ORed into the lowest: the sticky
    // bit), rounded to nearest with ties to even and packed with the sign and exponent; the
    // value is significand x 2^(exponent - 63) before rounding.
    static WorkingReal roundAndPack(bool negative, long long exponent, std::uint64_t significand,
                                    std::uint64_t below);

  private:
    constexpr WorkingReal(Kind kind, bool negative, std::uint64_t significand, int exponent)
        : significand_(significand), exponent_(exponent), negative_(negative), kind_(kind) {}

    std::uint64_t significand_ = 0;
    int exponent_ = 0;
    bool negative_ = false;
    Kind kind_ = Kind::Zero;
};

constexpr WorkingReal WorkingReal::fromInteger(std::uint64_t magnitude, int powerOfTwo,
                                               bool negative) {
    if (magnitude == 0) return {Kind::Zero, negative, 0, 0};
    const int shift = std::countl_zero(magnitude);
    const long long exponent = 63LL - shift + powerOfTwo;
    if (exponent > maximumExponent) return infinity(negative);
    if (exponent < minimumExponent) return {Kind::Zero, negative, 0, 0};
    return {Kind::Finite, negative, magnitude << shift, static_cast<int>(exponent)};
}

constexpr WorkingReal::WorkingReal(double value) {
    const auto bits = bitCast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) {
        *this = fraction != 0 ? notANumber() : infinity(negative);
    } else if (biased == 0) {  // zero or subnormal: fraction x 2^-1074
        *this = fromInteger(fraction, -1074, negative);
    } else {
        *this = fromInteger(fraction | std::uint64_t{1} << 52, biased - 1075, negative);
    }
}

}  // namespace console
