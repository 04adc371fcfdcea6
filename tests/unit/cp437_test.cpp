/*
 * Checks that glyphUtf8 gives a usable glyph for a byte: its UTF-8 text is decoded to a single
 * code point, which is then tested for range and uniqueness over bytes 1 to 255 and against a
 * table of chosen values.
 */
#include "platform/terminal/cp437.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Decodes one UTF-8 sequence; -1 when the text is not exactly one well-formed code point.
long singleCodePoint(std::string_view s) {
    if (s.empty()) return -1;
    const auto b0 = static_cast<unsigned char>(s[0]);
    const std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    if (s.size() != length) return -1;
    if (length == 1) return b0;
    // The mask keeps the payload bits of the lead byte. C3 87 has length 2, so the mask is 0x1F,
    // C3 leaves 3, and 3 << 6 | 7 is 0xC7.
    long cp = b0 & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return -1;
        cp = cp << 6 | (b & 0x3F);
    }
    return cp;
}

TEST(CodePage437, EveryByteIsOneDistinctCodePoint) {
    std::set<long> seen;
    // Byte 0 is left out because it shows a blank, as 0x20 does, and would count as a repeat.
    for (int byte = 1; byte < 256; ++byte) {
        const long cp = singleCodePoint(platform::glyphUtf8(static_cast<std::uint8_t>(byte)));
        ASSERT_GT(cp, 0) << "byte " << byte;
        // No control characters and nothing from the emoji planes reach the terminal.
        EXPECT_TRUE(cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0) && cp < 0x10000) << byte;
        EXPECT_TRUE(seen.insert(cp).second) << "byte " << byte << " repeats U+" << std::hex << cp;
    }
}

TEST(CodePage437, GlyphsOfNote) {
    const struct {
        int byte;
        long codePoint;
    } cases[] = {
        {0x00, 0x20},   {0x01, 0x263A}, {0x10, 0x25BA}, {0x11, 0x25C4}, {0x1E, 0x25B2},
        {0x1F, 0x25BC}, {0x20, 0x20},   {0x41, 0x41},   {0x7E, 0x7E},   {0x7F, 0x2302},
        {0x80, 0xC7},   {0xB0, 0x2591}, {0xC4, 0x2500}, {0xDB, 0x2588}, {0xE1, 0xDF},
        {0xFE, 0x25A0}, {0xFF, 0xA0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(singleCodePoint(platform::glyphUtf8(static_cast<std::uint8_t>(c.byte))),
                  c.codePoint)
            << "byte " << c.byte;
    }
}

}  // namespace
