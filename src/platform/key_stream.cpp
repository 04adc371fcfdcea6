/*
 * Decodes terminal bytes into keys, queues them in a fixed ring and hands them out in order
 * through takeKey. Break and end of input are flags in the stream that outlast the queued keys,
 * and nothing here clears them.
 */
#include "platform/key_stream.hpp"

namespace platform {
namespace {

// Needs a free slot: at full count the slot computed is `first`, the oldest key's.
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

// Rounds down: 5 free slots allow 2 bytes.
int roomForBytes(const KeyStream& stream) {
    // One byte decodes into at most two keys.
    return (KeyStream::capacity - stream.count) / 2;
}

void feedBytes(KeyStream& stream, std::span<const std::uint8_t> bytes, std::int64_t nowMs) {
    for (const std::uint8_t byte : bytes) {
        const DecodedKeys decoded = decodeByte(stream.decoder, byte, nowMs);
        for (int i = 0; i < decoded.count; ++i)
            push(stream, decoded.keys[static_cast<std::size_t>(i)]);
    }
}

void flushSequence(KeyStream& stream) {
    if (const auto key = flushPending(stream.decoder)) push(stream, *key);
}

void endInput(KeyStream& stream) {
    flushSequence(stream);
    stream.endOfInput = true;
}

Take takeKey(KeyStream& stream, console::PcKey& key) {
    if (stream.breakPressed) return Take::Break;
    if (stream.count == 0) {
        // End of input becomes a break only once the queued keys are used up.
        if (!stream.endOfInput) return Take::NeedBytes;
        stream.breakPressed = true;
        return Take::Break;
    }
    key = pop(stream);
    if (key.character == breakByte) {
        stream.breakPressed = true;
        return Take::Break;
    }
    // A break right behind this key is flagged now, though this key is still delivered.
    if (stream.count > 0 && front(stream).character == breakByte) stream.breakPressed = true;
    return Take::Key;
}

bool wantsLookahead(const KeyStream& stream) {
    // Two keys: the one to take and the one takeKey peeks at.
    return stream.count < 2 && !stream.endOfInput;
}

void discardKeys(KeyStream& stream) {
    stream.count = 0;
    stream.first = 0;
    resetDecoder(stream.decoder);
}

}  // namespace platform
