#include "platform/terminal/cp437.hpp"

#include <array>

namespace platform {
namespace {

// A glyph's UTF-8 bytes, kept in the table itself: a table of pointers to them would have to be
// relocated each time the position-independent program starts.
struct Glyph {
    std::array<char, 3> bytes;  // every glyph lies in the Basic Multilingual Plane
    std::uint8_t length;
};

constexpr std::array<Glyph, 256> packed(const std::array<std::string_view, 256>& texts) {
    std::array<Glyph, 256> table{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t b = 0; b < texts[i].size(); ++b)
            table[i].bytes.at(b) = texts[i][b];  // at(): a longer glyph does not compile
        table[i].length = static_cast<std::uint8_t>(texts[i].size());
    }
    return table;
}

// The PC character set as Unicode, in UTF-8, eight bytes a row. Byte 0 is shown blank; 0x01-0x1F
// are the PC's glyphs (with U+25BA and U+25C4 for the triangles, never the emoji arrows), 0x7F is
// the house. The code points are written as such: every compiler of the build encodes narrow
// strings in UTF-8 (GCC by default, clang always, MSVC with /utf-8).
constexpr std::array<Glyph, 256> glyphs = packed({
    // clang-format off
    " ", "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",       // 00  ☺☻♥♦♣♠•
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",  // 08 ◘○◙♂♀♪♫☼
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",  // 10 ►◄↕‼¶§▬↨
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",  // 18 ↑↓→←∟↔▲▼
    " ", "!", "\"", "#", "$", "%", "&", "'",                                         // 20  !"#$%&'
    "(", ")", "*", "+", ",", "-", ".", "/",                                          // 28 ()*+,-./
    "0", "1", "2", "3", "4", "5", "6", "7",                                          // 30 01234567
    "8", "9", ":", ";", "<", "=", ">", "?",                                          // 38 89:;<=>?
    "@", "A", "B", "C", "D", "E", "F", "G",                                          // 40 @ABCDEFG
    "H", "I", "J", "K", "L", "M", "N", "O",                                          // 48 HIJKLMNO
    "P", "Q", "R", "S", "T", "U", "V", "W",                                          // 50 PQRSTUVW
    "X", "Y", "Z", "[", "\\", "]", "^", "_",                                         // 58 XYZ[\]^_
    "`", "a", "b", "c", "d", "e", "f", "g",                                          // 60 `abcdefg
    "h", "i", "j", "k", "l", "m", "n", "o",                                          // 68 hijklmno
    "p", "q", "r", "s", "t", "u", "v", "w",                                          // 70 pqrstuvw
    "x", "y", "z", "{", "|", "}", "~", "\u2302",                                     // 78 xyz{|}~⌂
    "\u00C7", "\u00FC", "\u00E9", "\u00E2", "\u00E4", "\u00E0", "\u00E5", "\u00E7",  // 80 Çüéâäàåç
    "\u00EA", "\u00EB", "\u00E8", "\u00EF", "\u00EE", "\u00EC", "\u00C4", "\u00C5",  // 88 êëèïîìÄÅ
    "\u00C9", "\u00E6", "\u00C6", "\u00F4", "\u00F6", "\u00F2", "\u00FB", "\u00F9",  // 90 ÉæÆôöòûù
    "\u00FF", "\u00D6", "\u00DC", "\u00A2", "\u00A3", "\u00A5", "\u20A7", "\u0192",  // 98 ÿÖÜ¢£¥₧ƒ
    "\u00E1", "\u00ED", "\u00F3", "\u00FA", "\u00F1", "\u00D1", "\u00AA", "\u00BA",  // A0 áíóúñÑªº
    "\u00BF", "\u2310", "\u00AC", "\u00BD", "\u00BC", "\u00A1", "\u00AB", "\u00BB",  // A8 ¿⌐¬½¼¡«»
    "\u2591", "\u2592", "\u2593", "\u2502", "\u2524", "\u2561", "\u2562", "\u2556",  // B0 ░▒▓│┤╡╢╖
    "\u2555", "\u2563", "\u2551", "\u2557", "\u255D", "\u255C", "\u255B", "\u2510",  // B8 ╕╣║╗╝╜╛┐
    "\u2514", "\u2534", "\u252C", "\u251C", "\u2500", "\u253C", "\u255E", "\u255F",  // C0 └┴┬├─┼╞╟
    "\u255A", "\u2554", "\u2569", "\u2566", "\u2560", "\u2550", "\u256C", "\u2567",  // C8 ╚╔╩╦╠═╬╧
    "\u2568", "\u2564", "\u2565", "\u2559", "\u2558", "\u2552", "\u2553", "\u256B",  // D0 ╨╤╥╙╘╒╓╫
    "\u256A", "\u2518", "\u250C", "\u2588", "\u2584", "\u258C", "\u2590", "\u2580",  // D8 ╪┘┌█▄▌▐▀
    "\u03B1", "\u00DF", "\u0393", "\u03C0", "\u03A3", "\u03C3", "\u00B5", "\u03C4",  // E0 αßΓπΣσµτ
    "\u03A6", "\u0398", "\u03A9", "\u03B4", "\u221E", "\u03C6", "\u03B5", "\u2229",  // E8 ΦΘΩδ∞φε∩
    "\u2261", "\u00B1", "\u2265", "\u2264", "\u2320", "\u2321", "\u00F7", "\u2248",  // F0 ≡±≥≤⌠⌡÷≈
    "\u00B0", "\u2219", "\u00B7", "\u221A", "\u207F", "\u00B2", "\u25A0", "\u00A0",  // F8 °∙·√ⁿ²■.
    // clang-format on
});

}  // namespace

std::string_view glyphUtf8(std::uint8_t character) {
    const Glyph& glyph = glyphs[character];
    return {glyph.bytes.data(), glyph.length};
}

}  // namespace platform
