// The keys still coming when a run on a terminal ends, read and dropped so that none of them
// reaches the shell: the system holds only a few kilobytes of a long paste, and the rest comes
// as it is read. While a paste is open (the key decoder's pasteOpen, following every byte read),
// input is dropped until its end marker,
// for at most pasteEndWaitMs; then, or with no paste open, until quietMs pass with none, for at
// most quietWaitMs. Pure: the caller reads, and brings the time.
#pragma once

#include <cstdint>
#include <span>

#include "platform/terminal/key_decoder.hpp"

namespace platform {

inline constexpr std::int64_t pasteEndWaitMs = 5000;
inline constexpr std::int64_t quietMs = 150;
inline constexpr std::int64_t quietWaitMs = 2000;

struct LeftoverInput {
    KeyDecoder paste;              // follows the bytes for the paste markers
    std::int64_t endMs = 0;        // when the run ended
    std::int64_t quietFromMs = 0;  // when the wait for quiet began: the end, or the paste's end
    std::int64_t lastInputMs = 0;
};

// Starts dropping at nowMs, with the paste as the run's keys left it.
LeftoverInput beginLeftoverInput(const KeyDecoder& paste, std::int64_t nowMs);
// Bytes read and dropped at nowMs.
void dropLeftoverBytes(LeftoverInput& leftover, std::span<const std::uint8_t> bytes,
                       std::int64_t nowMs);
// How long to wait for more input at nowMs; 0 when dropping is over.
std::int64_t leftoverWaitMs(const LeftoverInput& leftover, std::int64_t nowMs);

}  // namespace platform
