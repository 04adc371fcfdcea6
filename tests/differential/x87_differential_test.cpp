// The working real against the x87 extended format, bit for bit: on x86-64 the compiler's long
// double is that format, and the processor rounds every operation to 64 bits, to nearest with
// ties to even, as the working real must. Random operands by the million, shaped to reach the
// ties, the cancellations and the edges of the single's range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "console/arithmetic.hpp"
#include "console/format_number.hpp"
#include "console/line_items.hpp"
#include "console/working_real.hpp"

#if !defined(__x86_64__) && !defined(__i386__)
#error "built only on x86, where long double is the x87 extended format"
#endif
static_assert(LDBL_MANT_DIG == 64, "built only where long double is the x87 extended format");

namespace {

using console::WorkingReal;
using Kind = WorkingReal::Kind;

constexpr int pairs = 1'000'000;

// The x87 format: 64 significand bits with the leading one explicit, then the sign and a
// 15-bit exponent biased by 16383.
struct X87Bits {
    std::uint64_t significand;
    std::uint16_t signAndExponent;
};

X87Bits bitsOf(long double value) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &value, sizeof value);
    X87Bits bits{};
    std::memcpy(&bits.significand, bytes, 8);
    std::memcpy(&bits.signAndExponent, bytes + 8, 2);
    return bits;
}

long double toLongDouble(WorkingReal value) {
    const long double sign = value.negative() ? -1.0L : 1.0L;
    switch (value.kind()) {
        case Kind::Zero:
            return sign * 0.0L;
        case Kind::Infinite:
            return sign * HUGE_VALL;
        case Kind::NotANumber:
            return NAN;
        case Kind::Finite:
            break;
    }
    return sign * std::ldexp(static_cast<long double>(value.significand()), value.exponent() - 63);
}

WorkingReal fromLongDouble(long double value) {
    if (std::isnan(value)) return WorkingReal::notANumber();
    const X87Bits bits = bitsOf(value);
    const bool negative = (bits.signAndExponent & 0x8000U) != 0;
    if (std::isinf(value)) return WorkingReal::infinity(negative);
    const int biased = bits.signAndExponent & 0x7FFF;
    // A denormal has the exponent of the smallest normal and no leading one.
    const int exponent = biased == 0 ? -16382 : biased - 16383;
    return WorkingReal::fromInteger(bits.significand, exponent - 63, negative);
}

// Bit for bit: the same kind, sign, significand and exponent; every not-a-number alike.
bool sameBits(WorkingReal a, long double b) {
    const WorkingReal expected = fromLongDouble(b);
    if (a.kind() != expected.kind()) return false;
    if (a.kind() == Kind::NotANumber) return true;
    return a.negative() == expected.negative() && a.significand() == expected.significand() &&
           a.exponent() == expected.exponent();
}

std::string describe(WorkingReal value) {
    char text[80];
    std::snprintf(text, sizeof text, "%s0x%016llx p%d kind %d", value.negative() ? "-" : "+",
                  static_cast<unsigned long long>(value.significand()), value.exponent() - 63,
                  static_cast<int>(value.kind()));
    return text;
}

// Operands of many shapes: full random significands, short ones (whose products and sums
// round at a tie about half the time), runs of ones and zeros, near neighbours of the other
// operand, zeros, infinities and not-a-numbers.
class Operands {
  public:
    explicit Operands(std::uint64_t seed) : random_(seed) {}

    std::uint64_t bits() { return random_(); }
    int below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }

    std::uint64_t significand() {
        switch (below(6)) {
            case 0: {  // a short significand of 1 to 40 bits
                const int length = 1 + below(40);
                return bits() >> (64 - length) | std::uint64_t{1} << (length - 1);
            }
            case 1:  // ones, then zeros
                return ~std::uint64_t{0} << below(64);
            case 2:  // a power of two, or a single one below the leading one
                return std::uint64_t{1} << 63 | static_cast<std::uint64_t>(below(2)) << below(63);
            default:
                return bits() | std::uint64_t{1} << 63;
        }
    }

    WorkingReal finite(int exponentSpread) {
        const int exponent = below(2 * exponentSpread + 1) - exponentSpread;
        return WorkingReal::fromInteger(significand(), exponent - 63, below(2) == 0);
    }

    WorkingReal any(int exponentSpread) {
        switch (below(64)) {
            case 0:
                return WorkingReal::fromInteger(0, 0, below(2) == 0);
            case 1:
                return WorkingReal::infinity(below(2) == 0);
            case 2:
                return WorkingReal::notANumber();
            default:
                return finite(exponentSpread);
        }
    }

    // A second operand for `a`: near it in exponent, just below half a unit of its last bit
    // (a tie for the sum), its negation give or take a few units (cancellation), or any.
    WorkingReal partner(WorkingReal a, int exponentSpread) {
        if (a.kind() != Kind::Finite) return any(exponentSpread);
        const bool negative = below(2) == 0;
        switch (below(6)) {
            case 0:  // a tie or a near tie: 2^(e - 64) times a short odd number
                return WorkingReal::fromInteger(bits() % 8, a.exponent() - 64 - 63 + 1 - below(3),
                                                negative);
            case 1: {  // a few units from -a or a
                const std::uint64_t nudge = bits() % 5;
                return WorkingReal::fromInteger(a.significand() - nudge, a.exponent() - 63,
                                                negative);
            }
            case 2: {  // exponents that differ by 0 to 130
                const int distance = below(131);
                return WorkingReal::fromInteger(significand(), a.exponent() - distance - 63,
                                                negative);
            }
            case 3: {  // far below a power of two: what was shifted out decides the rounding
                const int distance = 60 + below(71);
                const std::uint64_t lowBits = below(2) == 0 ? 1 : bits() >> below(64);
                return WorkingReal::fromInteger(std::uint64_t{1} << 63 | lowBits,
                                                a.exponent() - distance - 63, negative);
            }
            default:
                return any(exponentSpread);
        }
    }

  private:
    std::mt19937_64 random_;
};

template <typename WorkingOperation, typename X87Operation>
void agreeOnPairs(std::uint64_t seed, int exponentSpread, WorkingOperation working,
                  X87Operation x87) {
    Operands operands(seed);
    int disagreements = 0;
    for (int i = 0; i < pairs && disagreements < 10; ++i) {
        const WorkingReal a = operands.any(exponentSpread);
        const WorkingReal b = operands.below(2) == 0 ? operands.partner(a, exponentSpread)
                                                     : operands.any(exponentSpread);
        const WorkingReal result = working(a, b);
        const long double expected = x87(toLongDouble(a), toLongDouble(b));
        if (!sameBits(result, expected)) {
            ++disagreements;
            ADD_FAILURE() << describe(a) << " and " << describe(b) << " give " << describe(result)
                          << ", the x87 " << describe(fromLongDouble(expected));
        }
    }
}

// Products and quotients stay well inside the x87 exponent range, where it has no denormals.
TEST(X87Differential, Addition) {
    agreeOnPairs(
        1, 8000, [](WorkingReal a, WorkingReal b) { return a + b; },
        [](long double a, long double b) { return a + b; });
}

TEST(X87Differential, Subtraction) {
    agreeOnPairs(
        2, 8000, [](WorkingReal a, WorkingReal b) { return a - b; },
        [](long double a, long double b) { return a - b; });
}

TEST(X87Differential, Multiplication) {
    agreeOnPairs(
        3, 8000, [](WorkingReal a, WorkingReal b) { return a * b; },
        [](long double a, long double b) { return a * b; });
}

TEST(X87Differential, Division) {
    agreeOnPairs(
        4, 8000, [](WorkingReal a, WorkingReal b) { return a / b; },
        [](long double a, long double b) { return a / b; });
}

TEST(X87Differential, Comparison) {
    Operands operands(5);
    int disagreements = 0;
    for (int i = 0; i < pairs && disagreements < 10; ++i) {
        const WorkingReal a = operands.any(200);
        const WorkingReal b = operands.below(4) == 0 ? a : operands.partner(a, 200);
        console::PendingFault fault;
        const std::partial_ordering order = console::compareReals(fault, a, b);
        const std::partial_ordering expected = toLongDouble(a) <=> toLongDouble(b);
        const int expectedFault = expected == std::partial_ordering::unordered ? 5 : 0;
        if (order != expected || fault.number != expectedFault) {
            ++disagreements;
            ADD_FAILURE() << describe(a) << " against " << describe(b);
        }
    }
}

// The single's own fault rules on the x87 conversion: not-a-number 5, a magnitude that rounds to
// 2^128 or more (an infinity included) 6.
float storeAsX87(long double value, int& fault) {
    fault = 0;
    if (std::isnan(value)) {
        fault = 5;
        return NAN;
    }
    const auto single = static_cast<float>(value);
    if (std::isinf(single)) fault = 6;
    return single;
}

TEST(X87Differential, StoreIntoASingle) {
    Operands operands(6);
    const WorkingReal bound = WorkingReal::fromInteger((std::uint64_t{1} << 25) - 1, 103);
    int disagreements = 0;
    for (int i = 0; i < pairs && disagreements < 10; ++i) {
        WorkingReal value;
        switch (operands.below(5)) {
            case 0: {  // within a few thousand units of the 64th bit of the overflow bound
                const auto nudge = static_cast<int>(operands.bits() % 4001) - 2000;
                value = WorkingReal::fromInteger(
                    bound.significand() + static_cast<std::uint64_t>(nudge), bound.exponent() - 63,
                    operands.below(2) == 0);
                break;
            }
            case 1: {  // the subnormal range of the single and a little around it
                value = operands.finite(0);
                value = scaleByPowerOfTwo(
                    WorkingReal::fromInteger(value.significand(), -63, value.negative()),
                    -160 + operands.below(40));
                break;
            }
            case 2: {  // ties and near ties at the 24th bit
                const std::uint64_t top = operands.bits() >> 40 | std::uint64_t{1} << 23;
                const std::uint64_t rest = (std::uint64_t{1} << 39) + operands.bits() % 3 - 1;
                value = WorkingReal::fromInteger(top << 40 | rest, operands.below(300) - 150 - 63,
                                                 operands.below(2) == 0);
                break;
            }
            default:
                value = operands.any(140);
        }
        console::PendingFault fault;
        const float stored = console::storeSingle(fault, value);
        int expectedFault = 0;
        const float expected = storeAsX87(toLongDouble(value), expectedFault);
        const bool same = std::isnan(expected)
                              ? std::isnan(stored)
                              : std::memcmp(&stored, &expected, sizeof stored) == 0;
        if (!same || fault.number != expectedFault) {
            ++disagreements;
            ADD_FAILURE() << describe(value) << " stores as " << stored << ", the x87 as "
                          << expected;
        }
    }
}

TEST(X87Differential, ConversionFromDouble) {
    Operands operands(7);
    for (int i = 0; i < pairs; ++i) {
        std::uint64_t bits = operands.bits();
        if (operands.below(4) == 0) bits &= 0x800FFFFFFFFFFFFFU;  // zeros and subnormals
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        ASSERT_TRUE(sameBits(WorkingReal{value}, static_cast<long double>(value))) << value;
    }
}

// Units of the 64th bit between the working real and the x87's own exponential, whose error is
// well below one.
double unitsApart(WorkingReal value, long double expected) {
    const long double got = toLongDouble(value);
    int exponent = 0;
    std::frexp(expected, &exponent);
    return static_cast<double>(std::fabs(got - expected) / std::ldexp(1.0L, exponent - 64));
}

TEST(X87Differential, ExponentialWithinAFewUnitsOfTheLastBit) {
    Operands operands(8);
    double worst = 0;
    double worstInTheProgramsRange = 0;
    for (int i = 0; i < pairs; ++i) {
        WorkingReal x;
        const bool programsRange = operands.below(2) == 0;
        if (programsRange) {  // -4.06 .. 5.29, the scores the model can give, and a little more
            x = WorkingReal::fromInteger(operands.bits() >> 11, -53) * 9.5 - 4.1;
        } else {  // as far as the x87 format reaches, with small arguments among them
            x = operands.finite(13);
            if (toLongDouble(x) > 11356 || toLongDouble(x) < -11355) continue;
        }
        const double units = unitsApart(console::exponential(x), std::exp(toLongDouble(x)));
        worst = std::max(worst, units);
        if (programsRange) worstInTheProgramsRange = std::max(worstInTheProgramsRange, units);
        ASSERT_LE(units, 4) << describe(x);
    }
    RecordProperty("worst_units", std::to_string(worst));
    RecordProperty("worst_units_in_the_programs_range", std::to_string(worstInTheProgramsRange));
    std::printf("exponential: at most %.3f units of the 64th bit, %.3f from -4.1 to 5.4\n", worst,
                worstInTheProgramsRange);
}

// Texts as a user might type them; the x87 reading is the C library's, which rounds the exact
// decimal once to 64 bits.
std::string numberText(Operands& operands) {
    std::string digits;
    const int count = 1 + operands.below(18);
    for (int i = 0; i < count; ++i)
        digits += static_cast<char>('0' + operands.below(10));
    switch (operands.below(3)) {
        case 0:  // a fraction below 1 of up to 18 digits
            return "." + digits;
        case 1:  // an integer, as large as 10^18, scaled up to 10^60
            return digits + "E" + std::to_string(operands.below(61));
        default: {  // a point somewhere, and an exponent of -60 to 60
            const auto point = static_cast<std::size_t>(operands.below(count + 1));
            return digits.substr(0, point) + "." + digits.substr(point) + "E" +
                   std::to_string(operands.below(121) - 60);
        }
    }
}

WorkingReal readNumber(const std::string& text) {
    console::InputLine line;
    for (const char c : text)
        line.characters[static_cast<std::size_t>(line.length++)] = c;
    return console::nextNumberItem(line);
}

TEST(X87Differential, ReadingNumbers) {
    Operands operands(9);
    int disagreements = 0;
    for (int i = 0; i < 300'000 && disagreements < 10; ++i) {
        std::string text = numberText(operands);
        if (text == ".") continue;
        const WorkingReal value = readNumber(text);
        const long double expected = std::strtold(text.c_str(), nullptr);
        if (!sameBits(value, expected)) {
            ++disagreements;
            ADD_FAILURE() << text << " reads as " << describe(value) << ", the x87 as "
                          << describe(fromLongDouble(expected));
        }
    }
}

TEST(X87Differential, AgesShownAsTheX87BuildShowsThem) {
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {".500001758337020874", " .5000017881393433 "},
        {"931323296260444522E-27", " 9.313232407492933E-010 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const WorkingReal value = readNumber(c.typed);
        EXPECT_TRUE(sameBits(value, std::strtold(c.typed, nullptr)));
        console::PendingFault fault;
        const float age = console::storeSingle(fault, value);
        const auto text = console::formatNumber(age);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->view(), c.shown);
    }
}

}  // namespace
