// Text screen output: the operations the program draws with, over the console's cell model.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.hpp"
#include "console/run_frame.hpp"

namespace console {

// The bytes that writeText acts on instead of storing them.
enum class ControlCode : std::uint8_t {
    Bell = 7,
    Tab = 9,
    LineFeed = 10,
    Home = 11,
    FormFeed = 12,
    CarriageReturn = 13,
    CursorRight = 28,
    CursorLeft = 29,
    CursorUp = 30,
    CursorDown = 31,
};

// The bit of `ScreenChanges::dirtyRows` that marks a row as changed.
inline constexpr std::uint32_t rowBit(int row) {
    return std::uint32_t{1} << (row - 1);
}

// The row that scrolled off `index` rows after the oldest one kept (0 for the oldest).
inline const ScreenRow& scrolledOffRow(const ScrollHistory& history, int index) {
    return history
        .rows[static_cast<std::size_t>((history.first + index) % ScrollHistory::capacity)];
}

// Operations the program calls. Each hands what it changed to the display before it returns.
void clearScreen(Console& console);
void locateCursor(Console& console, std::int16_t row, std::int16_t column, ErrorLocation at);
void setForeground(Console& console, std::int16_t code, ErrorLocation at);
void printText(Console& console, std::string_view text);
void printNumber(Console& console, float value, ErrorLocation at);
void tabToColumn(Console& console, std::int16_t n);
void endLine(Console& console);
void writeText(Console& console, std::string_view text);

// Primitives over the state alone; they leave presenting to the operation that calls them.
void writeBytes(ConsoleState& state, std::string_view text);
void advanceLine(ConsoleState& state);
void clearCells(ConsoleState& state);
// Marks the cells of a row from column first to column last as changed.
void markCells(ConsoleState& state, int row, int first, int last);
void markCursorChanged(ConsoleState& state);

// Shows the display what changed, if anything did.
void presentChanges(Console& console);

}  // namespace console
