/*
 * Tells how much longer to go on dropping input: up to a fixed limit while a paste is open,
 * otherwise until a quiet spell or its own limit, whichever comes first.
 */
#include "platform/terminal/leftover_input.hpp"

#include <algorithm>

namespace platform {

LeftoverInput beginLeftoverInput(const KeyDecoder& paste, std::int64_t nowMs) {
    return LeftoverInput{paste, nowMs, nowMs, nowMs};
}

void dropLeftoverBytes(LeftoverInput& leftover, std::span<const std::uint8_t> bytes,
                       std::int64_t nowMs) {
    const bool wasOpen = leftover.paste.pasteOpen;
    followPaste(leftover.paste, bytes);
    // The paste's end restarts the limit on waiting for quiet, which a long paste could have used
    // up.
    if (wasOpen && !leftover.paste.pasteOpen) leftover.quietFromMs = nowMs;
    leftover.lastInputMs = nowMs;
}

std::int64_t leftoverWaitMs(const LeftoverInput& leftover, std::int64_t nowMs) {
    const std::int64_t until =
        leftover.paste.pasteOpen
            ? leftover.endMs + pasteEndWaitMs
            : std::min(leftover.lastInputMs + quietMs, leftover.quietFromMs + quietWaitMs);
    return std::max<std::int64_t>(0, until - nowMs);
}

}  // namespace platform
