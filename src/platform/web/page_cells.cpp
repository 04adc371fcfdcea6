/*
 * Compares the console's cells with the page's last known ones and records each difference in both
 * the update and the page's copy, so a second call with the same state yields an empty update.
 */
#include "platform/web/page_cells.hpp"

#include "platform/terminal/cp437.hpp"

namespace platform {

void collectCellUpdate(PageCells& page, const console::ConsoleState& state, CellUpdate& update) {
    update.places.clear();
    update.glyphs.clear();
    for (std::size_t row = 0; row < state.cells.size(); ++row) {
        const console::ScreenRow& cells = state.cells[row];
        console::ScreenRow& shown = page.shown[row];
        for (std::size_t column = 0; column < cells.size(); ++column) {
            const console::ScreenCell cell = cells[column];
            if (cell == shown[column]) continue;
            shown[column] = cell;
            // With 80 columns, row 2 and column 5 give 2 * 80 + 5 = 165.
            update.places.push_back(static_cast<std::uint32_t>(row * cells.size() + column));
            update.places.push_back(cell.attribute);
            update.glyphs += glyphUtf8(cell.character);
        }
    }
}

}  // namespace platform
