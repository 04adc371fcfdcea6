// The key decoder: every class of byte and escape sequence, the keypad in application mode,
// sequences cut short, bytes split across reads, and the Esc timeout of a terminal with the
// ESCDELAY that sets it, and what a sequence cut off by it gives; the paste markers followed.
#include "platform/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal/key_stream.hpp"

namespace {

using console::ignoredKey;
using console::PcKey;
using Keys = std::vector<PcKey>;

constexpr PcKey enter = console::enterKey;
constexpr PcKey esc = console::escapeKey;
constexpr PcKey backspace = console::backspaceKey;
constexpr PcKey left = console::leftArrowKey;

// The cast is needed because braces refuse to narrow a char held in a variable. It also turns a
// negative char into its byte value, so '\xc3' becomes 195 where char is signed.
constexpr PcKey character(char c) {
    return PcKey{static_cast<std::uint8_t>(c), 0};
}

// Key lists are compared as text so that a failure prints both lists in full, and a missing or
// extra key shows as well as a wrong one. 'A' followed by 'B' gives "(65,0)(66,0)", and no keys at
// all give an empty string.
std::string describe(const Keys& keys) {
    std::string s;
    for (const PcKey k : keys)
        s += "(" + std::to_string(k.character) + "," + std::to_string(k.extendedCode) + ")";
    return s;
}

Keys keysOf(const platform::DecodedKeys& decoded) {
    Keys keys;
    // The count decides how much of the array is read; entries from count on are not keys of this
    // result.
    for (int i = 0; i < decoded.count; ++i)
        keys.push_back(decoded.keys[static_cast<std::size_t>(i)]);
    return keys;
}

// Byte by byte, then the end of input.
Keys decodeAll(std::string_view bytes) {
    // One decoder serves the whole text, because the meaning of a byte depends on those before it:
    // D is a letter by itself but the left arrow after ESC [.
    platform::KeyDecoder decoder;
    Keys keys;
    for (const char c : bytes) {
        const platform::DecodedKeys decoded =
            platform::decodeByte(decoder, static_cast<std::uint8_t>(c));
        // A byte may give no key, such as the LF of a CR LF pair, or two. In ESC [ 1 CR, the CR
        // ends the cut sequence as an ignored key and is then Enter itself.
        for (int i = 0; i < decoded.count; ++i)
            keys.push_back(decoded.keys[static_cast<std::size_t>(i)]);
    }
    // Bytes still held when the text ends become a single key here: a lone ESC gives Esc, while
    // ESC [ 1 ; gives one ignored key.
    if (const auto last = platform::flushPending(decoder)) keys.push_back(*last);
    return keys;
}

TEST(KeyDecoder, EveryByteOutsideSequencesIsOneKey) {
    for (int b = 0; b < 256; ++b) {
        // ESC is left out because it is held back as the possible start of a sequence. The key
        // table covers it under "lone Esc at the end".
        if (b == 0x1B) continue;
        const std::string bytes(1, static_cast<char>(b));
        PcKey expected{static_cast<std::uint8_t>(b), 0};  // characters, 28, 3, Tab, 128-255
        // Both bytes that terminals send for Backspace, 8 and 127, must give the same key, as must
        // CR and LF for Enter on the next line.
        if (b == 8 || b == 127) expected = backspace;
        if (b == '\r' || b == '\n') expected = enter;
        EXPECT_EQ(describe(decodeAll(bytes)), describe({expected})) << "byte " << b;
    }
}

struct Case {
    const char* name;
    // A view does not own its text, so a string built at run time must outlive the case. A literal
    // converted to a view also ends at its first NUL, so a case with a zero byte would need an
    // explicit length.
    std::string_view bytes;
    Keys keys;
};

TEST(KeyDecoder, KeyTable) {
    // An LF directly after a CR belongs to it and gives nothing, but it uses up the pair: in CR LF
    // LF the first LF is swallowed and the second is a new Enter. Any key between the two, even a
    // keypad Enter, ends the pairing. The left arrow is recognised just in its bare forms, so a
    // parameter makes it an ignored key, even the count 1.
    const Case cases[] = {
        {"CR", "\r", {enter}},
        {"LF", "\n", {enter}},
        {"CR LF", "\r\n", {enter}},
        {"LF CR", "\n\r", {enter, enter}},
        {"CR CR", "\r\r", {enter, enter}},
        {"CR LF LF", "\r\n\n", {enter, enter}},
        {"CR LF CR LF", "\r\n\r\n", {enter, enter}},
        {"CR, a key, LF", "\rA\n", {enter, character('A'), enter}},
        {"CR, Esc, LF", "\r\x1bx\n", {enter, esc, character('x'), enter}},
        {"left arrow, CSI", "\x1b[D", {left}},
        {"left arrow, SS3", "\x1bOD", {left}},
        {"other arrows", "\x1b[A\x1b[B\x1b[C", {ignoredKey, ignoredKey, ignoredKey}},
        {"Ctrl+Left", "\x1b[1;5D", {ignoredKey}},
        {"left with a count", "\x1b[1D", {ignoredKey}},
        {"Insert", "\x1b[2~", {ignoredKey}},
        {"F5", "\x1b[15~", {ignoredKey}},
        {"bracketed paste start", "\x1b[200~", {ignoredKey}},
        {"private mode report", "\x1b[?1;2c", {ignoredKey}},
        {"intermediate byte", "\x1b[ q", {ignoredKey}},
        {"F1, SS3", "\x1bOP", {ignoredKey}},
        {"SS3 arrow up", "\x1bOA", {ignoredKey}},
        {"Ctrl+Left, SS3 with a parameter", "\x1bO5D", {ignoredKey}},
        {"Shift+F1, SS3 with a parameter", "\x1bO2P", {ignoredKey}},
        {"SS3 with parameters", "\x1bO1;5D", {ignoredKey}},
        {"SS3 then a key", "\x1bO5Dx", {ignoredKey, character('x')}},
        {"sequence then a key",
         "\x1b[A"
         "x",
         {ignoredKey, character('x')}},
        {"Esc then a letter", "\x1bx", {esc, character('x')}},
        {"Esc then Enter", "\x1b\r", {esc, enter}},
        {"Esc then Backspace", "\x1b\x7f", {esc, backspace}},
        {"Esc then the break byte", "\x1b\x1c", {esc, character('\x1c')}},
        {"Esc Esc", "\x1b\x1b", {esc, esc}},
        {"Esc Esc [ D", "\x1b\x1b[D", {esc, left}},
        {"CSI cut by CR", "\x1b[1\r", {ignoredKey, enter}},
        {"CSI cut by ESC", "\x1b[1\x1b[D", {ignoredKey, left}},
        {"CSI cut by DEL", "\x1b[\x7f", {ignoredKey, backspace}},
        {"CSI cut by a UTF-8 byte", "\x1b[\xc3\xa9", {ignoredKey, {0xC3, 0}, {0xA9, 0}}},
        {"CSI cut by the break byte", "\x1b[2\x1c", {ignoredKey, character('\x1c')}},
        {"SS3 cut by LF", "\x1bO\n", {ignoredKey, enter}},
        {"SS3 cut by a high byte", "\x1bO\x80", {ignoredKey, {0x80, 0}}},
        // SS3 takes no intermediate bytes: a blank cuts it short like a control byte.
        {"SS3 cut by a blank", "\x1bO x", {ignoredKey, character(' '), character('x')}},
        {"SS3 cut after a parameter", "\x1bO5\r", {ignoredKey, enter}},
        {"SS3 cut by ESC", "\x1bO2\x1bOD", {ignoredKey, left}},
        {"lone Esc at the end", "\x1b", {esc}},
        {"CSI at the end", "\x1b[", {ignoredKey}},
        {"partial CSI at the end", "\x1b[1;", {ignoredKey}},
        {"SS3 at the end", "\x1bO", {ignoredKey}},
        {"SS3 with a parameter at the end", "\x1bO5", {ignoredKey}},
        // The numeric keypad in application mode.
        {"keypad Enter", "\x1bOM", {enter}},
        {"keypad digits",
         "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy",
         {character('0'), character('1'), character('2'), character('3'), character('4'),
          character('5'), character('6'), character('7'), character('8'), character('9')}},
        {"keypad operators",
         "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOX",
         {character('*'), character('+'), character(','), character('-'), character('.'),
          character('/'), character('=')}},
        {"keypad Enter then LF", "\x1bOM\n", {enter, enter}},
        {"CR then keypad Enter", "\r\x1bOM", {enter, enter}},
        // Their CSI namesakes and modified keypad keys are other keys.
        {"CSI with keypad finals", "\x1b[M\x1b[p\x1b[j", {ignoredKey, ignoredKey, ignoredKey}},
        {"modified keypad keys", "\x1bO2p\x1bO5M\x1bO1;2j", {ignoredKey, ignoredKey, ignoredKey}},
        {"SS3 neighbours of the keypad",
         "\x1bOi\x1bOz\x1bON\x1bOW\x1bOY",
         {ignoredKey, ignoredKey, ignoredKey, ignoredKey, ignoredKey}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(decodeAll(c.bytes)), describe(c.keys)) << c.name;
}

// A stream with every kind of key, sequences and CR LF pairs at every distance from a split.
constexpr std::string_view mixedStream =
    "AB\r\n\x1b[D\x1bOD\x1b[1;5D\x1b[200~x\x1b\x1b[C\r\r\n\n\x7f\x08\x1bq\x1b[1\rZ\xc3\xa9\x1bO\x01"
    "\x1b[?25h\t\x03\x1bOP\x1bO5D\x1bO2 \x1bOM\n\x1bOt\x1bOX\x1b";

// Keys through the key stream, the bytes fed in the given pieces and keys taken out between
// them, as the platform reads a terminal or a pipe.
Keys decodeInPieces(std::string_view bytes, const std::vector<std::size_t>& cuts) {
    platform::KeyStream stream;
    Keys keys;
    // Taking stops at a need for bytes and at a break alike. The bytes passed in must therefore
    // hold no break byte, or the keys after it would never be collected; once the input has ended,
    // the break that follows the last key is what ends the loop.
    const auto takeAll = [&] {
        PcKey key;
        while (platform::takeKey(stream, key) == platform::Take::Key)
            keys.push_back(key);
    };
    std::size_t from = 0;
    // The loop runs once more than there are cuts, so that the last piece reaches the end of the
    // bytes: cuts 3 and 7 give 0-3, 3-7 and 7-end. Cuts must not descend, or the unsigned length
    // to - from would wrap around. Two equal cuts give an empty piece, which the stream must
    // accept.
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : bytes.size();
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + from;
        // The whole piece must be accepted, since the loop never offers a refused rest again.
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_EQ(platform::feedBytes(stream, std::span(data, to - from)), to - from);
        // Emptying the queue between pieces shows that a half-read sequence or a CR awaiting its
        // LF is remembered apart from the keys already taken.
        takeAll();
        from = to;
    }
    // The mixed stream ends in a bare ESC, which stays held until the stream learns that no more
    // bytes will come.
    platform::endInput(stream);
    takeAll();
    return keys;
}

TEST(KeyDecoder, SplittingTheBytesNeverChangesTheKeys) {
    // The reference comes from the decoder alone, without a stream. Comparing it with the uncut
    // stream first separates a fault in queueing from one in splitting.
    const std::string whole = describe(decodeAll(mixedStream));
    ASSERT_EQ(describe(decodeInPieces(mixedStream, {})), whole);
    for (std::size_t a = 1; a < mixedStream.size(); ++a) {
        // Starting b at a includes the single cuts, as a cut pair with an empty piece between.
        // ASSERT stops at the first bad pair, which would otherwise be followed by a flood of
        // similar failures.
        for (std::size_t b = a; b < mixedStream.size(); ++b)
            ASSERT_EQ(describe(decodeInPieces(mixedStream, {a, b})), whole) << a << " " << b;
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < mixedStream.size(); ++i)
        everyByte.push_back(i);
    EXPECT_EQ(describe(decodeInPieces(mixedStream, everyByte)), whole);
}

TEST(KeyDecoder, LoneEscBecomesEscWhenItsDeadlineComes) {
    // ESC at 100 ms: nothing at 199 (the rest of a sequence 40 ms late is still in time), Esc
    // from 200 (100 ms after it) on.
    for (const auto& [now, expectEsc] :
         {std::pair{140, false}, {199, false}, {200, true}, {201, true}}) {
        // A new decoder is needed for each time, because an expiry that succeeds uses up the
        // pending ESC.
        platform::KeyDecoder decoder;
        EXPECT_EQ(platform::decodeByte(decoder, 0x1B, 100).count, 0);
        ASSERT_EQ(platform::escapeDeadline(decoder), 200);
        // An expiry that comes too early must leave the ESC pending as it was; the else branch
        // below proves this by completing the arrow afterwards.
        const Keys keys = keysOf(platform::expirePending(decoder, now));
        EXPECT_EQ(describe(keys), describe(expectEsc ? Keys{esc} : Keys{})) << now << " ms";
        if (expectEsc) {
            EXPECT_FALSE(platform::escapeDeadline(decoder).has_value());
            // What comes next is a key of its own, not the rest of a sequence.
            const platform::DecodedKeys next = platform::decodeByte(decoder, '[', now);
            ASSERT_EQ(next.count, 1);
            EXPECT_EQ(next.keys[0], character('['));
        } else {
            // A '[' still in time starts a sequence, and D makes it the left arrow.
            EXPECT_EQ(platform::decodeByte(decoder, '[', now).count, 0);
            const platform::DecodedKeys arrow = platform::decodeByte(decoder, 'D', now);
            ASSERT_EQ(arrow.count, 1);
            EXPECT_EQ(arrow.keys[0], left);
        }
    }
}

TEST(KeyDecoder, EachDecoderHasItsOwnTimeout) {
    platform::KeyDecoder decoder;
    // The deadline follows from this field: an ESC at 100 with 10 ms is due at 110, so 109 is too
    // early and 110 itself is late enough.
    decoder.timeoutMs = 10;
    platform::decodeByte(decoder, 0x1B, 100);
    EXPECT_EQ(platform::escapeDeadline(decoder), 110);
    EXPECT_EQ(platform::expirePending(decoder, 109).count, 0);
    EXPECT_EQ(describe(keysOf(platform::expirePending(decoder, 110))), describe({esc}));
    // Forgetting a sequence keeps the timeout.
    platform::decodeByte(decoder, 0x1B, 200);
    platform::resetDecoder(decoder);
    EXPECT_EQ(decoder.timeoutMs, 10);
}

TEST(KeyDecoder, EscDelayGivesTheTimeout) {
    // The value must be wholly an optional sign and decimal digits, otherwise the default of 100
    // applies. A value that reads as a number is brought into 10 to 2000 instead of being
    // rejected: -5 gives 10, and a number too long for 64 bits still gives 2000. A leading zero
    // does not mean octal, so 0500 is 500 and not 320.
    const std::pair<const char*, std::int64_t> cases[] = {
        {nullptr, 100},
        {"", 100},
        {"abc", 100},
        {"25ms", 100},
        {"1.5", 100},
        {" 25", 100},
        {"25 ", 100},
        {"-", 100},
        {"+", 100},
        {"0x20", 100},
        {"25", 25},
        {"+25", 25},
        {"10", 10},
        {"9", 10},
        {"0", 10},
        {"-5", 10},
        {"2000", 2000},
        {"2001", 2000},
        {"99999999999999999999999", 2000},
        {"0500", 500},
    };
    for (const auto& [value, timeoutMs] : cases) {
        EXPECT_EQ(platform::escapeTimeoutFromEnvironment(value), timeoutMs)
            << (value ? value : "(absent)");
    }
}

TEST(KeyDecoder, SequenceCutOffByTheWaitIsEscThenItsBytesTyped) {
    // The limit counts the bytes after the ESC: the [ and keptSequenceBytes - 1 digits fill it
    // exactly. Both strings are named variables because the cases below hold views of them.
    const std::string longest = "\x1b[" + std::string(platform::keptSequenceBytes - 1, '1');
    const std::string longer = longest + "1";
    const Case cases[] = {
        {"CSI", "\x1b[", {esc, character('[')}},
        {"SS3", "\x1bO", {esc, character('O')}},
        {"CSI with parameters",
         "\x1b[1;5",
         {esc, character('['), character('1'), character(';'), character('5')}},
        {"CSI with an intermediate", "\x1b[ ", {esc, character('['), character(' ')}},
        {"SS3 with a parameter", "\x1bO5", {esc, character('O'), character('5')}},
        {"the longest kept", longest,
         [&] {
             Keys keys{esc, character('[')};
             // The size is one Esc plus the kept bytes. Two keys are there already, so resizing
             // appends keptSequenceBytes - 1 times the digit 1.
             keys.resize(1 + platform::keptSequenceBytes, character('1'));
             return keys;
         }()},
        // No key is that long: one ignored key, as before.
        {"longer", longer, {ignoredKey}},
    };
    for (const Case& c : cases) {
        platform::KeyDecoder decoder;
        // No byte may give a key while the sequence is open, not even the one that exceeds the
        // limit; the outcome is decided at the expiry, 100 ms after these bytes.
        for (const char b : c.bytes)
            ASSERT_EQ(platform::decodeByte(decoder, static_cast<std::uint8_t>(b), 100).count, 0);
        EXPECT_EQ(describe(keysOf(platform::expirePending(decoder, 200))), describe(c.keys))
            << c.name;
        // What comes next is a key of its own: D after a cut ESC [ is a D.
        EXPECT_EQ(describe(keysOf(platform::decodeByte(decoder, 'D', 300))),
                  describe({character('D')}))
            << c.name;
        // At the end of input, where nothing waited, the same bytes are one ignored key.
        EXPECT_EQ(describe(decodeAll(c.bytes)), describe({ignoredKey})) << c.name;
    }
}

TEST(KeyDecoder, EachByteOfASequenceMovesItsDeadline) {
    platform::KeyDecoder decoder;
    platform::decodeByte(decoder, 0x1B, 100);
    platform::decodeByte(decoder, '[', 110);
    platform::decodeByte(decoder, '1', 120);
    // 100 ms after the latest byte.
    EXPECT_EQ(platform::escapeDeadline(decoder), 220);
    // At 219 the times counted from the ESC (200) and from the [ (210) have both passed, so a
    // deadline that had not moved would give keys here.
    EXPECT_EQ(platform::expirePending(decoder, 219).count, 0);
    EXPECT_EQ(describe(keysOf(platform::expirePending(decoder, 220))),
              describe({esc, character('['), character('1')}));
    // Nothing pending: no deadline, and neither expiring nor flushing gives a key.
    EXPECT_FALSE(platform::escapeDeadline(decoder).has_value());
    EXPECT_EQ(platform::expirePending(decoder, 1000).count, 0);
    EXPECT_FALSE(platform::flushPending(decoder).has_value());
}

TEST(KeyDecoder, FlushingBetweenCrAndLfKeepsThePair) {
    platform::KeyDecoder decoder;
    // Enter is given at once, without waiting to see whether an LF follows. The flush has nothing
    // to give, but it must not forget the CR, or the LF would become a second Enter.
    EXPECT_EQ(platform::decodeByte(decoder, '\r').count, 1);
    EXPECT_FALSE(platform::flushPending(decoder).has_value());
    EXPECT_EQ(platform::decodeByte(decoder, '\n').count, 0);
}

TEST(KeyDecoder, ResetForgetsAPendingSequence) {
    platform::KeyDecoder decoder;
    platform::decodeByte(decoder, 0x1B);
    platform::decodeByte(decoder, '[');
    platform::resetDecoder(decoder);
    // Without the reset these bytes would complete ESC [ D and give the left arrow.
    const platform::DecodedKeys d = platform::decodeByte(decoder, 'D');
    ASSERT_EQ(d.count, 1);
    EXPECT_EQ(d.keys[0], character('D'));
}

// The span points into the caller's text and copies nothing, so it must not be kept longer than
// that text.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(KeyDecoder, PasteMarkersAreFollowedInEverySplitOfTheBytes) {
    // The expected state is the one after the last byte. In the third case the paste opens, closes
    // and opens again, so it ends open; an end marker with no paste open changes nothing.
    const struct {
        std::string_view bytes;
        bool open;
    } cases[] = {
        {"\x1b[200~", true},
        {"\x1b[200~text\r\x1b[201~", false},
        {"\x1b[200~a\x1b[201~b\x1b[200~c", true},
        {"\x1b[201~", false},
        {"\x1b[200~\x1b[200~", true},
        // Not markers: other parameters, a cut sequence, a lone tail.
        {"\x1b[2000~", false},
        {"\x1b[20~", false},
        {"\x1b[200x~", false},
        {"[200~", false},
        {"\x1b\x1b[200~", true},
        {"\x1b[200~\x1b[2\x1b[201~", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(test.bytes)));
        // Splits at 0 and at the full length leave one half empty, which must not disturb a
        // marker. The splits between make the second call finish a marker the first one began.
        for (std::size_t split = 0; split <= test.bytes.size(); ++split) {
            platform::KeyDecoder paste;
            platform::followPaste(paste, bytesOf(test.bytes.substr(0, split)));
            platform::followPaste(paste, bytesOf(test.bytes.substr(split)));
            EXPECT_EQ(paste.pasteOpen, test.open) << "split at " << split;
        }
        platform::KeyDecoder byteByByte;
        for (const char c : test.bytes)
            platform::followPaste(byteByByte, bytesOf(std::string_view(&c, 1)));
        EXPECT_EQ(byteByByte.pasteOpen, test.open);
    }
}

}  // namespace
