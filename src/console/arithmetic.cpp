#include "console/arithmetic.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

namespace console {
namespace {

using Kind = WorkingReal::Kind;

// The binary32 bits of a finite non-zero value rounded to 24 bits, to nearest with ties to even;
// below 2^-126 to a multiple of 2^-149. Whether it rounded to 2^128 or more goes to `overflows`.
std::uint32_t singleBits(WorkingReal value, bool& overflows) {
    const std::uint32_t sign = value.negative() ? 0x80000000U : 0U;
    const std::uint64_t significand = value.significand();
    // Bits of the significand that stay: 24 for a normal single, fewer below 2^-126.
    const long long exponent = value.exponent();
    const long long dropped = exponent >= -126 ? 40 : -86 - exponent;
    if (dropped > 64) return sign;  // below a quarter of the smallest subnormal
    std::uint64_t kept = dropped == 64 ? 0 : significand >> dropped;
    const std::uint64_t rest =
        dropped == 64 ? significand : significand & ((std::uint64_t{1} << dropped) - 1);
    const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
    if (rest > half || (rest == half && (kept & 1U) != 0)) ++kept;
    if (exponent < -126) {
        // A subnormal's bits are its multiple of 2^-149; rounded up to 2^23 it is the smallest
        // normal, whose bits are the same.
        return sign | static_cast<std::uint32_t>(kept);
    }
    long long biased = exponent + 127;
    if (kept == std::uint64_t{1} << 24) {
        kept >>= 1;
        ++biased;
    }
    if (biased >= 255) {
        overflows = true;
        return sign | 0x7F800000U;
    }
    return sign | static_cast<std::uint32_t>(biased) << 23 |
           (static_cast<std::uint32_t>(kept) & 0x7FFFFFU);
}

constexpr WorkingReal fromBits(std::uint64_t significand, int exponent) {
    return WorkingReal::fromInteger(significand, exponent - 63);
}

// ln 2 in two parts: the high one has 32 bits, so its product with any k below 2^32 is exact.
constexpr WorkingReal ln2High = fromBits(0xB17217F700000000U, -1);
constexpr WorkingReal ln2Low = fromBits(0xD1CF79ABC9E3B398U, -33);

// 1/n! rounded to 64 bits, n = 0..15: the Taylor polynomial of e^r for |r| <= ln 2 / 2 to well
// within a unit of the 64th bit.
constexpr std::array<WorkingReal, 16> inverseFactorials{
    fromBits(0x8000000000000000U, 0),   fromBits(0x8000000000000000U, 0),
    fromBits(0x8000000000000000U, -1),  fromBits(0xAAAAAAAAAAAAAAABU, -3),
    fromBits(0xAAAAAAAAAAAAAAABU, -5),  fromBits(0x8888888888888889U, -7),
    fromBits(0xB60B60B60B60B60BU, -10), fromBits(0xD00D00D00D00D00DU, -13),
    fromBits(0xD00D00D00D00D00DU, -16), fromBits(0xB8EF1D2AB6399C7DU, -19),
    fromBits(0x93F27DBBC4FAE397U, -22), fromBits(0xD7322B3FAA271C7FU, -26),
    fromBits(0x8F76C77FC6C4BDAAU, -29), fromBits(0xB092309D43684BE5U, -33),
    fromBits(0xC9CBA54603E4E906U, -37), fromBits(0xD73F9F399DC0F88FU, -41),
};

// The integer nearest to a finite value below 2^30 in magnitude (halves away from zero).
int nearestInteger(WorkingReal value) {
    if (value.kind() != Kind::Finite || value.exponent() < -1) return 0;
    const std::uint64_t twice = value.significand() >> (62 - value.exponent());
    const auto magnitude = static_cast<int>((twice + 1) >> 1);
    return value.negative() ? -magnitude : magnitude;
}

}  // namespace

void raiseFault(PendingFault& fault, int number) {
    if (fault.number == 0) fault.number = number;
}

float storeSingle(PendingFault& fault, WorkingReal value) {
    switch (value.kind()) {
        case Kind::NotANumber:
            raiseFault(fault, argumentOutOfRange);
            return std::numeric_limits<float>::quiet_NaN();
        case Kind::Infinite:
            raiseFault(fault, overflow);
            return value.negative() ? -std::numeric_limits<float>::infinity()
                                    : std::numeric_limits<float>::infinity();
        case Kind::Zero:
            return value.negative() ? -0.0f : 0.0f;
        case Kind::Finite:
            break;
    }
    // What rounds to 2^128 has no binary32 value.
    bool overflows = false;
    const std::uint32_t bits = singleBits(value, overflows);
    if (overflows) raiseFault(fault, overflow);
    return bitCast<float>(bits);
}

std::partial_ordering compareReals(PendingFault& fault, WorkingReal a, WorkingReal b) {
    const std::partial_ordering order = a <=> b;
    if (order == std::partial_ordering::unordered) raiseFault(fault, argumentOutOfRange);
    return order;
}

WorkingReal exponential(WorkingReal x) {
    switch (x.kind()) {
        case Kind::NotANumber:
            return x;
        case Kind::Infinite:
            return x.negative() ? WorkingReal{} : x;
        case Kind::Zero:
            return 1;
        case Kind::Finite:
            break;
    }
    // e^x leaves the exponent range long before |x| reaches 2^20.
    if (x.exponent() >= 20) return x.negative() ? WorkingReal{} : WorkingReal::infinity();

    // x = k ln 2 + r with |r| <= ln 2 / 2, and e^x = 2^k e^r. k ln2High is exact and nearly x,
    // so r carries the error of one rounding and the tiny one of k ln2Low.
    const int k = nearestInteger(x * WorkingReal{1.4426950408889634});
    const WorkingReal r = (x - WorkingReal{k} * ln2High) - WorkingReal{k} * ln2Low;
    WorkingReal sum = inverseFactorials.back();
    for (auto n = inverseFactorials.size() - 1; n-- > 0;)
        sum = sum * r + inverseFactorials[n];
    return scaleByPowerOfTwo(sum, k);
}

void arithmeticCheckpoint(Console& console, ErrorLocation at) {
    const int number = console.pendingFault.number;
    if (number == 0) return;
    console.pendingFault.number = 0;
    runTimeError(console, number, at);
}

float storeChecked(Console& console, WorkingReal value, ErrorLocation at) {
    const float single = storeSingle(console.pendingFault, value);
    arithmeticCheckpoint(console, at);
    return single;
}

bool comparesAs(Console& console, WorkingReal a, std::partial_ordering wanted, WorkingReal b,
                ErrorLocation at) {
    const bool holds = compareReals(console.pendingFault, a, b) == wanted;
    arithmeticCheckpoint(console, at);
    return holds;
}

}  // namespace console
