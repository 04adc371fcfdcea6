// The working real's operations at their rounding corners, written by bits so that every
// processor checks the same: ties to even, the sticky bit, cancellation, signed zeros, the
// special values and the exponent range. The x87 differential test covers them by the million
// where long double is that format.
#include "console/working_real.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "working_real_values.hpp"

namespace {

using console::WorkingReal;
using testing_console::fromBits;
using Kind = WorkingReal::Kind;

// Only the top bit is set, so fromBits(one, e) is exactly 2^e, and one + 1 is the next
// representable value above it.
constexpr std::uint64_t one = std::uint64_t{1} << 63;  // 1 as a significand of 2^0

TEST(WorkingReal, RoundsEveryOperationOnceToNearestWithTiesToEven) {
    // From 1 up to 2 neighbours lie 2^-63 apart, so adding 2^-64 is exactly half a step: one is
    // even and stays, while one + 1 is odd and goes up to one + 2. Just below 1 the step is 2^-64,
    // which makes 2^-65 the half step there. The quotients are no ties: 1 / 3 has the endless
    // significand 0xAAAA..., whose cut-off part is above one half, so its last digit rounds up to
    // B.
    const struct {
        const char* name;
        WorkingReal result;
        WorkingReal expected;
    } cases[] = {
        {"1 + 2^-64: a tie, down to even", fromBits(one, 0) + fromBits(one, -64), fromBits(one, 0)},
        {"(1 + 2^-63) + 2^-64: a tie, up to even", fromBits(one + 1, 0) + fromBits(one, -64),
         fromBits(one + 2, 0)},
        // 2^-127 lies far below the last bit, yet decides: the sticky bit keeps it.
        {"1 + (2^-64 + 2^-127): just above a tie", fromBits(one, 0) + fromBits(one + 1, -64),
         fromBits(one + 1, 0)},
        {"1 - 2^-65: a tie between 1 - 2^-64 and 1", fromBits(one, 0) - fromBits(one, -65),
         fromBits(one, 0)},
        {"1 - 3 x 2^-65: a tie, to the even 1 - 2^-63",
         fromBits(one, 0) - fromBits(3 * (one >> 1), -64), fromBits(~std::uint64_t{1}, -1)},
        {"(1 + 2^-32) squared: 1 + 2^-31 + 2^-64, a tie down",
         fromBits(one + (std::uint64_t{1} << 31), 0) * fromBits(one + (std::uint64_t{1} << 31), 0),
         fromBits(one + (std::uint64_t{1} << 32), 0)},
        {"(1 + 2^-63) x 1.5: a tie up", fromBits(one + 1, 0) * 1.5,
         fromBits(0xC000000000000002, 0)},
        {"1 / 3", WorkingReal{1} / 3, fromBits(0xAAAAAAAAAAAAAAAB, -2)},
        {"2 / 3", WorkingReal{2} / 3, fromBits(0xAAAAAAAAAAAAAAAB, -1)},
        {"1 / 10", WorkingReal{1} / 10, fromBits(0xCCCCCCCCCCCCCCCD, -4)},
        {"-7 / 7", WorkingReal{-7} / 7, -1},
        {"1.56 x 2, exact", WorkingReal{1.56} * 2, 3.12},
        {"2^16383 x 2, beyond the x87 range", fromBits(one, 16383) * 2, fromBits(one, 16384)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.name;
        // The sign is also checked by itself, rather than left to what == compares.
        EXPECT_EQ(c.result.negative(), c.expected.negative()) << c.name;
    }
}

TEST(WorkingReal, ZerosInfinitiesAndNotANumbers) {
    // An ordinary finite value between 0.5 and 1 with many bits set, so that x - x has to cancel
    // all of them.
    const WorkingReal x = fromBits(0xB17217F7D1CF79AC, -1);
    const WorkingReal infinity = WorkingReal::infinity();
    const WorkingReal zero;
    // A zero from cancellation or from zeros of opposite sign is positive; only -0 + -0 keeps the
    // minus. The last row halves the negative value of smallest exponent and expects -0, so there
    // are no subnormals below that exponent, and the sign survives the underflow.
    const struct {
        const char* name;
        WorkingReal result;
        Kind kind;
        bool negative;
    } cases[] = {
        {"x - x", x - x, Kind::Zero, false},
        {"-x + x", -x + x, Kind::Zero, false},
        {"-0 + -0", -zero + -zero, Kind::Zero, true},
        {"-0 + 0", -zero + zero, Kind::Zero, false},
        {"-0 x 5", -zero * 5, Kind::Zero, true},
        {"1 / 0", WorkingReal{1} / zero, Kind::Infinite, false},
        {"-1 / 0", WorkingReal{-1} / zero, Kind::Infinite, true},
        {"1 / infinity", WorkingReal{1} / infinity, Kind::Zero, false},
        {"0 / 0", zero / zero, Kind::NotANumber, false},
        {"infinity - infinity", infinity - infinity, Kind::NotANumber, false},
        {"0 x infinity", zero * infinity, Kind::NotANumber, false},
        {"infinity / infinity", infinity / infinity, Kind::NotANumber, false},
        {"the largest value x 2", fromBits(~std::uint64_t{0}, WorkingReal::maximumExponent) * 2,
         Kind::Infinite, false},
        {"the smallest value / 2", -fromBits(one, WorkingReal::minimumExponent) / 2, Kind::Zero,
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.kind(), c.kind) << c.name;
        // The sign of a not-a-number is left open; the false in those rows is only a filler.
        if (c.kind != Kind::NotANumber) {
            EXPECT_EQ(c.result.negative(), c.negative) << c.name;
        }
    }
}

TEST(WorkingReal, ConvertsDoublesAndIntegersExactly) {
    // A double carries 53 significant bits, so the low 11 of the 64 are zero. The double's own
    // rounding of 0.1 must be kept: it ends in D000, whereas 1 / 10 divided as working reals ends
    // in CCCD.
    EXPECT_EQ(WorkingReal{0.1}, fromBits(0xCCCCCCCCCCCCD000, -4));
    EXPECT_EQ(WorkingReal{17.13}, fromBits(0x890A3D70A3D70800, 4));
    EXPECT_EQ(WorkingReal{0x1p-1074}, fromBits(one, -1074));  // the smallest subnormal double
    // 32768 is 2^15, so its significand is the top bit alone, and the sign is held apart from it.
    EXPECT_EQ(WorkingReal{-32768}, fromBits(one, 15, true));
    // With exponent 63 the scale is 2^0, so this is 2^64 - 1 itself. All 64 bits are needed;
    // passing through a double would round it to 2^64.
    EXPECT_EQ(WorkingReal::fromInteger(~std::uint64_t{0}), fromBits(~std::uint64_t{0}, 63));
    EXPECT_EQ(WorkingReal{-0.0}.negative(), true);
    // The product overflows as a double, so it is already infinite when the conversion sees it.
    EXPECT_EQ(WorkingReal{1e308 * 10}.kind(), Kind::Infinite);
}

}  // namespace
