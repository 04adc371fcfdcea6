// Items of a typed line, texts and numbers, and the two text operations firstChars and
// textEquals.
#include <gtest/gtest.h>

#include <string>

#include "console/arithmetic.hpp"
#include "console/format_number.hpp"
#include "console/line_input.hpp"
#include "console/line_items.hpp"
#include "console/text_operations.hpp"
#include "test_console.hpp"
#include "working_real_values.hpp"

namespace {

using console::RunEnd;
using console::WorkingReal;
using testing_console::fromBits;
using testing_console::runEndOf;
using testing_console::TestConsole;

// Fills the line directly, without keys or a screen, so the item functions can be tested alone.
// The text has to fit the line's array.
console::InputLine lineHolding(std::string_view text) {
    console::InputLine line;
    for (const char c : text)
        line.characters[static_cast<std::size_t>(line.length++)] = c;
    return line;
}

// Reads only the first item of a fresh line, so a comma in the text would cut it short.
WorkingReal numberOf(std::string_view text) {
    console::InputLine line = lineHolding(text);
    return console::nextNumberItem(line);
}

TEST(InputItems, TypedLines) {
    const struct {
        std::string typed;
        std::string text;
        // The letters e and d start an exponent, so "45e" and "45days" are broken numbers and give
        // 0. A y cannot continue a number, so "45years" stops there and gives 45. A comma ends the
        // item, which is why "1,000" gives 1.
        WorkingReal number;
    } cases[] = {
        {"", "", 0},
        {"  SMITH  ", "SMITH  ", 0},
        {"SMITH, JOHN", "SMITH", 0},
        {"\"SMITH, JOHN\"", "SMITH, JOHN", 0},
        {"\"SMITH", "SMITH", 0},
        {"\"\"", "", 0},
        {"y", "y", 0},
        {"YES", "YES", 0},
        {"45", "45", 45},
        {"45 years", "45 years", 45},
        {"45years", "45years", 45},
        {"45e", "45e", 0},
        {"45days", "45days", 0},
        {"4.5E1", "4.5E1", 45},
        {"1,000", "1", 1},
        {"-3", "-3", -3},
        {"- 3", "- 3", 0},
        {".5", ".5", 0.5},
        {"&H2D", "&H2D", 45},
        {"&HFFFF", "&HFFFF", -1},
        {"1234567890123456789", "1234567890123456789", 0},
        {"  45  ,  7", "45  ", 45},
        {"SM\"ITH", "SM\"ITH", 0},
        {"  \"A,B\"  , C", "A,B", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("typed: " + c.typed);
        TestConsole forText(c.typed + "\r");
        EXPECT_EQ(console::inputText(forText.console, "", false), c.text);
        // Reading takes the typed keys out of the console, so the number needs a console of its
        // own with the same keys.
        TestConsole forNumber(c.typed + "\r");
        EXPECT_EQ(console::inputNumber(forNumber.console, "", false), c.number);
        // Text that is not a number is no error: nothing is written but the echo.
        EXPECT_EQ(forNumber.row(1), c.typed.substr(0, c.typed.find_last_not_of(' ') + 1));
        EXPECT_EQ(forNumber.row(2), "");
        EXPECT_EQ(forNumber.console.screen.cursorRow, 2);
    }
}

TEST(NumberItem, DecimalForms) {
    const struct {
        const char* typed;
        // Compared exactly, bit for bit. In fromBits the significand's top bit counts as two to
        // the given exponent: 0.1 is 1.6 times 2 to the -4, hence 0xCCCCCCCCCCCCCCCD with -4.
        WorkingReal value;
    } cases[] = {
        {"4.5E1", 45},
        {"1D2", 100},
        {"1d2", 100},
        {"1e2", 100},
        {"1E+2", 100},
        {"25E-1", 2.5},
        {"1E0000000000000002", 100},
        {"+5", 5},
        {"-.5", -0.5},
        {"5.", 5},
        {"0.1", fromBits(0xCCCCCCCCCCCCCCCD, -4)},
        {"12345678901234567.8", fromBits(0xAF715175AD2E1F33, 53)},
        {"1.23456789012345678", fromBits(0x9E06521462CFDB3A, 0)},
        {"123456789012345678", WorkingReal::fromInteger(123456789012345678)},
        {"999999999999999999", WorkingReal::fromInteger(999999999999999999)},
        {"000000000000000045", 45},
        {"1E39", fromBits(0xBC143FA4E250EB31, 129)},
        {"-5E40", fromBits(0x92EFD1B8D0CF37BE, 135, true)},
        {"3.4028234E38", fromBits(0xFFFFFEAC35C1A19C, 127)},
        // Text that has no number, or a broken one, reads as 0.
        {"1e", 0},
        {"1E+", 0},
        {"1E-", 0},
        {"1ex", 0},
        {".", 0},
        {"-", 0},
        {"+", 0},
        {"-.", 0},
        {"+ 5", 0},
        {"ABC", 0},
        {"E5", 0},
        {"-&H10", 0},
        {"+&H10", 0},
        // More than 18 mantissa digits, leading zeros and digits after the point counted.
        {"0000000000000000045", 0},
        {"1.234567890123456789", 0},
        {"1234567890123456789", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numberOf(c.typed), c.value) << c.typed;
    }
}

TEST(NumberItem, ExponentLimits) {
    // It is the exponent that is limited, not the size of the value. "1.5E307" has one digit after
    // the point, so its effective exponent is 306 and it is read, while the equally written
    // "15E307" stays at 307 and gives 0. For ".000000000000000001E324" the 18 digits after the
    // point bring 324 down to 306.
    const struct {
        const char* typed;
        WorkingReal value;
    } cases[] = {
        // The exponent's digits may read as up to 324.
        {".000000000000000001E324", fromBits(0xB6472E511C81471E, 1016)},
        {".000000000000000001E325", 0},
        {"1E99999999999999999999", 0},
        {"1E-99999999999999999999", 0},
        // The effective exponent, the exponent less the digits after the point: -306 to 306.
        {"1E306", fromBits(0xB6472E511C81471E, 1016)},
        {"1E307", 0},
        {"10E306", fromBits(0xE3D8F9E563A198E5, 1019)},
        {"1.5E307", fromBits(0xAAE2BB6C0AB932AC, 1020)},
        {"15E307", 0},
        {"1E-306", fromBits(0xB3C4F1BA87BC8697, -1017)},
        {"1E-307", 0},
        {"0.1E-305", fromBits(0xB3C4F1BA87BC8697, -1017)},
        {"0.1E-306", 0},
        {"123456789012345678E-306", fromBits(0x9A00017973897517, -960)},
        {"999999999999999999E306", fromBits(0x9E19DB92B4E31B9E, 1076)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numberOf(c.typed), c.value) << c.typed;
    }
}

TEST(NumberItem, RadixForms) {
    // The digits make a 16-bit value whose top bit is the sign: &H7FFF is 32767, &H8000 is -32768
    // and &HFFFF is -1. A larger value gives 0 and does not wrap, which &H10001 shows, since its
    // low 16 bits alone would read as 1. Leading zeros do not count towards the size. O, Q or no
    // letter at all means octal, so &17 is 15.
    const struct {
        const char* typed;
        WorkingReal value;
    } cases[] = {
        {"&H2D", 45},
        {"&h2d", 45},
        {"&HFFFF", -1},
        {"&H0000FFFF", -1},
        {"&H7FFF", 32767},
        {"&H8000", -32768},
        {"&H10000", 0},
        {"&H10001", 0},
        {"&H1FFFF", 0},
        {"&HFFFFFFFF2", 0},
        {"&B101", 5},
        {"&b101", 5},
        {"&B1111111111111111", -1},
        {"&B10000000000000000", 0},
        {"&B10000000000000001", 0},
        {"&O17", 15},
        {"&Q17", 15},
        {"&q17", 15},
        {"&17", 15},
        {"&177777", -1},
        {"&200000", 0},
        {"&H", 0},
        {"&", 0},
        {"&8", 0},
        {"&B2", 0},
        {"&HG", 0},
        {"&H2D5G", 725},  // the digits end at the first that is not of the base
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numberOf(c.typed), c.value) << c.typed;
    }
}

TEST(NumberItem, ValuesAreScaledInExtendedPrecision) {
    // Exact in a 64-bit significand but not in binary64: a double scale would lose these.
    EXPECT_EQ(numberOf("123456789012345678"), WorkingReal::fromInteger(123456789012345678));
    // Just above 1 the last of 64 bits is worth 2 to the -63, about 1.08E-19, so the added 1E-17
    // comes to 92 such steps, or 0x5C. A double's step there is about 2.2E-16, and the text would
    // read as plain 1.
    EXPECT_EQ(numberOf("1.00000000000000001"), fromBits(0x800000000000005C, 0));
}

// Rounded once from the exact decimal to 64 bits, then once more to a single when stored. Both
// texts round to 64 bits at exactly half a single's last bit, so the store's tie goes to even;
// rounded to 53 or 113 bits instead, they fall just below the tie and store one single lower.
TEST(NumberItem, RoundedOnceTo64BitsThenStoredAsASingle) {
    const struct {
        const char* typed;
        WorkingReal value;
        const char* shown;
    } cases[] = {
        {".500001758337020874", fromBits(0x80001D8000000000, -1), " .5000017881393433 "},
        {"931323296260444522E-27", fromBits(0x8000068000000000, -30), " 9.313232407492933E-010 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A single keeps the top 24 bits. In the first case these are 0x80001D with exactly half a
        // step left over, and as 0x80001D is odd the tie goes up to 0x80001E. In the second they
        // are 0x800006, which is even and stays.
        const WorkingReal value = numberOf(c.typed);
        EXPECT_EQ(value, c.value);
        console::PendingFault fault;
        const auto shown = console::formatNumber(console::storeSingle(fault, value));
        // The formatted text may be absent, so this has to stop the test before it is
        // dereferenced.
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->view(), c.shown);
    }
}

// Exact values a hair above a 64-bit tie, after an even significand: 14 or more zeros follow
// the rounding bit before the next one, a bit of the exact product or a remainder of the
// division. Only the sticky bit tells them from the tie, which would round down to even.
TEST(NumberItem, AHairAboveA64BitTieRoundsUp) {
    const struct {
        const char* typed;
        WorkingReal value;
    } cases[] = {
        {"17421050516302076E31", fromBits(0xF41EF42D75E711C5, 156)},
        {"9201724127494E55", fromBits(0xDA706174FEE9B119, 225)},
        {"40939841052919E-29", fromBits(0xEC008AA7FBC1633B, -52)},
        {"114650486063E-59", fromBits(0xD67AACB1251965BF, -160)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numberOf(c.typed), c.value) << c.typed;
    }
}

TEST(Items, SeveralOnOneLineAreTakenInOrder) {
    // Each call moves the line's read position past its item and the comma after it. Spaces before
    // an item are skipped and those after an unquoted one are kept, as in "D ". The unclosed quote
    // before E runs to the end of the line.
    console::InputLine line = lineHolding("\"A,B\"  , C,  D ,\"E");
    EXPECT_EQ(console::nextTextItem(line), "A,B");
    EXPECT_EQ(console::nextTextItem(line), "C");
    EXPECT_EQ(console::nextTextItem(line), "D ");
    EXPECT_EQ(console::nextTextItem(line), "E");
    // Once the line is used up, asking again is no error: a text item is empty and a number item
    // is 0.
    EXPECT_EQ(console::nextTextItem(line), "");
    EXPECT_EQ(console::nextNumberItem(line), 0);

    console::InputLine numbers = lineHolding(" 1 , -2.5,&H10,  7  ");
    EXPECT_EQ(console::nextNumberItem(numbers), 1);
    EXPECT_EQ(console::nextNumberItem(numbers), -2.5);
    EXPECT_EQ(console::nextNumberItem(numbers), 16);
    EXPECT_EQ(console::nextNumberItem(numbers), 7);
    EXPECT_EQ(console::nextNumberItem(numbers), 0);
    EXPECT_EQ(console::nextTextItem(numbers), "");
}

TEST(FirstChars, TakesAtMostCountCharacters) {
    const struct {
        std::string text;
        // The count may be far beyond the text, as 32767 is for "ABC"; the result is then the
        // whole text.
        std::int16_t count;
        std::string result;
    } cases[] = {
        {"YES", 1, "Y"}, {"yes", 1, "y"},   {"", 1, ""},           {"Y", 5, "Y"},
        {"ABC", 0, ""},  {"ABC", 3, "ABC"}, {"ABC", 32767, "ABC"}, {" Y", 1, " "},
    };
    for (const auto& c : cases) {
        TestConsole t;
        EXPECT_EQ(console::firstChars(t.console, c.text, c.count, 9), c.result)
            << c.text << " " << c.count;
    }
}

TEST(FirstChars, NegativeCountIsError5) {
    // Besides -1, the lowest 16-bit value is tried, since it has no positive counterpart in 16
    // bits.
    const std::int16_t counts[] = {-1, -32768};
    for (const std::int16_t count : counts) {
        TestConsole t;
        // The failing call does not return a text but ends the run, and runEndOf reports how it
        // ended. The 9 passed in is the position that the message on row 2 repeats.
        EXPECT_EQ(runEndOf([&] { console::firstChars(t.console, "YES", count, 9); }),
                  RunEnd::RunTimeError);
        EXPECT_EQ(t.row(2), "Error 5  at pgm-ctr: 9");
    }
}

TEST(TextEquals, SameLengthAndSameBytes) {
    using namespace std::string_view_literals;
    const struct {
        // The sv suffix keeps the zero bytes inside the literals. Without it the view would end at
        // the first zero, and "A\0B" and "A\0C" would both be just "A".
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"Y", "Y", true},
        {"y", "Y", false},
        {"", "Y", false},
        {"Y ", "Y", false},
        {"", "", true},
        {"YES", "Y", false},
        {"A\0B"sv, "A\0B"sv, true},
        {"A\0B"sv, "A\0C"sv, false},
        {"A\0"sv, "A"sv, false},
        {"\xff", "\xff", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(console::textEquals(c.a, c.b), c.equal) << '"' << c.a << "\" \"" << c.b << '"';
        // Compared the other way round too, so that a text that begins the other, such as "Y" and
        // "YES", is tried on both sides.
        EXPECT_EQ(console::textEquals(c.b, c.a), c.equal);
    }
}

}  // namespace
