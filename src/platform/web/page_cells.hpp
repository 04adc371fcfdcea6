// What the page's cells show, and what to send it so that they show the console's screen: only
// the cells that changed, each with its glyph and attribute. Pure, so that it is tested without
// a browser.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.hpp"

namespace platform {

// The page's cells start blank in light grey on black, as a ScreenCell does, and the page makes
// them so again before each run: only the cells that differ from that are sent first.
struct PageCells {
    std::array<console::ScreenRow, console::screenRows> shown{};
};

// The cells to change, in screen order: `places` holds each one's index (row * 80 + column,
// from 0) and attribute, two numbers a cell; `glyphs` their glyphs in UTF-8, one code point a
// cell. Afterwards the page is taken to show the state.
struct CellUpdate {
    std::vector<std::uint32_t> places;
    std::string glyphs;
};

void collectCellUpdate(PageCells& page, const console::ConsoleState& state, CellUpdate& update);

}  // namespace platform
