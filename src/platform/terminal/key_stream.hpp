// The keys typed ahead, decoded, in order; the break byte in its place among them, and the end of
// input. Pure: the platform feeds it bytes as they arrive. A break typed at a terminal, which
// counts the moment it is read, the session presses itself (pressBreak).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/console.hpp"
#include "platform/terminal/key_decoder.hpp"

namespace platform {

// Ctrl+\ as a terminal or a pipe sends it: the break key, never a key of its own.
inline constexpr std::uint8_t breakByte = 0x1C;

struct KeyStream {
    static constexpr int capacity = 1024;
    KeyDecoder decoder;
    std::array<console::PcKey, capacity> keys{};
    int first = 0;
    int count = 0;
    bool endOfInput = false;    // no byte will follow
    bool breakPressed = false;  // the break key was pressed; no key after it is taken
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
// The break key, pressed now: no key is taken after it, neither one typed ahead nor a later one.
// The console drops the keys typed ahead when it acts on the break (discardKeys).
void pressBreak(KeyStream& stream);
// Decodes what a sequence ended by the end of input leaves.
void flushSequence(KeyStream& stream);
// In a terminal: cuts the pending sequence off when its deadline has come by nowMs.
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
