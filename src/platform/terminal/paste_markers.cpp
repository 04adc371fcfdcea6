/*
 * Matches markers byte by byte against a sliding window kept in PasteMarkers, so the result does
 * not depend on how reads split them.
 */
#include "platform/terminal/paste_markers.hpp"

#include <algorithm>

namespace platform {
namespace {

// ESC [ 2 0, then 0 or 1, then ~.
constexpr std::array<std::uint8_t, 4> markerStart{0x1B, '[', '2', '0'};

}  // namespace

void notePasteBytes(PasteMarkers& paste, std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, 5>& recent = paste.recent;
    for (const std::uint8_t byte : bytes) {
        // The '~' is not in the window yet: after ESC [ 2 0 1, recent[4] is '1'.
        if (byte == '~' && std::equal(markerStart.begin(), markerStart.end(), recent.begin())) {
            if (recent[4] == '0') paste.open = true;
            if (recent[4] == '1') paste.open = false;
        }
        std::shift_left(recent.begin(), recent.end(), 1);
        recent.back() = byte;
    }
}

}  // namespace platform
