/*
 * Feeds bytes one at a time through the stages of KeyDecoder, which holds everything remembered
 * between calls. The ground stage turns a byte into its key at once; an ESC opens a pending
 * sequence, which ends at its final byte, at a byte that cannot continue it, at its deadline or at
 * the end of input. A byte that cuts a sequence short goes back through the ground stage, so it is
 * not lost. In a terminal the caller has to ask for the deadline and call expirePending, since
 * decodeByte itself never checks the time.
 */
#include "platform/terminal/key_decoder.hpp"

#include <algorithm>

namespace platform {
namespace {

using console::backspaceKey;
using console::enterKey;
using console::escapeKey;
using console::ignoredKey;
using console::leftArrowKey;
using console::PcKey;

constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t carriageReturn = 0x0D;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t deleteByte = 0x7F;  // what most terminals send for Backspace

bool isCsiParameter(std::uint8_t b) {
    return b >= 0x30 && b <= 0x3F;
}
bool isCsiIntermediate(std::uint8_t b) {
    return b >= 0x20 && b <= 0x2F;
}
bool isFinal(std::uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
}

// Does not check for room: the most one call adds is the Esc and 15 kept bytes from expirePending,
// which fills the 16 places exactly.
void add(DecodedKeys& out, PcKey key) {
    out.keys[static_cast<std::size_t>(out.count++)] = key;
}

// The length stops at keptSequenceBytes + 1, that is 16: the byte is no longer stored, but
// expirePending can tell a sequence that outgrew the array from one that just fills it.
void keep(KeyDecoder& decoder, std::uint8_t byte) {
    if (decoder.sequenceLength < keptSequenceBytes)
        decoder.sequence[static_cast<std::size_t>(decoder.sequenceLength)] = byte;
    if (decoder.sequenceLength <= keptSequenceBytes) ++decoder.sequenceLength;
}

// The key of a complete SS3 sequence without parameters: the keypad's keys in application mode
// stand for what they are labelled with, as terminfo's kent and kp* entries have them.
PcKey ss3Key(std::uint8_t final) {
    // For example 's' lies 3 after 'p' and gives '0' + 3, the character '3'.
    if (final >= 'p' && final <= 'y')
        return PcKey{static_cast<std::uint8_t>('0' + (final - 'p')), 0};
    switch (final) {
        case 'D':
            return leftArrowKey;
        case 'M':
            return enterKey;
        case 'j':
            return PcKey{'*', 0};
        case 'k':
            return PcKey{'+', 0};
        case 'l':
            return PcKey{',', 0};
        case 'm':
            return PcKey{'-', 0};
        case 'n':
            return PcKey{'.', 0};
        case 'o':
            return PcKey{'/', 0};
        case 'X':
            return PcKey{'=', 0};
        default:
            return ignoredKey;
    }
}

// ESC [ 200 ~ opens a paste, ESC [ 201 ~ closes it.
void notePasteMarker(KeyDecoder& decoder, std::uint8_t final) {
    const auto& s = decoder.sequence;
    // The kept bytes begin with the '[' and leave out the final, so a marker has length 4: '[',
    // '2', '0', then '0' or '1'.
    if (decoder.stage != KeyDecoder::Stage::Csi || final != '~' || decoder.sequenceLength != 4 ||
        s[1] != '2' || s[2] != '0' || (s[3] != '0' && s[3] != '1'))
        return;
    decoder.pasteOpen = s[3] == '0';
}

// A left arrow with parameters, such as ESC [ 1 ; 5 D, is not plain and so is ignored rather than
// taken for the bare arrow.
PcKey finalKey(const KeyDecoder& decoder, std::uint8_t final) {
    if (!decoder.sequencePlain) return ignoredKey;
    if (decoder.stage == KeyDecoder::Stage::Ss3) return ss3Key(final);
    return final == 'D' ? leftArrowKey : ignoredKey;
}

void decodeGround(KeyDecoder& decoder, std::uint8_t byte, std::int64_t nowMs, DecodedKeys& out) {
    // Read before it is overwritten, so that a CR excuses only the very next byte: CR LF LF gives
    // two Enters.
    const bool afterCr = decoder.afterCarriageReturn;
    decoder.afterCarriageReturn = byte == carriageReturn;
    if (byte == escape) {
        decoder.stage = KeyDecoder::Stage::Escape;
        // decodeByte stamps the time only when a sequence is already pending, so the ESC that
        // opens one is stamped here.
        decoder.lastByteMs = nowMs;
    } else if (byte == carriageReturn) {
        add(out, enterKey);
    } else if (byte == lineFeed) {
        if (!afterCr) add(out, enterKey);
    } else if (byte == backspace || byte == deleteByte) {
        add(out, backspaceKey);
    } else {
        add(out, PcKey{byte, 0});
    }
}

}  // namespace

DecodedKeys decodeByte(KeyDecoder& decoder, std::uint8_t byte, std::int64_t nowMs) {
    DecodedKeys out;
    if (decoder.stage != KeyDecoder::Stage::Ground) decoder.lastByteMs = nowMs;
    switch (decoder.stage) {
        case KeyDecoder::Stage::Ground:
            decodeGround(decoder, byte, nowMs, out);
            break;
        case KeyDecoder::Stage::Escape:
            if (byte == '[' || byte == 'O') {
                decoder.stage = byte == '[' ? KeyDecoder::Stage::Csi : KeyDecoder::Stage::Ss3;
                decoder.sequencePlain = true;
                decoder.sequenceLength = 0;
                keep(decoder, byte);
            } else {
                // The stage goes back to ground before the byte is decoded, because that byte may
                // be an ESC that opens a sequence of its own; set afterwards, it would wipe out
                // that new sequence.
                decoder.stage = KeyDecoder::Stage::Ground;
                add(out, escapeKey);
                decodeGround(decoder, byte, nowMs, out);
            }
            break;
        case KeyDecoder::Stage::Csi:
        case KeyDecoder::Stage::Ss3:
            // SS3 takes parameters as CSI does, but no intermediates.
            if (isCsiParameter(byte) ||
                (decoder.stage == KeyDecoder::Stage::Csi && isCsiIntermediate(byte))) {
                decoder.sequencePlain = false;
                keep(decoder, byte);
            } else if (isFinal(byte)) {
                // Comes before the stage is reset, since both this and finalKey read it.
                notePasteMarker(decoder, byte);
                add(out, finalKey(decoder, byte));
                decoder.stage = KeyDecoder::Stage::Ground;
            } else {
                decoder.stage = KeyDecoder::Stage::Ground;
                add(out, ignoredKey);
                decodeGround(decoder, byte, nowMs, out);
            }
            break;
    }
    return out;
}

std::optional<std::int64_t> escapeDeadline(const KeyDecoder& decoder) {
    if (decoder.stage == KeyDecoder::Stage::Ground) return std::nullopt;
    return decoder.lastByteMs + decoder.timeoutMs;
}

std::int64_t escapeTimeoutFromEnvironment(const char* escDelay) {
    if (escDelay == nullptr) return defaultEscapeTimeoutMs;
    const char* digits = escDelay + (*escDelay == '-' || *escDelay == '+' ? 1 : 0);
    if (*digits == '\0') return defaultEscapeTimeoutMs;
    std::int64_t value = 0;
    for (const char* c = digits; *c != '\0'; ++c) {
        // Digits are checked before the sign counts, so "-x" gives the default while "-5" gives
        // the shortest timeout. Clamping at each digit also keeps a long number from overflowing:
        // "99999" goes 9, 99, 999, 2000, 2000.
        if (*c < '0' || *c > '9') return defaultEscapeTimeoutMs;
        // Past the longest, more digits change nothing.
        value = std::min<std::int64_t>(value * 10 + (*c - '0'), longestEscapeTimeoutMs);
    }
    if (*escDelay == '-') return shortestEscapeTimeoutMs;
    return std::max(value, shortestEscapeTimeoutMs);
}

DecodedKeys expirePending(KeyDecoder& decoder, std::int64_t nowMs) {
    DecodedKeys out;
    const std::optional<std::int64_t> deadline = escapeDeadline(decoder);
    if (!deadline || nowMs < *deadline) return out;
    const bool sequence = decoder.stage != KeyDecoder::Stage::Escape;
    // Too long to type out in full. flushPending surely returns a key here, as the deadline exists
    // only while a sequence is pending.
    if (sequence && decoder.sequenceLength > keptSequenceBytes) {
        add(out, *flushPending(decoder));
        return out;
    }
    // The user pressed Esc and typed on, or a link held the Esc back until the rest came: the
    // Esc, then the bytes after it as the keys they are on their own.
    decoder.stage = KeyDecoder::Stage::Ground;
    add(out, escapeKey);
    // With a lone ESC, sequenceLength may still be that of an earlier sequence, since only '[' or
    // 'O' resets it; those old bytes must not be typed.
    if (!sequence) return out;
    // No kept byte is an ESC or a control byte, so each gives exactly one key and none opens a new
    // sequence: ESC [ 1 gives Esc, '[' and '1'.
    for (int i = 0; i < decoder.sequenceLength; ++i)
        decodeGround(decoder, decoder.sequence[static_cast<std::size_t>(i)], nowMs, out);
    return out;
}

std::optional<console::PcKey> flushPending(KeyDecoder& decoder) {
    // Only the ground stage waits for an LF after CR, and it is left alone.
    const KeyDecoder::Stage stage = decoder.stage;
    decoder.stage = KeyDecoder::Stage::Ground;
    switch (stage) {
        case KeyDecoder::Stage::Ground:
            return std::nullopt;
        case KeyDecoder::Stage::Escape:
            return escapeKey;
        case KeyDecoder::Stage::Csi:
        case KeyDecoder::Stage::Ss3:
            break;
    }
    return ignoredKey;
}

// The time is left at 0 because no deadline is asked for here; a marker split between two calls is
// still recognised, as the decoder keeps its stage.
void followPaste(KeyDecoder& decoder, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes)
        decodeByte(decoder, byte);
}

// An open paste and a CR just seen are forgotten too, so an LF that comes next is an Enter of its
// own.
void resetDecoder(KeyDecoder& decoder) {
    const std::int64_t timeoutMs = decoder.timeoutMs;
    decoder = KeyDecoder{};
    decoder.timeoutMs = timeoutMs;
}

}  // namespace platform
