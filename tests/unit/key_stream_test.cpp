// The key stream: keys typed ahead in order, the break byte pressed when the key before it is
// taken, the end of input as a break at a key wait, discarding, and a full queue.
#include "platform/terminal/key_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using console::PcKey;
using platform::Take;

void feed(platform::KeyStream& stream, std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    ASSERT_EQ(platform::feedBytes(stream, std::span(data, bytes.size())), bytes.size());
}

// Takes keys until the stream needs bytes or breaks: the characters taken, "|" for Break and
// "." for a need of bytes; "<" is the left arrow, "?" an ignored key.
std::string takeSome(platform::KeyStream& stream, int atMost = 20) {
    std::string taken;
    for (int i = 0; i < atMost; ++i) {
        PcKey key;
        const Take take = platform::takeKey(stream, key);
        if (take == Take::NeedBytes) return taken + ".";
        if (take == Take::Break) {
            taken += "|";
            continue;
        }
        if (key.character == 0) {
            taken += key.extendedCode == console::leftArrowCode ? '<' : '?';
        } else {
            taken += static_cast<char>(key.character);
        }
    }
    return taken;
}

TEST(KeyStream, TypedAheadKeysComeInOrderAcrossReads) {
    platform::KeyStream stream;
    feed(stream, "AB\x1b[");
    EXPECT_EQ(takeSome(stream), "AB.");
    feed(stream, "D\x1b[AC\r");
    EXPECT_EQ(takeSome(stream), "<?C\r.");
}

TEST(KeyStream, BreakByteIsPressedWhenTheKeyBeforeItIsTaken) {
    struct Case {
        const char* name;
        std::string_view bytes;
        bool endInput;
        std::string taken;
    };
    const Case cases[] = {
        // Taking A already sets the break; the next take is Break, and B is never taken.
        {"after a key",
         "A\x1c"
         "B",
         false, "A|||"},
        {"first",
         "\x1c"
         "AB",
         false, "|||"},
        // The end of input is a break at a key wait, once the keys before it are taken.
        {"end of input", "AB", true, "AB|||"},
        {"nothing at all", "", true, "|||"},
        {"an Esc at the end", "A\x1b", true, "A\x1b|||"},
        {"a cut sequence at the end", "\x1b[1", true, "?|||"},
    };
    for (const Case& c : cases) {
        platform::KeyStream stream;
        feed(stream, c.bytes);
        if (c.endInput) platform::endInput(stream);
        EXPECT_EQ(takeSome(stream, static_cast<int>(c.taken.size())), c.taken) << c.name;
    }

    platform::KeyStream stream;
    feed(stream, "A\x1c");
    PcKey key;
    ASSERT_EQ(platform::takeKey(stream, key), Take::Key);
    EXPECT_EQ(key.character, 'A');
    EXPECT_TRUE(stream.breakPressed);
}

TEST(KeyStream, KeysPushedWithoutDecodingStopAtTheBreakAndAtAFullQueue) {
    platform::KeyStream stream;
    platform::pushKey(stream, PcKey{'A', 0});
    platform::pushKey(stream, console::leftArrowKey);
    EXPECT_EQ(takeSome(stream), "A<.");
    for (int i = 0; i < platform::KeyStream::capacity + 5; ++i)
        platform::pushKey(stream, PcKey{'x', 0});
    EXPECT_EQ(stream.count, platform::KeyStream::capacity);
    EXPECT_EQ(takeSome(stream, 1), "x");
    platform::pressBreak(stream);
    platform::pushKey(stream, PcKey{'B', 0});
    // Neither the keys typed ahead nor B are taken: the console drops them when it acts.
    EXPECT_EQ(stream.count, platform::KeyStream::capacity - 1);
    EXPECT_EQ(takeSome(stream, 2), "||");
}

TEST(KeyStream, BreakByteArrivingAfterTheTakeCountsAtTheNext) {
    platform::KeyStream stream;
    feed(stream, "A");
    EXPECT_TRUE(platform::wantsLookahead(stream));
    EXPECT_EQ(takeSome(stream, 1), "A");
    EXPECT_FALSE(stream.breakPressed);
    feed(stream,
         "\x1c"
         "B");
    EXPECT_EQ(takeSome(stream, 2), "||");
}

TEST(KeyStream, LookaheadIsWantedUntilTheKeyAfterTheNextIsKnown) {
    platform::KeyStream stream;
    EXPECT_TRUE(platform::wantsLookahead(stream));
    feed(stream, "A");
    EXPECT_TRUE(platform::wantsLookahead(stream));
    feed(stream, "B");
    EXPECT_FALSE(platform::wantsLookahead(stream));
    platform::KeyStream ended;
    feed(ended, "A");
    platform::endInput(ended);
    EXPECT_FALSE(platform::wantsLookahead(ended));
}

TEST(KeyStream, DiscardDropsKeysAndAPendingSequence) {
    platform::KeyStream stream;
    feed(stream, "ABC\x1b[");
    platform::discardKeys(stream);
    EXPECT_EQ(takeSome(stream), ".");
    // The sequence was forgotten: what follows is plain keys.
    feed(stream, "D");
    EXPECT_EQ(takeSome(stream), "D.");
    // A break already pressed stays pressed.
    feed(stream, "X\x1cY");
    EXPECT_EQ(takeSome(stream, 1), "X");
    platform::discardKeys(stream);
    feed(stream, "Z");
    EXPECT_EQ(takeSome(stream, 2), "||");
}

TEST(KeyStream, TimedOutSequenceEndsAsItsKey) {
    platform::KeyStream stream;
    const std::uint8_t escape = 0x1B;
    platform::feedBytes(stream, std::span(&escape, 1), 1000);
    platform::expireSequence(stream, 1099);
    EXPECT_EQ(takeSome(stream), ".");
    platform::expireSequence(stream, 1100);
    EXPECT_EQ(takeSome(stream), "\x1b.");
    // A cut-off sequence gives the Esc and its bytes as typed.
    feed(stream, "\x1bO");
    platform::expireSequence(stream, 1000000);
    EXPECT_EQ(takeSome(stream), "\x1bO.");
    // Discarding the keys keeps the stream's own timeout.
    stream.decoder.timeoutMs = 30;
    feed(stream, "\x1b[");
    platform::discardKeys(stream);
    platform::feedBytes(stream, std::span(&escape, 1), 2000);
    platform::expireSequence(stream, 2030);
    EXPECT_EQ(takeSome(stream), "\x1b.");
}

TEST(KeyStream, FullQueueTakesNoMoreBytesAndLosesNoKey) {
    // More bytes than the queue holds keys: feedBytes takes what fits and says how many, and
    // roomForBytes never promises more than it takes, whatever the bytes decode to.
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes +=
            i % 7 == 0 ? std::string("\x1bx") : std::string(1, static_cast<char>('a' + i % 26));
    std::string expected;
    for (const char c : bytes)
        expected += c;
    platform::KeyStream stream;
    std::string taken;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto room = static_cast<std::size_t>(platform::roomForBytes(stream));
        const std::size_t offered = std::min(bytes.size() - at, room + 10);
        const std::size_t fed = platform::feedBytes(
            stream, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, offered));
        ASSERT_GE(fed, std::min(offered, room));
        ASSERT_LE(stream.count, platform::KeyStream::capacity);
        at += fed;
        // Take a few keys only, so that the queue fills up.
        const std::string some = takeSome(stream, 5);
        taken += some.substr(0, some.find('.'));
    }
    platform::endInput(stream);
    const std::string rest = takeSome(stream, 5000);
    taken += rest.substr(0, rest.find('|'));
    EXPECT_EQ(taken, expected);
}

TEST(KeyStream, RoomForBytesIsTakenUpToTheLastFreeKey) {
    // Byte by byte up to a full queue, with cut sequences that give two keys from one byte:
    // whenever roomForBytes allows a byte, feedBytes takes it.
    constexpr std::string_view pattern =
        "\x1b[\x01"
        "a\x1b\x1b"
        "b";
    platform::KeyStream stream;
    for (std::size_t i = 0;; ++i) {
        const auto byte = static_cast<std::uint8_t>(pattern[i % pattern.size()]);
        const int room = platform::roomForBytes(stream);
        const std::size_t fed = platform::feedBytes(stream, std::span(&byte, 1));
        if (room > 0) {
            ASSERT_EQ(fed, 1u) << "refused with room for " << room << " at " << stream.count;
        }
        if (fed == 0) break;
    }
    platform::endInput(stream);
    EXPECT_LE(stream.count, platform::KeyStream::capacity);
    // What is kept free is what a sequence cut off by the wait may still give.
    EXPECT_GE(stream.count, platform::KeyStream::capacity - 2 - 1 - platform::keptSequenceBytes);
}

TEST(KeyStream, SequenceCutOffInAFullQueueLosesNoKey) {
    // Letters up to a full queue, then a sequence as long as is kept: whenever feedBytes took
    // it all, cutting it off gives the Esc and every byte of it, and the queue holds them all.
    const std::string sequence = "\x1b[" + std::string(platform::keptSequenceBytes - 1, '9');
    int fullest = 0;
    for (int letters = platform::KeyStream::capacity - 80; letters <= platform::KeyStream::capacity;
         ++letters) {
        const std::string bytes = std::string(static_cast<std::size_t>(letters), 'a') + sequence;
        platform::KeyStream stream;
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        if (platform::feedBytes(stream, std::span(data, bytes.size()), 0) < bytes.size()) break;
        platform::expireSequence(stream, 1000);
        ASSERT_LE(stream.count, platform::KeyStream::capacity);
        ASSERT_EQ(takeSome(stream, platform::KeyStream::capacity + 1), bytes + ".") << letters;
        fullest = letters;
    }
    EXPECT_GT(fullest, platform::KeyStream::capacity - 80);
}

}  // namespace

// A bracketed paste: its markers are ignored keys and the text between them is typed ahead as
// any other, however the reads split it.
TEST(KeyStream, PasteMarkersAreIgnoredKeysAndThePastedTextIsTypedAhead) {
    platform::KeyStream stream;
    feed(stream, "\x1b[200~AB\r\x1b[2");
    EXPECT_EQ(takeSome(stream), "?AB\r.");
    feed(stream, "01~C");
    EXPECT_EQ(takeSome(stream), "?C.");
}
