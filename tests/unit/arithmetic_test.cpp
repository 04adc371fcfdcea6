// Stores into a single, comparisons, the exponential, and faults held until the checkpoint.
#include "console/arithmetic.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "console/line_input.hpp"
#include "test_console.hpp"
#include "working_real_values.hpp"

namespace {

using console::PendingFault;
using console::RunEnd;
using console::WorkingReal;
using testing_console::fromBits;
using testing_console::magnitude;
using testing_console::runEndOf;
using testing_console::TestConsole;

// 2^128 - 2^103: the smallest magnitude that rounds to 2^128 in binary32.
const WorkingReal overflowBound = WorkingReal::fromInteger((std::uint64_t{1} << 25) - 1, 103);

// Each value is given as a 64-bit significand and the exponent of its leading bit, so that it can
// lie exactly on, or one last bit beside, the halfway point between two singles. No row may leave
// a fault: neither rounding nor falling into the subnormals counts as one.
TEST(StoreSingle, RoundsToNearestWithTiesToEven) {
    const std::uint64_t one = std::uint64_t{1} << 63;       // 1 as a significand of 2^0
    // At 1 the singles are 2^-23 apart, which is 2^40 in this significand, so adding 2^39 lands
    // halfway. 1 + 2^-24 goes down to 1, whose last bit is even; 1 + 3 x 2^-24 lies between 1 +
    // 2^-23 (odd) and 1 + 2^-22 (even) and goes up.
    const std::uint64_t halfUnit = std::uint64_t{1} << 39;  // 2^-24, half a single's last bit
    const struct {
        const char* name;
        WorkingReal value;
        float stored;
    } cases[] = {
        {"tie down to even", fromBits(one + halfUnit, 0), 1.0f},
        {"tie up to even", fromBits(one + 3 * halfUnit, 0), 1.0f + 0x1p-22f},
        // Just above the tie by a bit that a binary64 intermediate would drop.
        {"above a tie by 2^-63", fromBits(one + halfUnit + 1, 0), 1.0f + 0x1p-23f},
        {"below a tie by 2^-63", fromBits(one + halfUnit - 1, 0), 1.0f},
        {"negative tie", fromBits(one + halfUnit, 0, true), -1.0f},
        {"45", 45, 45.0f},
        {"45.3", fromBits(0xB533333333333333, 5), 45.3f},
        {"0.7", fromBits(0xB333333333333333, -1), 0.7f},
        {"largest single", FLT_MAX, FLT_MAX},
        {"just below the overflow bound", fromBits(overflowBound.significand() - 1, 127), FLT_MAX},
        {"3.4028234E38", fromBits(0xFFFFFEAC35C1A19C, 127), FLT_MAX},
        {"negative, just below the bound", fromBits(overflowBound.significand() - 1, 127, true),
         -FLT_MAX},
        // Below the smallest normal: the nearest subnormal, ties to even.
        {"2^-149", fromBits(one, -149), 0x1p-149f},
        {"half of 2^-149, a tie down to zero", fromBits(one, -150), 0.0f},
        {"just above half of 2^-149", fromBits(one + 1, -150), 0x1p-149f},
        {"3 x 2^-150, a tie up to even", fromBits(3 * (one >> 1), -149), 0x1p-148f},
        {"just below the smallest normal", fromBits(~std::uint64_t{0}, -127), 0x1p-126f},
        {"-0", -WorkingReal{}, -0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PendingFault fault;
        // Compared without a tolerance: the neighbouring single is already a wrong answer.
        EXPECT_EQ(console::storeSingle(fault, c.value), c.stored);
        EXPECT_EQ(fault.number, 0);
    }
}

// The largest single is 2^128 - 2^104, so the bound 2^128 - 2^103 is halfway to 2^128. As a tie it
// goes to the even side, 2^128, which a single can't hold: the bound itself overflows, while one
// unit of the 64th bit below it still stores as FLT_MAX. An infinity counts as too large (6), not
// as invalid (5).
TEST(StoreSingle, TooLargeIsOverflowAndNotANumberIsInvalid) {
    const struct {
        const char* name;
        WorkingReal value;
        int fault;
    } cases[] = {
        {"the overflow bound", overflowBound, 6},
        {"minus the bound", -overflowBound, 6},
        {"1E39", 1e39, 6},
        {"-5E40", -5e40, 6},
        {"beyond binary64", WorkingReal::fromInteger(1, 13000), 6},
        {"infinity", WorkingReal::infinity(), 6},
        {"not a number", WorkingReal::notANumber(), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PendingFault fault;
        // Only the fault matters here; the single that comes back is not checked.
        console::storeSingle(fault, c.value);
        EXPECT_EQ(fault.number, c.fault);
    }
}

// Underflow is silent. The values run from a subnormal (1e-39) through the smallest one (2^-149)
// to magnitudes that round to zero (1e-50 and 2^-13000, which is far below binary64 as well).
TEST(StoreSingle, BelowTheSmallestNormalIsNoFault) {
    for (const WorkingReal tiny : {WorkingReal{1e-39}, WorkingReal{0x1p-149}, WorkingReal{1e-50},
                                   WorkingReal::fromInteger(1, -13000, true)}) {
        PendingFault fault;
        const float stored = console::storeSingle(fault, tiny);
        EXPECT_EQ(fault.number, 0) << testing::PrintToString(tiny);
        // The magnitude is taken because the last value is negative; zero passes too.
        EXPECT_LT(std::fabs(stored), FLT_MIN);
    }
}

// A fault already held is not overwritten, so the checkpoint reports the earliest one since the
// last report. Both orders are tried, 5 before 6 and 6 before 5, to show that it is the order and
// not the number that decides.
TEST(PendingFault, TheFirstFaultIsKept) {
    PendingFault fault;
    console::storeSingle(fault, WorkingReal::notANumber());
    console::storeSingle(fault, 1e39);
    EXPECT_EQ(fault.number, 5);

    PendingFault overflowFirst;
    console::storeSingle(overflowFirst, 1e39);
    console::storeSingle(overflowFirst, WorkingReal::notANumber());
    // A comparison notes its fault in the same holder as a store, and gives way to an earlier one
    // likewise.
    console::compareReals(overflowFirst, WorkingReal::notANumber(), 1);
    EXPECT_EQ(overflowFirst.number, 6);

    // Starts with a number that the stores and comparisons here don't raise themselves; it must
    // survive them too.
    PendingFault heldEarlier{11};
    console::storeSingle(heldEarlier, 1e39);
    EXPECT_EQ(heldEarlier.number, 11);
}

// A checkpoint passed without a fault must leave no trace: nothing is presented and the cursor
// stays in the top left corner.
TEST(ArithmeticCheckpoint, WithoutAFaultDoesNothing) {
    TestConsole t;
    console::arithmeticCheckpoint(t.console, 140);
    EXPECT_EQ(t.display.presents, 0);
    EXPECT_EQ(t.console.screen.cursorRow, 1);
    EXPECT_EQ(t.console.screen.cursorColumn, 1);
}

TEST(ArithmeticCheckpoint, ReportsTheFaultAndClearsIt) {
    const struct {
        int fault;
        console::ErrorLocation at;
        const char* line;
    } cases[] = {
        {6, 140, "Error 6  at pgm-ctr: 140"},
        {5, 3, "Error 5  at pgm-ctr: 3"},
        {11, 20, "Error 11  at pgm-ctr: 20"},
    };
    for (const auto& c : cases) {
        TestConsole t;
        // Set directly, so that the checkpoint is tested apart from the operations that raise
        // faults.
        t.console.pendingFault.number = c.fault;
        EXPECT_EQ(runEndOf([&] { console::arithmeticCheckpoint(t.console, c.at); }),
                  RunEnd::RunTimeError);
        // The cursor starts on row 1 and the message appears on row 2: the report moves to a new
        // row first, even from an empty one.
        EXPECT_EQ(t.row(2), c.line);
        // The fault is cleared although the run ends, so it can't be reported a second time.
        EXPECT_EQ(t.console.pendingFault.number, 0);
    }
}

TEST(ArithmeticCheckpoint, AnAgeTooLargeForASingleEndsTheRunAfterAnEmptyRow) {
    const struct {
        const char* typed;
        bool overflows;
        float stored;
    } cases[] = {
        {"1E39", true, 0}, {"-1E39", true, 0}, {"3.4028234E38", false, FLT_MAX}, {"45", false, 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TestConsole t(std::string(c.typed) + "\r");
        const WorkingReal typed = console::inputNumber(t.console, "AGE", true);
        const float age = console::storeSingle(t.console.pendingFault, typed);
        const auto ended = runEndOf([&] { console::arithmeticCheckpoint(t.console, 140); });
        EXPECT_EQ(t.row(1), std::string("AGE? ") + c.typed);
        // Enter has moved the cursor to row 2, and the report starts a further row, so row 2 stays
        // empty and the message is on row 3.
        EXPECT_EQ(t.row(2), "");
        if (c.overflows) {
            EXPECT_EQ(ended, RunEnd::RunTimeError);
            EXPECT_EQ(t.row(3), "Error 6  at pgm-ctr: 140");
        } else {
            EXPECT_EQ(ended, std::nullopt);
            EXPECT_EQ(t.row(3), "");
            // Checked only when the run goes on; the 0 in the overflowing rows is never compared.
            EXPECT_EQ(age, c.stored);
        }
    }
}

// Operands are compared at all 64 bits. 0.7f is about 0.699999988, so 100 times it is about
// 69.9999988 and less than 70; rounded to a single, the product would be 70 and the order lost.
// Likewise 40 less 2^-58 would become 40 in binary64.
TEST(CompareReals, IsExact) {
    const float justAbove = std::nextafter(0.7f, 1.0f);
    const struct {
        const char* name;
        WorkingReal a, b;
        std::partial_ordering order;
    } cases[] = {
        {"100 times 0.7f is below 70", 100 * WorkingReal{0.7f}, 70, std::partial_ordering::less},
        {"100 times the next single is above 70", 100 * WorkingReal{justAbove}, 70,
         std::partial_ordering::greater},
        {"a code equal to 1", 1.0f, 1, std::partial_ordering::equivalent},
        {"a code of 2 against 1", 2.0f, 1, std::partial_ordering::greater},
        {"40 against 40 less the smallest step", 40, fromBits(0x9FFFFFFFFFFFFFFF, 5),
         std::partial_ordering::greater},
        {"-0 equal to 0", -WorkingReal{}, 0, std::partial_ordering::equivalent},
        {"-1 against 1", -1, 1, std::partial_ordering::less},
        {"-2 against -1", -2, -1, std::partial_ordering::less},
        {"infinity against the largest finite value", WorkingReal::infinity(),
         fromBits(~std::uint64_t{0}, WorkingReal::maximumExponent), std::partial_ordering::greater},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PendingFault fault;
        EXPECT_EQ(console::compareReals(fault, c.a, c.b), c.order);
        EXPECT_EQ(fault.number, 0);
    }
}

// The caller gets both an answer and a held fault: the comparison itself doesn't end the run.
TEST(CompareReals, NotANumberIsUnorderedAndAFault) {
    PendingFault fault;
    EXPECT_EQ(console::compareReals(fault, WorkingReal::notANumber(), 70),
              std::partial_ordering::unordered);
    EXPECT_EQ(fault.number, 5);
}

// The checked forms join the operation and its checkpoint, so the fault surfaces at once with the
// location passed in. Each row uses a different location, 31 to 33, to show that the message
// carries its own.
TEST(CheckedArithmetic, AFaultEndsTheRunAtTheOperationsOwnPlace) {
    const WorkingReal notANumber = WorkingReal::notANumber();
    const struct {
        const char* name;
        std::function<void(console::Console&)> operation;
        const char* line;
    } cases[] = {
        {"a store that overflows", [](console::Console& c) { console::storeChecked(c, 1e39, 31); },
         "Error 6  at pgm-ctr: 31"},
        {"a store of not a number",
         [&](console::Console& c) { console::storeChecked(c, notANumber, 32); },
         "Error 5  at pgm-ctr: 32"},
        {"an unordered comparison",
         [&](console::Console& c) {
             // The order asked about stands between the two operands. Even asking for "unordered",
             // which is the true order here, ends the run instead of giving true.
             console::comparesAs(c, notANumber, std::partial_ordering::unordered, 1, 33);
         },
         "Error 5  at pgm-ctr: 33"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestConsole t;
        EXPECT_EQ(runEndOf([&] { c.operation(t.console); }), RunEnd::RunTimeError);
        EXPECT_EQ(t.row(2), c.line);
    }
}

TEST(CheckedArithmetic, WithoutAFaultGivesTheValueAndGoesOn) {
    TestConsole t;
    EXPECT_EQ(console::storeChecked(t.console, fromBits(0xB533333333333333, 5), 31), 45.3f);
    EXPECT_TRUE(console::comparesAs(t.console, 1.0f, std::partial_ordering::equivalent, 1, 33));
    EXPECT_FALSE(console::comparesAs(t.console, 2.0f, std::partial_ordering::equivalent, 1, 33));
    EXPECT_TRUE(console::comparesAs(t.console, 70, std::partial_ordering::greater, 60, 34));
    EXPECT_EQ(t.row(2), "");
    EXPECT_EQ(t.console.pendingFault.number, 0);
}

TEST(Exponential, IsCorrectToWorkingPrecision) {
    EXPECT_EQ(console::exponential(0), 1);
    // e^x rounded to 64 bits, worked out in exact rational arithmetic.
    const struct {
        // The argument is a double, so 5.29 means the nearest binary64, up to 2^-51 away. That
        // shifts e^x by as much as thousands of units of the 64th bit, so a new row needs the
        // exponential of the stored value, not of the decimal.
        double x;
        WorkingReal rounded;
    } cases[] = {
        {1, fromBits(0xADF85458A2BB4A9B, 1)},
        {-1, fromBits(0xBC5AB1B16779BE35, -2)},
        {0.5, fromBits(0xD3094C70F034DE4C, 0)},
        {2, fromBits(0xEC7325C6A6ED6E62, 2)},
        // The assessment's scores lie between -4.06 and 5.29.
        {-4.06, fromBits(0x8D4DD09FA1B82203, -6)},
        {5.29, fromBits(0xC657EABA45E85910, 7)},
        {1e-10, fromBits(0x8000000036F9BFB4, 0)},
        {20, fromBits(0xE758445B47402011, 28)},
        {-30, fromBits(0xD2B7061563FBA6A8, -44)},
        {700, fromBits(0xECA2EFA7C7647118, 1009)},
        {11000, fromBits(0xC838961A26B2ADDA, 15869)},
        {-11000, fromBits(0xA3A8BC537A427C0F, -15870)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // Within 2 units of the 64th bit.
        const WorkingReal unit = WorkingReal::fromInteger(1, c.rounded.exponent() - 63);
        // The unit follows the result's size: for 5.29 the exponent is 7, the unit 2^-56 and the
        // tolerance 2^-55. Subtracting two values this close is exact, so the check adds no error
        // of its own.
        EXPECT_LE(magnitude(console::exponential(c.x) - c.rounded), 2 * unit);
    }
}

// 2^21 as an argument would give about 2^3025551. The function takes no fault holder, so excess
// comes back as an infinity, and it is a later store into a single that raises 6. Large negative
// arguments give zero, and not a number passes through.
TEST(Exponential, BeyondTheRangeIsAnInfinityOrZero) {
    EXPECT_EQ(console::exponential(WorkingReal::fromInteger(1, 21)).kind(),
              WorkingReal::Kind::Infinite);
    EXPECT_EQ(console::exponential(WorkingReal::fromInteger(1, 21, true)), 0);
    EXPECT_EQ(console::exponential(WorkingReal::infinity()).kind(), WorkingReal::Kind::Infinite);
    EXPECT_EQ(console::exponential(WorkingReal::infinity(true)), 0);
    EXPECT_EQ(console::exponential(WorkingReal::notANumber()).kind(),
              WorkingReal::Kind::NotANumber);
}

}  // namespace
