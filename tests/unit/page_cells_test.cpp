// The page's cell updates: every cell once, then only the cells that changed, each with its
// code page 437 glyph and its attribute.
#include "platform/web/page_cells.hpp"

#include <gtest/gtest.h>

#include "console/screen.hpp"

namespace {

TEST(PageCells, TheFirstUpdateSendsEveryCellThenOnlyChanges) {
    console::ConsoleState state;
    platform::PageCells page;
    platform::CellUpdate update;
    collectCellUpdate(page, state, update);
    ASSERT_EQ(update.places.size(), 2u * 25 * 80);
    EXPECT_EQ(update.glyphs, std::string(25 * 80, ' '));
    EXPECT_EQ(update.places[2 * 81], 81u);
    EXPECT_EQ(update.places[2 * 81 + 1], 7u);

    collectCellUpdate(page, state, update);
    EXPECT_TRUE(update.places.empty());
    EXPECT_TRUE(update.glyphs.empty());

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
