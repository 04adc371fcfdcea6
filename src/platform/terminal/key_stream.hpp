// The keys typed ahead, decoded, in order; the break byte and the end of input as the keyboards
// see them. Pure: the platform feeds it bytes as they arrive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/console.hpp"
#include "platform/terminal/key_decoder.hpp"

namespace platform {

using console::breakByte;

struct KeyStream {
    static constexpr int capacity = 1024;
    KeyDecoder decoder;
    std::array<console::PcKey, capacity> keys{};
    int first = 0;
    int count = 0;
    bool endOfInput = false;    // no byte will follow
    bool breakPressed = false;  // the break key was pressed; no key after it is taken
    // From a keyboard the user is at: the break byte counts the moment it is read and drops the
    // keys typed ahead. From a pipe or file it counts in its place among the keys.
    bool breakAtOnce = false;
};

// How many bytes feedBytes takes now, whatever they are.
int roomForBytes(const KeyStream& stream);
// Decodes bytes in order while the queue has room for their keys; returns how many it took.
// The rest are to be fed again once keys have been taken.
std::size_t feedBytes(KeyStream& stream, std::span<const std::uint8_t> bytes,
                      std::int64_t nowMs = 0);
// A key that needs no decoding, as a console keyboard reports it; dropped once the break is
// pressed or when the queue is full, as a PC keyboard drops keys beyond its buffer.
void pushKey(KeyStream& stream, console::PcKey key);
// The break key, pressed now: every key typed ahead is dropped.
void pressBreak(KeyStream& stream);
// Decodes what a timed-out or ended sequence leaves.
void flushSequence(KeyStream& stream);
// In a terminal: ends the pending sequence when its deadline has come by nowMs.
void expireSequence(KeyStream& stream, std::int64_t nowMs);
// No byte will follow: a pending sequence ends (a lone ESC is Esc).
void endInput(KeyStream& stream);

enum class Take : std::uint8_t { Key, Break, NeedBytes };

// Takes the next key. The break byte counts as pressed when the key before it is taken, or at
// the first key wait when nothing comes before it; at the end of input a key wait is a break.
// Once the break is pressed every take is Break: no key after the break byte is ever taken.
Take takeKey(KeyStream& stream, console::PcKey& key);
// Whether more bytes should be looked for before the next takeKey can judge the break byte.
bool wantsLookahead(const KeyStream& stream);
// Drops every key typed ahead and a pending sequence. A break already pressed stays pressed.
void discardKeys(KeyStream& stream);

}  // namespace platform
