// Stores into a single, comparisons, the exponential, and faults held until the checkpoint.
#include "console/arithmetic.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "console/line_input.hpp"
#include "test_console.hpp"

namespace {

using console::PendingFault;
using console::RunEnd;
using console::WorkingReal;
using testing_console::runEndOf;
using testing_console::TestConsole;

// 2^128 - 2^103: the smallest magnitude that rounds to 2^128 in binary32.
const WorkingReal overflowBound = std::ldexp(WorkingReal{1}, 128) - std::ldexp(WorkingReal{1}, 103);

TEST(StoreSingle, RoundsToNearestWithTiesToEven) {
    const WorkingReal one = 1;
    const struct {
        const char* name;
        WorkingReal value;
        float stored;
    } cases[] = {
        {"tie down to even", one + 0x1p-24L, 1.0f},
        {"tie up to even", one + 3 * 0x1p-24L, 1.0f + 0x1p-22f},
        // Just above the tie by a bit that a binary64 intermediate would drop.
        {"above a tie by 2^-63", one + 0x1p-24L + 0x1p-63L, 1.0f + 0x1p-23f},
        {"below a tie by 2^-63", one + 0x1p-24L - 0x1p-63L, 1.0f},
        {"negative tie", -(one + 0x1p-24L), -1.0f},
        {"45", 45, 45.0f},
        {"45.3", 45.3L, 45.3f},
        {"0.7", 0.7L, 0.7f},
        {"largest single", FLT_MAX, FLT_MAX},
        {"just below the overflow bound", overflowBound - 0x1p64L, FLT_MAX},
        {"3.4028234E38", 3.4028234e38L, FLT_MAX},
        {"negative, just below the bound", -(overflowBound - 0x1p64L), -FLT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PendingFault fault;
        EXPECT_EQ(console::storeSingle(fault, c.value), c.stored);
        EXPECT_EQ(fault.number, 0);
    }
}

TEST(StoreSingle, TooLargeIsOverflowAndNotANumberIsInvalid) {
    const struct {
        const char* name;
        WorkingReal value;
        int fault;
    } cases[] = {
        {"the overflow bound", overflowBound, 6},
        {"minus the bound", -overflowBound, 6},
        {"1E39", 1e39L, 6},
        {"-5E40", -5e40L, 6},
        {"beyond binary64", 1e4000L, 6},
        {"infinity", std::numeric_limits<WorkingReal>::infinity(), 6},
        {"not a number", std::numeric_limits<WorkingReal>::quiet_NaN(), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PendingFault fault;
        console::storeSingle(fault, c.value);
        EXPECT_EQ(fault.number, c.fault);
    }
}

TEST(StoreSingle, BelowTheSmallestNormalIsNoFault) {
    for (const WorkingReal tiny : {1e-39L, 0x1p-149L, 1e-50L, -1e-4000L}) {
        PendingFault fault;
        const float stored = console::storeSingle(fault, tiny);
        EXPECT_EQ(fault.number, 0) << static_cast<double>(tiny);
        EXPECT_LT(std::fabs(stored), FLT_MIN);
    }
}

TEST(PendingFault, TheFirstFaultIsKept) {
    PendingFault fault;
    console::storeSingle(fault, std::numeric_limits<WorkingReal>::quiet_NaN());
    console::storeSingle(fault, 1e39L);
    EXPECT_EQ(fault.number, 5);

    PendingFault overflowFirst;
    console::storeSingle(overflowFirst, 1e39L);
    console::storeSingle(overflowFirst, std::numeric_limits<WorkingReal>::quiet_NaN());
    console::compareReals(overflowFirst, std::numeric_limits<WorkingReal>::quiet_NaN(), 1);
    EXPECT_EQ(overflowFirst.number, 6);

    PendingFault heldEarlier{11};
    console::storeSingle(heldEarlier, 1e39L);
    EXPECT_EQ(heldEarlier.number, 11);
}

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
        t.console.pendingFault.number = c.fault;
        EXPECT_EQ(runEndOf([&] { console::arithmeticCheckpoint(t.console, c.at); }),
                  RunEnd::RunTimeError);
        EXPECT_EQ(t.row(2), c.line);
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
        EXPECT_EQ(t.row(2), "");
        if (c.overflows) {
            EXPECT_EQ(ended, RunEnd::RunTimeError);
            EXPECT_EQ(t.row(3), "Error 6  at pgm-ctr: 140");
        } else {
            EXPECT_EQ(ended, std::nullopt);
            EXPECT_EQ(t.row(3), "");
            EXPECT_EQ(age, c.stored);
        }
    }
}

TEST(CompareReals, IsExact) {
    const float justAbove = std::nextafter(0.7f, 1.0f);
    const struct {
        const char* name;
        WorkingReal a, b;
        std::partial_ordering order;
    } cases[] = {
        {"100 times 0.7f is below 70", 100 * static_cast<WorkingReal>(0.7f), 70,
         std::partial_ordering::less},
        {"100 times the next single is above 70", 100 * static_cast<WorkingReal>(justAbove), 70,
         std::partial_ordering::greater},
        {"a code equal to 1", 1.0f, 1, std::partial_ordering::equivalent},
        {"a code of 2 against 1", 2.0f, 1, std::partial_ordering::greater},
        {"40 against 40 less the smallest step", 40, 40 - 0x1p-58L, std::partial_ordering::greater},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PendingFault fault;
        EXPECT_EQ(console::compareReals(fault, c.a, c.b), c.order);
        EXPECT_EQ(fault.number, 0);
    }
}

TEST(CompareReals, NotANumberIsUnorderedAndAFault) {
    PendingFault fault;
    EXPECT_EQ(console::compareReals(fault, std::numeric_limits<WorkingReal>::quiet_NaN(), 70),
              std::partial_ordering::unordered);
    EXPECT_EQ(fault.number, 5);
}

TEST(CheckedArithmetic, AFaultEndsTheRunAtTheOperationsOwnPlace) {
    const WorkingReal notANumber = std::numeric_limits<WorkingReal>::quiet_NaN();
    const struct {
        const char* name;
        std::function<void(console::Console&)> operation;
        const char* line;
    } cases[] = {
        {"a store that overflows", [](console::Console& c) { console::storeChecked(c, 1e39L, 31); },
         "Error 6  at pgm-ctr: 31"},
        {"a store of not a number",
         [&](console::Console& c) { console::storeChecked(c, notANumber, 32); },
         "Error 5  at pgm-ctr: 32"},
        {"an unordered comparison",
         [&](console::Console& c) {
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
    EXPECT_EQ(console::storeChecked(t.console, 45.3L, 31), 45.3f);
    EXPECT_TRUE(console::comparesAs(t.console, 1.0f, std::partial_ordering::equivalent, 1, 33));
    EXPECT_FALSE(console::comparesAs(t.console, 2.0f, std::partial_ordering::equivalent, 1, 33));
    EXPECT_TRUE(console::comparesAs(t.console, 70, std::partial_ordering::greater, 60, 34));
    EXPECT_EQ(t.row(2), "");
    EXPECT_EQ(t.console.pendingFault.number, 0);
}

TEST(Exponential, IsCorrectToWorkingPrecision) {
    EXPECT_EQ(console::exponential(0), 1);
    const WorkingReal e = 2.718281828459045235360287471352662498L;
    EXPECT_LE(std::fabs(console::exponential(1) - e),
              4 * std::numeric_limits<WorkingReal>::epsilon());
    // The assessment's scores lie between -4.06 and 5.29.
    for (const double x : {-4.06, -1.0, 0.5, 2.0, 5.29}) {
        const WorkingReal expected = std::exp(x);
        EXPECT_LE(std::fabs(console::exponential(x) - expected) / expected, 1e-15L) << x;
    }
}

}  // namespace
