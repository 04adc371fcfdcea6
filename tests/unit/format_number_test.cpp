// The text of a number: a sign position, up to 16 significant digits, one trailing blank.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "console/format_number.hpp"
#include "console/screen.hpp"
#include "console/working_real.hpp"
#include "test_console.hpp"
#include "working_real_values.hpp"

namespace {

std::string textOf(double value) {
    const std::optional<console::NumberText> text = console::formatNumber(value);
    return text ? std::string(text->view()) : "(no text)";
}

TEST(FormatNumber, SinglePrecisionValues) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, " 0 "},
        {-0.0f, " 0 "},
        {45.0f, " 45 "},
        {-7.0f, "-7 "},
        {120.0f, " 120 "},
        {45.5f, " 45.5 "},
        {0.5f, " .5 "},
        {-0.5f, "-.5 "},
        {45.3f, " 45.29999923706055 "},
        {0.1f, " .1000000014901161 "},
        {1e7f, " 10000000 "},
        {0.05f, " 5.000000074505806E-002 "},
        {1e20f, " 1.000000020040877E+020 "},
        {1e16f, " 1.000000027256422E+016 "},  // 10000000272564224 is not below 10^16
        {16777216.0f, " 16777216 "},
        {1.5f, " 1.5 "},
        {FLT_MAX, " 3.402823466385289E+038 "},
        {-FLT_MAX, "-3.402823466385289E+038 "},
        {FLT_MIN, " 1.175494350822288E-038 "},
        {std::numeric_limits<float>::denorm_min(), " 1.401298464324817E-045 "},
        // 1000 + 2^-13 is 1000.0001220703125: the 17th digit is a tie, rounded to even.
        {1000.0f + 0x1p-13f, " 1000.000122070312 "},
        {3.4028234E38f, " 3.402823466385289E+038 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textOf(c.value), c.text) << std::hexfloat << c.value;
    }
}

TEST(FormatNumber, WiderValuesAtTheEdgesOfEachForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1e16, " 1E+016 "},  // the exponent form keeps its E when no digit follows the point
        {9999999999999998.0, " 9999999999999998 "},
        {-9999999999999998.0, "-9999999999999998 "},
        // K = 15 with a fraction: ties go to the even digit, and the point is dropped.
        {1234567890123456.5, " 1234567890123456 "},
        {1234567890123457.5, " 1234567890123458 "},
        {999999999999999.875, " 999999999999999.9 "},
        {1.0 - 0x1p-53, " .9999999999999999 "},              // .99999999999999988897..., rounded up
        {0x1.9999999999999p-4, " 9.999999999999999E-002 "},  // the double below .1
        {0.015625, " 1.5625E-002 "},
        {123.25, " 123.25 "},
        {0.125, " .125 "},
        {1e-300, " 1E-300 "},
        {5e-324, " 4.940656458412465E-324 "},
        {1e308, " 1E+308 "},
        {1234.5678, " 1234.5678 "},
        {65536.0, " 65536 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textOf(c.value), c.text) << std::hexfloat << c.value;
    }
}

TEST(FormatNumber, NoTextForInfinitiesAndNotANumber) {
    EXPECT_FALSE(console::formatNumber(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(console::formatNumber(-std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(console::formatNumber(std::numeric_limits<double>::quiet_NaN()));
}

TEST(FormatNumber, TheLongestTextIs24Characters) {
    EXPECT_EQ(textOf(-0.1234567890123457e-100).size(), 24u);
    EXPECT_EQ(textOf(-0.1234567890123457e-100), "-1.234567890123457E-101 ");
}

// A subnormal single, printed as the age is and taken into a working real, while the processor
// reads denormals as zero and flushes results to zero: the mode that a program linked with
// -ffast-math starts in. Nothing of either may depend on that mode.
TEST(FormatNumber, SubnormalSinglesDoNotDependOnTheDenormalMode) {
#if !defined(__SSE2__)
    GTEST_SKIP() << "the denormal mode is set here only on x86";
#else
    const struct {
        std::uint32_t bits;
        const char* text;
    } cases[] = {
        {0x00000001, " 1.401298464324817E-045"},
        {0x00320856, " 4.59476517882243E-039"},
        {0x807FFFFF, "-1.175494210692441E-038"},
    };
    for (const auto& c : cases) {
        float value = 0;
        std::memcpy(&value, &c.bits, sizeof value);
        testing_console::TestConsole t;
        const unsigned int mode = _mm_getcsr();
        _mm_setcsr(mode | 0x8040);  // flush to zero (bit 15), denormals are zero (bit 6)
        console::printNumber(t.console, value, 0);
        const console::WorkingReal exact(value);
        _mm_setcsr(mode);
        EXPECT_EQ(t.row(1), c.text) << std::hex << c.bits;  // the row without its last blank
        const auto multiple = static_cast<std::uint64_t>(c.bits & 0x7FFFFF);
        EXPECT_EQ(exact, console::WorkingReal::fromInteger(multiple, -149, (c.bits >> 31) != 0));
    }
#endif
}

}  // namespace
