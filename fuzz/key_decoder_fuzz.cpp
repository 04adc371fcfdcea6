// The key decoder and the key stream on random bytes.
//
// The keys must be the same however the bytes are split: one at a time through decodeByte, or
// through feedBytes in pieces of any length with keys taken out between the pieces, feedBytes
// taking all it was offered when that was no more than roomForBytes. They must be the keys that
// the byte table gives, read here straight off the whole byte string, and never a key outside
// that table. Pieces that arrive the decoder's timeout or more after the byte before them cut
// off the sequence that byte left pending (the Esc, then its bytes as typed keys), and change
// nothing else; the timeout is the default, one end of the range that ESCDELAY may ask for, or
// any value between. takeKey hands the keys out in order and stops at the break byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "fuzz_input.hpp"
#include "fuzz_require.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/key_stream.hpp"

namespace {

using console::PcKey;
using Bytes = std::span<const std::uint8_t>;
using Keys = std::vector<PcKey>;

using console::backspaceKey;
using console::enterKey;
using console::escapeKey;
using console::leftArrowKey;
constexpr std::uint8_t escape = 0x1B;

// Longer inputs teach nothing new and make the checks slow.
constexpr std::size_t longestInput = 2048;
// Split points a run, chosen at random: over a campaign they reach what trying every split of
// every input reached, without its quadratic cost.
constexpr int randomSplits = 4;

bool isSequenceParameterOrIntermediate(std::uint8_t b) {
    return b >= 0x20 && b <= 0x3F;
}

bool isSequenceParameter(std::uint8_t b) {
    return b >= 0x30 && b <= 0x3F;
}

bool isSequenceFinal(std::uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
}

// A complete sequence without parameters: ESC [ D and ESC O D the Left arrow, and the keypad's
// SS3 keys the keys printed on it; every other one an ignored key.
PcKey plainSequenceKey(std::uint8_t introducer, std::uint8_t final) {
    if (final == 'D') return leftArrowKey;
    if (introducer != 'O') return console::ignoredKey;
    constexpr std::string_view keypadFinals = "pqrstuvwxyjklmnoX";
    constexpr std::string_view keypadKeys = "0123456789*+,-./=";
    if (final == 'M') return enterKey;
    const std::size_t at = keypadFinals.find(static_cast<char>(final));
    if (at == std::string_view::npos) return console::ignoredKey;
    return PcKey{static_cast<std::uint8_t>(keypadKeys[at]), 0};
}

// The byte table, read over the whole string at once with no decoder state: what follows an
// ESC is looked at ahead. A sequence still pending where the bytes end ends there as one
// ignored key; one still pending at one of the sorted points where the input paused long enough
// (a pause before byte p) is cut off there: the Esc, then each byte after it as its own key,
// unless more bytes came after the ESC than the decoder keeps.
Keys keysByTable(Bytes bytes, const std::vector<std::size_t>& pauses = {}) {
    Keys keys;
    const std::size_t n = bytes.size();
    bool lastWasCarriageReturn = false;
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = bytes[i];
        if (b == escape) {
            lastWasCarriageReturn = false;
            // The sequence may not run past the next pause.
            const auto pause = std::upper_bound(pauses.begin(), pauses.end(), i);
            const bool cutByPause = pause != pauses.end() && *pause < n;
            const std::size_t end = cutByPause ? *pause : n;
            if (i + 1 == end) {
                keys.push_back(escapeKey);
                i = end;
                continue;
            }
            const std::uint8_t introducer = bytes[i + 1];
            if (introducer == '[' || introducer == 'O') {
                // SS3 takes parameters as CSI does, but no intermediates.
                const auto continues =
                    introducer == '[' ? isSequenceParameterOrIntermediate : isSequenceParameter;
                std::size_t j = i + 2;
                while (j < end && continues(bytes[j]))
                    ++j;
                const bool plain = j == i + 2;
                const bool kept = end - (i + 1) <= platform::keptSequenceBytes;
                if (j == end && cutByPause && kept) {
                    keys.push_back(escapeKey);
                    for (std::size_t k = i + 1; k < end; ++k)
                        keys.push_back(PcKey{bytes[k], 0});
                    i = end;
                } else if (j == end) {
                    keys.push_back(console::ignoredKey);
                    i = end;
                } else if (isSequenceFinal(bytes[j])) {
                    keys.push_back(plain ? plainSequenceKey(introducer, bytes[j])
                                         : console::ignoredKey);
                    i = j + 1;
                } else {
                    keys.push_back(console::ignoredKey);  // cut short; bytes[j] stands alone
                    i = j;
                }
            } else {
                keys.push_back(escapeKey);  // the byte after it stands alone
                i += 1;
            }
            continue;
        }
        // An LF after CR is part of its Enter however long it took to come.
        if (b == '\r') {
            keys.push_back(enterKey);
        } else if (b == '\n') {
            if (!lastWasCarriageReturn) keys.push_back(enterKey);
        } else if (b == 8 || b == 127) {
            keys.push_back(backspaceKey);
        } else {
            keys.push_back(PcKey{b, 0});
        }
        lastWasCarriageReturn = b == '\r';
        ++i;
    }
    return keys;
}

// The keys of the table: characters with their own code (LF and DEL never stay themselves),
// and of the extended keys only the Left arrow.
bool isDocumentedKey(PcKey key) {
    if (key.extendedCode != 0)
        return key.character == 0 && key.extendedCode == console::leftArrowCode;
    return key.character != '\n' && key.character != 127;
}

Keys decodeOneByOne(Bytes bytes) {
    Keys keys;
    platform::KeyDecoder decoder;
    for (const std::uint8_t b : bytes) {
        const platform::DecodedKeys decoded = platform::decodeByte(decoder, b);
        FUZZ_REQUIRE(decoded.count >= 0 && decoded.count <= 2);
        for (int k = 0; k < decoded.count; ++k)
            keys.push_back(decoded.keys[static_cast<std::size_t>(k)]);
        // A deadline exactly while a sequence is pending.
        FUZZ_REQUIRE(platform::escapeDeadline(decoder).has_value() ==
                     (decoder.stage != platform::KeyDecoder::Stage::Ground));
    }
    if (const auto last = platform::flushPending(decoder)) keys.push_back(*last);
    FUZZ_REQUIRE(!platform::escapeDeadline(decoder).has_value());
    return keys;
}

// Moves every queued key out of the stream, leaving the decoder's pending sequence alone.
void moveQueuedKeys(platform::KeyStream& stream, Keys& out) {
    for (int k = 0; k < stream.count; ++k) {
        out.push_back(stream.keys[static_cast<std::size_t>((stream.first + k) %
                                                           platform::KeyStream::capacity)]);
    }
    stream.first = 0;
    stream.count = 0;
}

// One read's bytes and when they came; a read that timed out before them cuts off a pending
// sequence whatever the time.
struct Piece {
    std::size_t length = 0;
    std::int64_t atMs = 0;
    bool timedOutBefore = false;
};

enum class Offers : std::uint8_t { AtRandom, RoomOnly };

// Feeds the bytes in pieces (the rest after the last piece), each at its time after ending a
// sequence that has timed out by then. An offer is either what roomForBytes allows, which
// feedBytes must take whole, or the whole piece, of which the rest is offered again; keys are
// taken out when the queue is full and now and then between pieces. Offers of the room alone
// bring the queue to the last few free places.
Keys feedInPieces(Bytes bytes, const std::vector<Piece>& pieces, fuzzing::SplitMix& random,
                  Offers offers = Offers::AtRandom,
                  std::int64_t timeoutMs = platform::defaultEscapeTimeoutMs) {
    platform::KeyStream stream;
    stream.decoder.timeoutMs = timeoutMs;
    Keys keys;
    std::size_t at = 0;
    for (std::size_t p = 0; p <= pieces.size() && at < bytes.size(); ++p) {
        const bool last = p == pieces.size();
        const std::int64_t atMs = last ? (p > 0 ? pieces[p - 1].atMs : 0) : pieces[p].atMs;
        std::size_t left = last ? bytes.size() - at : std::min(pieces[p].length, bytes.size() - at);
        if (!last && pieces[p].timedOutBefore)
            platform::expireSequence(stream, std::numeric_limits<std::int64_t>::max());
        platform::expireSequence(stream, atMs);
        while (left > 0) {
            const auto room = static_cast<std::size_t>(platform::roomForBytes(stream));
            if (room == 0) {
                moveQueuedKeys(stream, keys);
                continue;
            }
            const bool offerRoom = offers == Offers::RoomOnly || random.below(2) == 0;
            const std::size_t offered = offerRoom ? std::min(room, left) : left;
            const std::size_t taken = platform::feedBytes(stream, bytes.subspan(at, offered), atMs);
            FUZZ_REQUIRE(taken <= offered);
            if (offerRoom) FUZZ_REQUIRE(taken == offered);
            FUZZ_REQUIRE(stream.count <= platform::KeyStream::capacity);
            if (taken == 0) moveQueuedKeys(stream, keys);
            at += taken;
            left -= taken;
        }
        if (random.below(4) == 0) moveQueuedKeys(stream, keys);
    }
    platform::endInput(stream);
    moveQueuedKeys(stream, keys);
    return keys;
}

// Where the byte table must see a pause: before a piece that a timed-out read came before, or
// that comes timeoutMs or more after the last byte before it.
std::vector<std::size_t> pausesOf(const std::vector<Piece>& pieces, std::int64_t timeoutMs) {
    std::vector<std::size_t> pauses;
    std::size_t at = 0;
    std::optional<std::int64_t> lastByteMs;
    for (const Piece& piece : pieces) {
        const bool late = lastByteMs && piece.atMs - *lastByteMs >= timeoutMs;
        if (piece.timedOutBefore || late) pauses.push_back(at);
        if (piece.length > 0) lastByteMs = piece.atMs;
        at += piece.length;
    }
    return pauses;
}

// takeKey gives the keys before the first break byte, then only Break. Fed as a pipe keyboard
// feeds it (more bytes while it wants to look ahead), the break counts as pressed as soon as
// the key right before it is taken.
void requireTakenKeys(Bytes bytes, const Keys& expected, fuzzing::SplitMix& random) {
    platform::KeyStream stream;
    std::size_t at = 0;
    const auto feedSome = [&] {
        const auto room = static_cast<std::size_t>(platform::roomForBytes(stream));
        const std::size_t now = std::min({room, bytes.size() - at, 1 + random.below(16)});
        FUZZ_REQUIRE(platform::feedBytes(stream, bytes.subspan(at, now)) == now);
        at += now;
        if (at == bytes.size()) platform::endInput(stream);
    };
    std::size_t taken = 0;
    for (;;) {
        while (!stream.endOfInput && platform::wantsLookahead(stream))
            feedSome();
        PcKey key;
        const platform::Take result = platform::takeKey(stream, key);
        FUZZ_REQUIRE(result != platform::Take::NeedBytes);
        if (result == platform::Take::Break) break;
        FUZZ_REQUIRE(taken < expected.size());
        FUZZ_REQUIRE(key == expected[taken]);
        FUZZ_REQUIRE(key.character != platform::breakByte);
        ++taken;
        const bool breakNext =
            taken < expected.size() && expected[taken].character == platform::breakByte;
        FUZZ_REQUIRE(stream.breakPressed == breakNext);
    }
    // Every key before the first break byte was taken.
    std::size_t beforeBreak = 0;
    while (beforeBreak < expected.size() && expected[beforeBreak].character != platform::breakByte)
        ++beforeBreak;
    FUZZ_REQUIRE(taken == beforeBreak);
    PcKey key;
    FUZZ_REQUIRE(platform::takeKey(stream, key) == platform::Take::Break);

    platform::discardKeys(stream);
    FUZZ_REQUIRE(stream.count == 0);
    FUZZ_REQUIRE(stream.decoder.stage == platform::KeyDecoder::Stage::Ground);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, std::min(size, longestInput));
    fuzzing::SplitMix random{fuzzing::hashBytes(bytes.data(), bytes.size())};

    const Keys expected = keysByTable(bytes);
    for (const PcKey key : expected)
        FUZZ_REQUIRE(isDocumentedKey(key));
    FUZZ_REQUIRE(expected.size() <= bytes.size());

    FUZZ_REQUIRE(decodeOneByOne(bytes) == expected);

    for (int k = 0; k < randomSplits; ++k) {
        const std::size_t split = random.below(bytes.size() + 1);
        FUZZ_REQUIRE(feedInPieces(bytes, {Piece{split, 0, false}}, random) == expected);
    }
    // All at once, repeated to more bytes than the queue has places, so that it fills up.
    std::vector<std::uint8_t> repeated;
    while (!bytes.empty() && repeated.size() <= 2 * platform::KeyStream::capacity)
        repeated.insert(repeated.end(), bytes.begin(), bytes.end());
    const Keys expectedRepeated = keysByTable(repeated);
    FUZZ_REQUIRE(feedInPieces(repeated, {}, random) == expectedRepeated);
    FUZZ_REQUIRE(feedInPieces(repeated, {}, random, Offers::RoomOnly) == expectedRepeated);
    // Pieces of random lengths, empty ones too, close together in time.
    std::vector<Piece> pieces;
    for (std::size_t covered = 0; covered < bytes.size();) {
        pieces.push_back(Piece{random.below(9), 0, false});
        covered += pieces.back().length;
    }
    FUZZ_REQUIRE(feedInPieces(bytes, pieces, random) == expected);

    // The same pieces with pauses, some just short of the timeout, some just long enough and
    // some of any length below twice the timeout, and reads that timed out.
    const std::int64_t timeouts[] = {platform::defaultEscapeTimeoutMs,
                                     platform::shortestEscapeTimeoutMs,
                                     platform::longestEscapeTimeoutMs};
    const std::int64_t timeoutMs =
        random.below(4) == 0
            ? platform::shortestEscapeTimeoutMs +
                  static_cast<std::int64_t>(random.below(static_cast<std::uint64_t>(
                      platform::longestEscapeTimeoutMs - platform::shortestEscapeTimeoutMs + 1)))
            : timeouts[random.below(3)];
    std::int64_t nowMs = 1000;
    for (Piece& piece : pieces) {
        if (random.below(4) == 0) {
            const std::int64_t pauses[] = {
                timeoutMs - 1, timeoutMs,
                static_cast<std::int64_t>(random.below(2 * static_cast<std::uint64_t>(timeoutMs)))};
            nowMs += pauses[random.below(3)];
        }
        piece.atMs = nowMs;
        piece.timedOutBefore = random.below(8) == 0;
    }
    FUZZ_REQUIRE(feedInPieces(bytes, pieces, random, Offers::AtRandom, timeoutMs) ==
                 keysByTable(bytes, pausesOf(pieces, timeoutMs)));

    requireTakenKeys(bytes, expected, random);
    return 0;
}
