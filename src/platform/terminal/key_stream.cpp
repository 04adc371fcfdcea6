/*
 * A ring of decoded keys between the bytes that arrive and the caller that takes keys. feedBytes
 * runs bytes through the stream's decoder and queues the results, and takeKey hands them out in
 * order, turning the break byte or the end of input into a Break that stays in force. feedBytes
 * stops early enough to leave room for whatever a pending sequence may still give when it is
 * flushed or expires.
 */
#include "platform/terminal/key_stream.hpp"

#include <algorithm>

namespace platform {
namespace {

// The caller makes sure there is room. The slot wraps around: with first 1020 and count 10 the key
// goes to slot 6.
void push(KeyStream& stream, console::PcKey key) {
    const int slot = (stream.first + stream.count) % KeyStream::capacity;
    stream.keys[static_cast<std::size_t>(slot)] = key;
    ++stream.count;
}

const console::PcKey& front(const KeyStream& stream) {
    return stream.keys[static_cast<std::size_t>(stream.first)];
}

console::PcKey pop(KeyStream& stream) {
    const console::PcKey key = front(stream);
    stream.first = (stream.first + 1) % KeyStream::capacity;
    --stream.count;
    return key;
}

}  // namespace

// A byte decodes into at most two keys, and ending a sequence later into as many as a
// sequence cut off by the wait gives.
constexpr int keysPerByte = 2;
constexpr int keysForTheEnd = 1 + keptSequenceBytes;

// Counts two keys for every byte: an empty queue gives (1024 - 0 - 16 - 1) / 2 = 503. A nearly
// full one would go below zero, hence the clamp.
int roomForBytes(const KeyStream& stream) {
    // feedBytes takes every one of them.
    return std::max(0, (KeyStream::capacity - stream.count - keysForTheEnd - 1) / keysPerByte);
}

std::size_t feedBytes(KeyStream& stream, std::span<const std::uint8_t> bytes, std::int64_t nowMs) {
    std::size_t fed = 0;
    // A byte is decoded only with 18 slots free, so at least 16 remain afterwards for
    // expireSequence, which pushes without checking.
    while (fed < bytes.size() &&
           KeyStream::capacity - stream.count >= keysPerByte + keysForTheEnd) {
        const DecodedKeys decoded = decodeByte(stream.decoder, bytes[fed++], nowMs);
        for (int i = 0; i < decoded.count; ++i) {
            push(stream, decoded.keys[static_cast<std::size_t>(i)]);
        }
    }
    return fed;
}

void pushKey(KeyStream& stream, console::PcKey key) {
    if (stream.breakPressed || stream.count == KeyStream::capacity) return;
    push(stream, key);
}

void pressBreak(KeyStream& stream) {
    stream.breakPressed = true;
}

void flushSequence(KeyStream& stream) {
    if (const auto key = flushPending(stream.decoder)) push(stream, *key);
}

void expireSequence(KeyStream& stream, std::int64_t nowMs) {
    const DecodedKeys cut = expirePending(stream.decoder, nowMs);
    for (int i = 0; i < cut.count; ++i)
        push(stream, cut.keys[static_cast<std::size_t>(i)]);
}

// Keys already queued are still handed out, as takeKey looks at endOfInput only once the queue is
// empty.
void endInput(KeyStream& stream) {
    flushSequence(stream);
    stream.endOfInput = true;
}

Take takeKey(KeyStream& stream, console::PcKey& key) {
    if (stream.breakPressed) return Take::Break;
    if (stream.count == 0) {
        if (!stream.endOfInput) return Take::NeedBytes;
        stream.breakPressed = true;
        return Take::Break;
    }
    key = pop(stream);
    if (key.character == breakByte) {
        stream.breakPressed = true;
        return Take::Break;
    }
    // With 'a' and then the break byte queued, taking 'a' already sets the break; the byte itself
    // stays queued, and the next call returns Break before looking at it.
    if (stream.count > 0 && front(stream).character == breakByte) stream.breakPressed = true;
    return Take::Key;
}

bool wantsLookahead(const KeyStream& stream) {
    // Two keys are needed: the one to take and the one behind it, which takeKey checks for the
    // break byte.
    return stream.count < 2 && !stream.endOfInput;
}

void discardKeys(KeyStream& stream) {
    stream.count = 0;
    stream.first = 0;
    resetDecoder(stream.decoder);
}

}  // namespace platform
