// The page's cell updates: only the cells that differ from what the page shows (blank in light
// grey on black at first), each with its code page 437 glyph and its attribute.
#include "platform/web/page_cells.hpp"

#include <gtest/gtest.h>

#include "console/screen.hpp"

namespace {

TEST(PageCells, OnlyCellsThatDifferFromWhatThePageShowsAreSent) {
    // The page starts blank in light grey on black: a blank screen sends nothing.
    console::ConsoleState state;
    platform::PageCells page;
    platform::CellUpdate update;
    collectCellUpdate(page, state, update);
    EXPECT_TRUE(update.places.empty());
    EXPECT_TRUE(update.glyphs.empty());
    state.cells[0][0] = {'A', 0x07};
    state.cells[0][1] = {' ', 0x06};  // a blank in another colour is a change too
    collectCellUpdate(page, state, update);
    EXPECT_EQ(update.places, (std::vector<std::uint32_t>{0, 0x07, 1, 0x06}));
    EXPECT_EQ(update.glyphs, "A ");

    state.cells[1][2] = {0x03, 0x9E};  // a heart, blinking yellow on blue
    state.cells[24][79] = {0xFF, 0x07};
    collectCellUpdate(page, state, update);
    EXPECT_EQ(update.places, (std::vector<std::uint32_t>{82, 0x9E, 1999, 0x07}));
    EXPECT_EQ(update.glyphs, "\u2665\u00A0");

    state.cells[1][2].attribute = 0x1E;  // the attribute alone changes
    collectCellUpdate(page, state, update);
    EXPECT_EQ(update.places, (std::vector<std::uint32_t>{82, 0x1E}));
    EXPECT_EQ(update.glyphs, "\u2665");
}

}  // namespace
