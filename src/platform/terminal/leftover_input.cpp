/*
 * Holds the paste state and three times, from which leftoverWaitMs works out a deadline that each
 * dropLeftoverBytes call can move.
 */
#include "platform/terminal/leftover_input.hpp"

#include <algorithm>

namespace platform {

LeftoverInput beginLeftoverInput(const PasteMarkers& paste, std::int64_t nowMs) {
    return LeftoverInput{paste, nowMs, nowMs, nowMs};
}

void dropLeftoverBytes(LeftoverInput& leftover, std::span<const std::uint8_t> bytes,
                       std::int64_t nowMs) {
    // Taken before notePasteBytes, which may close the paste: the quiet limit then counts from
    // now.
    const bool wasOpen = leftover.paste.open;
    notePasteBytes(leftover.paste, bytes);
    if (wasOpen && !leftover.paste.open) leftover.quietFromMs = nowMs;
    leftover.lastInputMs = nowMs;
}

std::int64_t leftoverWaitMs(const LeftoverInput& leftover, std::int64_t nowMs) {
    // With quietFromMs 1000 and input last at 2950, the wait ends at min(3100, 3000) = 3000:
    // steady input cannot prolong it.
    const std::int64_t until = leftover.paste.open ? leftover.endMs + pasteEndWaitMs
                                                   : std::min(leftover.lastInputMs + quietMs,
                                                              leftover.quietFromMs + quietWaitMs);
    return std::max<std::int64_t>(0, until - nowMs);
}

}  // namespace platform
