#include "console/exact_decimal.hpp"

#include <bit>
#include <cassert>
#include <utility>

namespace console {
namespace {

// The largest power of five that fits in a 32-bit word.
constexpr std::uint32_t fiveToThe13 = 1220703125;

// An unsigned integer of up to 3,200 bits, least significant 32-bit word first: enough for
// 2^1024, for 5^1074 times a 53-bit mantissa (2,547 bits), for 5^400 times a 64-bit one, and for
// a 64-bit one shifted by 1,000 bits.
struct BigNumber {
    static constexpr int capacity = 100;
    std::array<std::uint32_t, capacity> words{};
    int size = 0;  // words in use; the top one is not zero

    explicit BigNumber(std::uint64_t value) {
        while (value != 0) {
            words[static_cast<std::size_t>(size++)] = static_cast<std::uint32_t>(value);
            value >>= 32;
        }
    }
    std::uint32_t word(int i) const { return i < size ? words[static_cast<std::size_t>(i)] : 0; }
};

void multiplySmall(BigNumber& n, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < n.size; ++i) {
        const std::uint64_t product =
            std::uint64_t{n.words[static_cast<std::size_t>(i)]} * factor + carry;
        n.words[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(product);
        carry = product >> 32;
    }
    if (carry == 0) return;
    assert(n.size < BigNumber::capacity && "a product beyond the conversions' bounds");
    n.words[static_cast<std::size_t>(n.size++)] = static_cast<std::uint32_t>(carry);
}

// Divides in place and returns the remainder.
std::uint32_t divideSmall(BigNumber& n, std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (int i = n.size - 1; i >= 0; --i) {
        const std::uint64_t dividend = remainder << 32 | n.words[static_cast<std::size_t>(i)];
        n.words[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(dividend / divisor);
        remainder = dividend % divisor;
    }
    while (n.size > 0 && n.words[static_cast<std::size_t>(n.size - 1)] == 0)
        --n.size;
    return static_cast<std::uint32_t>(remainder);
}

void shiftLeft(BigNumber& n, int bits) {
    const int wordShift = bits / 32;
    const int bitShift = bits % 32;
    if (n.size == 0) return;
    const int newSize = n.size + wordShift + 1;
    assert(newSize <= BigNumber::capacity && "a shift beyond the conversions' bounds");
    for (int i = newSize - 1; i >= 0; --i) {
        const int from = i - wordShift;
        const std::uint64_t high = from >= 0 ? n.word(from) : 0;
        const std::uint64_t low = from - 1 >= 0 ? n.word(from - 1) : 0;
        const std::uint64_t combined = (high << 32 | low) << bitShift;
        n.words[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(combined >> 32);
    }
    n.size = newSize;
    while (n.size > 0 && n.words[static_cast<std::size_t>(n.size - 1)] == 0)
        --n.size;
}

void multiplyByPowerOfFive(BigNumber& n, int exponent) {
    for (; exponent >= 13; exponent -= 13)
        multiplySmall(n, fiveToThe13);
    for (; exponent > 0; --exponent)
        multiplySmall(n, 5);
}

// Divides in place and says whether a remainder was dropped on the way.
bool divideByPowerOfFive(BigNumber& n, int exponent) {
    bool remainder = false;
    for (; exponent >= 13; exponent -= 13)
        remainder = divideSmall(n, fiveToThe13) != 0 || remainder;
    for (; exponent > 0; --exponent)
        remainder = divideSmall(n, 5) != 0 || remainder;
    return remainder;
}

int bitLength(const BigNumber& n) {
    if (n.size == 0) return 0;
    // bit_width gives the word's own unsigned type in this library, an int in later ones.
    return (n.size - 1) * 32 +
           static_cast<int>(std::bit_width(n.words[static_cast<std::size_t>(n.size - 1)]));
}

bool bit(const BigNumber& n, int index) {
    return ((n.word(index / 32) >> (index % 32)) & 1U) != 0;
}

bool anyBitBelow(const BigNumber& n, int index) {
    for (int i = 0; i < index / 32; ++i) {
        if (n.word(i) != 0) return true;
    }
    const std::uint32_t mask = (std::uint32_t{1} << (index % 32)) - 1;
    return (n.word(index / 32) & mask) != 0;
}

// 64 bits of n from bit `lowest` up; the bits below bit 0 read as zeros.
std::uint64_t bitsFrom(const BigNumber& n, int lowest) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) {
        if (lowest + i >= 0 && bit(n, lowest + i)) bits |= std::uint64_t{1} << i;
    }
    return bits;
}

// A non-zero n x 2^scale rounded to 64 significant bits by the working real's one rounding: n's
// top 64 bits, its next bit for the rounding bit, and the sticky bit for any bit below that or
// for a remainder dropped below n (`inexact`).
WorkingReal roundToWorkingReal(const BigNumber& n, int scale, bool inexact) {
    const int length = bitLength(n);
    // After a dropped remainder the rounding bit must be one of n's own: one of the remainder's
    // would be unknown.
    assert((!inexact || length >= 65) && "a quotient too short to round");
    const int lowest = length - 64;  // where the significand's last bit stands in n
    const bool roundBit = lowest > 0 && bit(n, lowest - 1);
    const bool sticky = inexact || (lowest > 1 && anyBitBelow(n, lowest - 1));
    const std::uint64_t below = (roundBit ? std::uint64_t{1} << 63 : 0U) | (sticky ? 1U : 0U);
    return WorkingReal::roundAndPack(false, static_cast<long long>(scale) + length - 1,
                                     bitsFrom(n, lowest), below);
}

}  // namespace

DecimalDigits roundToDigits(std::uint64_t mantissa, int binaryExponent, int significant) {
    // A double's mantissa has at most 53 bits once the zeros at its end are gone.
    while ((mantissa & 1U) == 0 && binaryExponent < 0) {
        mantissa >>= 1;
        ++binaryExponent;
    }

    // The exact value is integer x 10^-fractionDigits.
    BigNumber integer(mantissa);
    int fractionDigits = 0;
    if (binaryExponent >= 0) {
        shiftLeft(integer, binaryExponent);
    } else {
        fractionDigits = -binaryExponent;
        multiplyByPowerOfFive(integer, fractionDigits);
    }

    // All its decimal digits, most significant first.
    std::array<char, 800> all{};
    int count = 0;
    while (integer.size > 0) {
        std::uint32_t group = divideSmall(integer, 1000000000);
        for (int i = 0; i < 9; ++i) {
            all[static_cast<std::size_t>(count++)] = static_cast<char>('0' + group % 10);
            group /= 10;
        }
    }
    while (count > 1 && all[static_cast<std::size_t>(count - 1)] == '0')
        --count;
    for (int i = 0; i < count / 2; ++i)
        std::swap(all[static_cast<std::size_t>(i)], all[static_cast<std::size_t>(count - 1 - i)]);

    DecimalDigits result;
    result.exponent = count - 1 - fractionDigits;
    const int kept = count < significant ? count : significant;
    for (int i = 0; i < kept; ++i)
        result.digits[static_cast<std::size_t>(i)] = all[static_cast<std::size_t>(i)];
    for (int i = kept; i < significant; ++i)
        result.digits[static_cast<std::size_t>(i)] = '0';
    result.count = significant;
    if (count <= significant) return result;

    const char next = all[static_cast<std::size_t>(significant)];
    bool restNonZero = false;
    for (int i = significant + 1; i < count; ++i)
        restNonZero = restNonZero || all[static_cast<std::size_t>(i)] != '0';
    const bool lastOdd = (result.digits[static_cast<std::size_t>(significant - 1)] - '0') % 2 == 1;
    if (next > '5' || (next == '5' && (restNonZero || lastOdd))) {
        int i = significant - 1;
        while (i >= 0 && result.digits[static_cast<std::size_t>(i)] == '9')
            result.digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++result.digits[static_cast<std::size_t>(i)];
        } else {  // 99...9 rounded up to 100...0
            result.digits[0] = '1';
            ++result.exponent;
        }
    }
    return result;
}

WorkingReal scaleDecimal(std::uint64_t mantissa, int exponent) {
    BigNumber n(mantissa);
    if (n.size == 0) return 0;
    if (exponent >= 0) {
        // 10^e = 5^e x 2^e: the product is exact, rounded once.
        multiplyByPowerOfFive(n, exponent);
        return roundToWorkingReal(n, exponent, false);
    }
    // mantissa / 10^d = (mantissa x 2^shift / 5^d) x 2^(-shift - d), the quotient taken to
    // 66-68 bits: the rounding bit and one to three bits below it, and what was left over
    // for the sticky bit. 5^d has at most d x 2.322 + 1 bits (log2 5 = 2.32193...).
    const int d = -exponent;
    const int shift = 66 + d * 2322 / 1000 + 1 - static_cast<int>(std::bit_width(mantissa));
    shiftLeft(n, shift);
    const bool remainder = divideByPowerOfFive(n, d);
    return roundToWorkingReal(n, -shift - d, remainder);
}

}  // namespace console
