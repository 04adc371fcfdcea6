#include "console/working_real.hpp"

#include <utility>

namespace console {
namespace {

constexpr std::uint64_t topBit = std::uint64_t{1} << 63;

// A 128-bit unsigned integer in two halves.
struct Wide {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

// The full product, from four 32 x 32 -> 64-bit products.
Wide multiplyWide(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLow = a & 0xFFFFFFFFU;
    const std::uint64_t aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFU;
    const std::uint64_t bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t highHigh = aHigh * bHigh;
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFU) + (highLow & 0xFFFFFFFFU);
    return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
            middle << 32 | (lowLow & 0xFFFFFFFFU)};
}

// significand x 2^-distance as 64 integer and 64 fraction bits; what falls below those is not
// lost but ORed into the lowest bit.
Wide shiftRightJam(std::uint64_t significand, long long distance) {
    if (distance == 0) return {significand, 0};
    if (distance < 64) return {significand >> distance, significand << (64 - distance)};
    if (distance == 64) return {0, significand};
    if (distance < 128) {
        const bool lost = (significand << (128 - distance)) != 0;
        return {0, significand >> (distance - 64) | (lost ? 1U : 0U)};
    }
    return {0, 1};
}

// Whether |a| < |b|, for finite non-zero values.
bool magnitudeBelow(WorkingReal a, WorkingReal b) {
    if (a.exponent() != b.exponent()) return a.exponent() < b.exponent();
    return a.significand() < b.significand();
}

}  // namespace

WorkingReal WorkingReal::roundAndPack(bool negative, long long exponent, std::uint64_t significand,
                                      std::uint64_t below) {
    if (below > topBit || (below == topBit && (significand & 1U) != 0)) {
        if (++significand == 0) {  // carried out of 64 bits
            significand = topBit;
            ++exponent;
        }
    }
    if (exponent > maximumExponent) return infinity(negative);
    if (exponent < minimumExponent) return {Kind::Zero, negative, 0, 0};
    return {Kind::Finite, negative, significand, static_cast<int>(exponent)};
}

WorkingReal operator+(WorkingReal a, WorkingReal b) {
    using Kind = WorkingReal::Kind;
    if (a.kind_ == Kind::NotANumber || b.kind_ == Kind::NotANumber)
        return WorkingReal::notANumber();
    if (a.kind_ == Kind::Infinite) {
        const bool opposite = b.kind_ == Kind::Infinite && b.negative_ != a.negative_;
        return opposite ? WorkingReal::notANumber() : a;
    }
    if (b.kind_ == Kind::Infinite) return b;
    if (a.kind_ == Kind::Zero) {
        // -0 only for the sum of two negative zeros, when rounding to nearest.
        if (b.kind_ == Kind::Zero) return {Kind::Zero, a.negative_ && b.negative_, 0, 0};
        return b;
    }
    if (b.kind_ == Kind::Zero) return a;

    if (magnitudeBelow(a, b)) std::swap(a, b);
    long long exponent = a.exponent_;
    const Wide addend =
        shiftRightJam(b.significand_, a.exponent_ - static_cast<long long>(b.exponent_));
    if (a.negative_ == b.negative_) {
        std::uint64_t high = a.significand_ + addend.high;
        std::uint64_t low = addend.low;
        if (high < addend.high) {  // carried out: one bit to the right, the lost one jammed
            low = low >> 1 | high << 63 | (low & 1U);
            high = high >> 1 | topBit;
            ++exponent;
        }
        return WorkingReal::roundAndPack(a.negative_, exponent, high, low);
    }
    const std::uint64_t low = 0 - addend.low;
    std::uint64_t high = a.significand_ - addend.high - (addend.low != 0 ? 1U : 0U);
    if (high == 0 && low == 0) return {};  // exact cancellation gives +0
    // Normalise: a shift of more than one bit happens only when the exponents differ by at most
    // one, and then nothing was jammed.
    std::uint64_t lowPart = low;
    if (high == 0) {
        high = lowPart;
        lowPart = 0;
        exponent -= 64;
    }
    const int shift = std::countl_zero(high);
    if (shift != 0) {
        high = high << shift | lowPart >> (64 - shift);
        lowPart <<= shift;
        exponent -= shift;
    }
    return WorkingReal::roundAndPack(a.negative_, exponent, high, lowPart);
}

WorkingReal operator-(WorkingReal a, WorkingReal b) {
    return a + -b;
}

WorkingReal operator*(WorkingReal a, WorkingReal b) {
    using Kind = WorkingReal::Kind;
    const bool negative = a.negative_ != b.negative_;
    if (a.kind_ == Kind::NotANumber || b.kind_ == Kind::NotANumber)
        return WorkingReal::notANumber();
    if (a.kind_ == Kind::Infinite || b.kind_ == Kind::Infinite) {
        if (a.kind_ == Kind::Zero || b.kind_ == Kind::Zero) return WorkingReal::notANumber();
        return WorkingReal::infinity(negative);
    }
    if (a.kind_ == Kind::Zero || b.kind_ == Kind::Zero) return {Kind::Zero, negative, 0, 0};

    Wide product = multiplyWide(a.significand_, b.significand_);
    long long exponent = static_cast<long long>(a.exponent_) + b.exponent_;
    if ((product.high & topBit) != 0) {
        ++exponent;
    } else {  // the product of two significands of [1, 2) lies in [1, 4)
        product.high = product.high << 1 | product.low >> 63;
        product.low <<= 1;
    }
    return WorkingReal::roundAndPack(negative, exponent, product.high, product.low);
}

WorkingReal operator/(WorkingReal a, WorkingReal b) {
    using Kind = WorkingReal::Kind;
    const bool negative = a.negative_ != b.negative_;
    if (a.kind_ == Kind::NotANumber || b.kind_ == Kind::NotANumber)
        return WorkingReal::notANumber();
    if (a.kind_ == Kind::Infinite) {
        return b.kind_ == Kind::Infinite ? WorkingReal::notANumber()
                                         : WorkingReal::infinity(negative);
    }
    if (b.kind_ == Kind::Infinite) return {Kind::Zero, negative, 0, 0};
    if (b.kind_ == Kind::Zero) {
        return a.kind_ == Kind::Zero ? WorkingReal::notANumber() : WorkingReal::infinity(negative);
    }
    if (a.kind_ == Kind::Zero) return {Kind::Zero, negative, 0, 0};

    // Long division, one quotient bit at a time: the remainder is at most 65 bits, its top bit
    // held apart in `carry`.
    const std::uint64_t divisor = b.significand_;
    std::uint64_t remainder = a.significand_;
    long long exponent = static_cast<long long>(a.exponent_) - b.exponent_;
    bool carry = false;
    if (remainder < divisor) {  // the quotient lies in (1/2, 1): start one bit lower
        carry = true;           // the significand's top bit, shifted out
        remainder <<= 1;
        --exponent;
    }
    std::uint64_t quotient = 0;
    for (int i = 0; i < 64; ++i) {
        const bool bit = carry || remainder >= divisor;
        if (bit) remainder -= divisor;
        quotient = quotient << 1 | (bit ? 1U : 0U);
        carry = (remainder & topBit) != 0;
        remainder <<= 1;
    }
    // The next quotient bit is the rounding bit; any remainder left is the sticky bit.
    const bool roundBit = carry || remainder >= divisor;
    if (roundBit) remainder -= divisor;
    const std::uint64_t below = (roundBit ? topBit : 0U) | (remainder != 0 ? 1U : 0U);
    return WorkingReal::roundAndPack(negative, exponent, quotient, below);
}

std::partial_ordering operator<=>(WorkingReal a, WorkingReal b) {
    using Kind = WorkingReal::Kind;
    if (a.kind_ == Kind::NotANumber || b.kind_ == Kind::NotANumber)
        return std::partial_ordering::unordered;
    const auto signOf = [](WorkingReal v) {
        if (v.kind_ == Kind::Zero) return 0;
        return v.negative_ ? -1 : 1;
    };
    const int signA = signOf(a);
    const int signB = signOf(b);
    if (signA != signB || signA == 0) return signA <=> signB;
    // Same sign, both non-zero: order the magnitudes, an infinity above every finite value;
    // for negative values the larger magnitude is the smaller value.
    if (signA < 0) std::swap(a, b);
    if (a.kind_ != b.kind_) {
        return a.kind_ == Kind::Infinite ? std::partial_ordering::greater
                                         : std::partial_ordering::less;
    }
    if (a.kind_ == Kind::Infinite) return std::partial_ordering::equivalent;
    return a.exponent_ != b.exponent_ ? a.exponent_ <=> b.exponent_
                                      : a.significand_ <=> b.significand_;
}

WorkingReal scaleByPowerOfTwo(WorkingReal a, int powerOfTwo) {
    if (a.kind_ != WorkingReal::Kind::Finite) return a;
    return WorkingReal::roundAndPack(a.negative_, static_cast<long long>(a.exponent_) + powerOfTwo,
                                     a.significand_, 0);
}

}  // namespace console
