// Bracketed paste: a terminal asked for it (ESC [ ? 2004 h) sends ESC [ 200 ~ before pasted
// text and ESC [ 201 ~ after it. The key decoder takes each marker as one ignored key, so that
// pasted text is typed ahead as any other; this follows only whether a paste is still coming,
// so that the end of a run can drop the rest of it. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace platform {

struct PasteMarkers {
    bool open = false;  // the start marker came, its end marker not yet
    // The latest bytes, oldest first, to find a marker split across reads.
    std::array<std::uint8_t, 5> recent{};
};

// Follows the markers among the bytes, in the order they arrive.
void notePasteBytes(PasteMarkers& paste, std::span<const std::uint8_t> bytes);

}  // namespace platform
