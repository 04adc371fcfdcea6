// The renderer drawing a console into the terminal model as a run goes on, and the comparison
// of what the model shows with the console's own cells and cursor.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/screen.hpp"
#include "platform/terminal/cp437.hpp"
#include "platform/terminal/terminal_renderer.hpp"
#include "terminal_model.hpp"

namespace rendered_terminal {

using terminal_model::Cell;
using terminal_model::Terminal;

inline char32_t codePointOf(std::string_view utf8) {
    const auto b0 = static_cast<unsigned char>(utf8[0]);
    if (b0 < 0x80) return b0;
    char32_t cp = b0 < 0xE0 ? (b0 & 0x1Fu) : (b0 & 0x0Fu);
    for (std::size_t i = 1; i < utf8.size(); ++i)
        cp = cp << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3Fu);
    return cp;
}

using platform::Colours;

// The PC's colours as its colour display shows them, 0xRRGGBB.
inline constexpr std::array<int, 16> pcRgb{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The colour of an entry 16-255 of the 256-colour palette, 0xRRGGBB: a 6x6x6 cube, then a ramp
// of greys.
inline int paletteRgb(int entry) {
    static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    if (entry >= 232) {
        const int grey = 8 + 10 * (entry - 232);
        return grey << 16 | grey << 8 | grey;
    }
    const int n = entry - 16;
    return levels[n / 36] << 16 | levels[n / 6 % 6] << 8 | levels[n % 6];
}

// The palette's entry nearest to a colour, by the sum of the squared differences.
inline int nearestPaletteEntry(int rgb) {
    const auto distance = [rgb](int entry) {
        int sum = 0;
        for (const int shift : {16, 8, 0}) {
            const int d = (rgb >> shift & 0xFF) - (paletteRgb(entry) >> shift & 0xFF);
            sum += d * d;
        }
        return sum;
    };
    int best = 16;
    for (int entry = 17; entry <= 255; ++entry)
        if (distance(entry) < distance(best)) best = entry;
    return best;
}

// How the terminal shows PC colour `pc` (0-15; 0-7 for backgrounds) in each colour mode:
// SGR 30 + T[c], 90 + T[c - 8], 40 + T[b] for sixteen colours, the nearest palette entry, or
// the PC's own colour.
inline int shownColour(int pc, Colours colours) {
    static constexpr int table[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int rgb = pcRgb[static_cast<std::size_t>(pc)];
    switch (colours) {
        case Colours::Palette256: {
            static const auto nearest = [] {
                std::array<int, 16> entries{};
                for (std::size_t c = 0; c < entries.size(); ++c)
                    entries[c] = nearestPaletteEntry(pcRgb[c]);
                return entries;
            }();
            return terminal_model::paletteColour(nearest[static_cast<std::size_t>(pc)]);
        }
        case Colours::Direct:
            return terminal_model::directColour(rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF);
        case Colours::None:
            return terminal_model::defaultColour;
        case Colours::Sixteen:
            break;
    }
    return pc < 8 ? table[pc] : 8 + table[pc - 8];
}

inline std::string describe(const Cell& c) {
    std::string s = "U+" + std::to_string(static_cast<unsigned long>(c.codePoint)) + " fg " +
                    std::to_string(c.foreground) + " bg " + std::to_string(c.background);
    return c.blink ? s + " blink" : s;
}

inline char32_t glyphOf(std::uint8_t character) {
    static const auto table = [] {
        std::array<char32_t, 256> t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = codePointOf(platform::glyphUtf8(static_cast<std::uint8_t>(i)));
        return t;
    }();
    return table[character];
}

// How the terminal must show a console cell. A blank shows only its background; without
// colour, only the blink of a character shows.
inline Cell wantedCell(const Cell& shown, console::ScreenCell cell, Colours colours) {
    Cell want{glyphOf(cell.character), terminal_model::defaultColour, terminal_model::defaultColour,
              console::blinks(cell.attribute)};
    if (colours != Colours::None) {
        want.foreground = shownColour(console::foregroundOf(cell.attribute), colours);
        want.background = shownColour(console::backgroundOf(cell.attribute), colours);
    }
    if (want.codePoint == U' ') {
        want.foreground = shown.foreground;
        want.blink = shown.blink;
    }
    return want;
}

inline std::string cellDifference(const Cell& shown, console::ScreenCell cell, Colours colours) {
    const Cell want = wantedCell(shown, cell, colours);
    if (shown == want) return {};
    return "shows " + describe(shown) + ", console has " + describe(want);
}

// The rows of the console a window shows. From 24 rows on, rows 1-24 and, from 25 rows on,
// row 25 too, each on the terminal row of its number. A shorter window shows as many rows of
// the scrolling window, rows 1-24, from `top` down; `top` follows the console's cursor, and
// moves only as far as the cursor has left the rows shown.
struct View {
    int rows = 25;  // the window's
    int top = 1;

    bool whole() const { return rows >= console::windowRows; }
    int rowsShown() const { return whole() ? std::min(rows, console::screenRows) : rows; }
    // The console row on a terminal row, 1 to rowsShown().
    int consoleRow(int terminalRow) const { return whole() ? terminalRow : top + terminalRow - 1; }
    // The terminal row of a console row, 0 when it is not shown.
    int terminalRow(int consoleRow) const {
        const int row = whole() ? consoleRow : consoleRow - top + 1;
        const bool shown = row >= 1 && row <= rowsShown() && (whole() || consoleRow <= 24);
        return shown ? row : 0;
    }
    // The view once the cursor is on `cursorRow` (row 25 counting as row 24).
    View following(int cursorRow) const {
        if (whole()) return View{rows, 1};
        const int row = std::min(cursorRow, console::windowRows);
        int first = std::clamp(top, 1, console::windowRows - rows + 1);
        if (row < first) first = row;
        if (row > first + rows - 1) first = row - rows + 1;
        return View{rows, first};
    }
};

// The first difference between the terminal's screen and the console, empty when none.
// Cells are compared only when the console's screen has been painted whole once: until its
// first clear, the console takes the screen as it finds it.
inline std::string screenDifference(const Terminal& t, const console::ConsoleState& state,
                                    Colours colours, bool compareCells = true, View view = {}) {
    if (!t.errors.empty()) return "terminal error: " + t.errors.front();
    if (!t.idle()) return "an incomplete sequence was left at the end of a write";
    if (!t.inAlternate && t.top != 1) return "scrolling region outside the alternate screen";
    view.rows = t.rows;
    for (int row = 1; compareCells && row <= view.rowsShown(); ++row) {
        const int consoleRow = view.consoleRow(row);
        for (int column = 1; column <= console::screenColumns; ++column) {
            const Cell& shown = t.at(row, column);
            const console::ScreenCell cell = state.cells[static_cast<std::size_t>(consoleRow - 1)]
                                                        [static_cast<std::size_t>(column - 1)];
            if (shown != wantedCell(shown, cell, colours)) {
                return "cell " + std::to_string(row) + "," + std::to_string(column) +
                       " (console row " + std::to_string(consoleRow) + ") " +
                       cellDifference(shown, cell, colours);
            }
        }
    }
    if (state.cursorVisible) {
        const int cursorRow = view.terminalRow(state.cursorRow);
        if (cursorRow == 0) return {};
        if (!t.cursorVisible) return "cursor hidden, console shows it";
        if (t.cursor.pendingWrap || t.cursor.row != cursorRow ||
            t.cursor.column != state.cursorColumn) {
            return "cursor at " + std::to_string(t.cursor.row) + "," +
                   std::to_string(t.cursor.column) + (t.cursor.pendingWrap ? " (wrap)" : "") +
                   ", console at " + std::to_string(state.cursorRow) + "," +
                   std::to_string(state.cursorColumn) + " shown on row " +
                   std::to_string(cursorRow);
        }
    } else if (t.cursorVisible) {
        return "cursor shown, console hides it";
    }
    return {};
}

// The characters of a console row up to the last one that is not blank.
inline std::size_t usedLength(const console::ScreenRow& row) {
    std::size_t length = 0;
    for (std::size_t c = 0; c < row.size(); ++c)
        if (row[c].character != ' ' && row[c].character != 0) length = c + 1;
    return length;
}

// What the end of a run must leave in the normal screen (its scrollback and its rows, counted
// together from 0), from line `firstLine` on, below the shell's lines: the rows that scrolled
// off, then the final screen down to the cursor or the last row in use, each wrapped at the
// window's width, in its colours and blank beyond its characters in the background of the
// copy's first cell; blank lines below. The rendition reset, the cursor shown in column 1 of
// the cursor's row when the console's cursor is there, else of the line below that row. From
// the cursor's line down, once no character of the copy follows, the blanks may be the
// terminal's default ones, erased for the shell.
inline std::string finalCopyDifference(const Terminal& t, const console::ConsoleState& state,
                                       std::size_t firstLine,
                                       const std::vector<std::string>& shellLines,
                                       Colours colours) {
    if (!t.errors.empty()) return "terminal error: " + t.errors.front();
    if (t.inAlternate) return "still in the alternate screen";
    if (t.top != 1 || t.bottom != t.rows) return "scrolling region not given back";
    if (t.cursor.rendition.foreground != terminal_model::defaultColour ||
        t.cursor.rendition.background != terminal_model::defaultColour ||
        t.cursor.rendition.blink) {
        return "rendition not reset";
    }
    if (!t.cursorVisible) return "cursor not shown";
    std::vector<terminal_model::Row> lines = t.scrollback;
    lines.insert(lines.end(), t.normal.begin(), t.normal.end());
    for (std::size_t i = 0; i < shellLines.size(); ++i) {
        const std::size_t line = firstLine - shellLines.size() + i;
        if (Terminal::rowText(lines[line]) != shellLines[i])
            return "the shell's line " + std::to_string(i + 1) + " was lost";
    }

    std::vector<console::ScreenRow> rows;
    const console::ScrollHistory& history = state.scrolledOff;
    for (int i = 0; i < history.count; ++i)
        rows.push_back(console::scrolledOffRow(history, i));
    const std::size_t cursorRow = rows.size() + static_cast<std::size_t>(state.cursorRow - 1);
    int last = state.cursorRow;
    for (int row = 1; row <= console::screenRows; ++row)
        if (usedLength(state.cells[static_cast<std::size_t>(row - 1)]) > 0)
            last = std::max(last, row);
    for (int row = 1; row <= last; ++row)
        rows.push_back(state.cells[static_cast<std::size_t>(row - 1)]);

    // The copy line by line: the row it belongs to and the part of the row it shows.
    struct CopyLine {
        std::size_t row;
        std::size_t part;
    };
    const auto columns = static_cast<std::size_t>(t.columns);
    std::vector<CopyLine> copy;
    std::vector<std::size_t> rowStart;
    std::size_t lastWithCharacters = 0;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        rowStart.push_back(firstLine + copy.size());
        const std::size_t length = usedLength(rows[row]);
        const std::size_t taken = std::max<std::size_t>(1, (length + columns - 1) / columns);
        for (std::size_t part = 0; part < taken; ++part) {
            if (length > 0) lastWithCharacters = firstLine + copy.size();
            copy.push_back({row, part});
        }
    }
    const std::size_t end = firstLine + copy.size();
    if (lines.size() < end) return "rows missing";

    // A window shorter than the copy keeps the cursor inside it.
    const std::size_t highest = end - std::min(end, static_cast<std::size_t>(t.rows));
    std::size_t cursorLine = 0;
    if (state.cursorColumn == 1) {
        cursorLine = std::max(rowStart[cursorRow], highest);
    } else {
        const std::size_t after = cursorRow + 1 < rowStart.size() ? rowStart[cursorRow + 1] : end;
        cursorLine = std::max(after - 1, highest) + 1;
    }
    const std::size_t mayBeErased = std::max(cursorLine, lastWithCharacters + 1);

    const console::ScreenCell ground{' ', rows.front()[0].attribute};
    for (std::size_t line = firstLine; line < lines.size(); ++line) {
        for (std::size_t c = 0; c < columns; ++c) {
            const Cell& shown = lines[line][c];
            console::ScreenCell want = ground;
            std::size_t row = 0;
            std::size_t column = c;
            if (line < end) {
                const CopyLine& part = copy[line - firstLine];
                row = part.row;
                column = part.part * columns + c;
                if (column < usedLength(rows[row])) want = rows[row][column];
            }
            if (line >= mayBeErased && shown == Cell{}) continue;
            const std::string d = line < end ? cellDifference(shown, want, colours)
                                  : shown.codePoint == U' ' && !shown.blink ? std::string()
                                                                            : "not blank";
            if (!d.empty()) {
                return (line < end ? "copied row " + std::to_string(row + 1)
                                   : "line " + std::to_string(line - end + 1) + " below the copy") +
                       " column " + std::to_string(column + 1) + ": " + d;
            }
        }
    }

    const int expectedRow =
        static_cast<int>(cursorLine) - static_cast<int>(lines.size()) + t.rows + 1;
    if (t.cursor.pendingWrap || t.cursor.row != expectedRow || t.cursor.column != 1) {
        return "cursor at " + std::to_string(t.cursor.row) + "," + std::to_string(t.cursor.column) +
               ", should be at " + std::to_string(expectedRow) + ",1";
    }
    return {};
}

// Bytes with their control characters spelled out, for messages.
inline std::string printable(std::string_view bytes) {
    std::string shown;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x1B) {
            shown += "\\e";
        } else if (b < 0x20 || b == 0x7F) {
            shown += "^" + std::string(1, static_cast<char>(b ^ 0x40));
        } else {
            shown += c;
        }
    }
    return shown;
}

// One write of the renderer, as the platform sends it.
struct Frame {
    std::string bytes;
    bool cleared = false;  // the console's screen was cleared in this present
    // The console's cursor as this present showed it.
    bool cursorVisible = false;
    int cursorRow = 0;
    int cursorColumn = 0;
};

// A terminal drawn live: every present is painted by renderFrame into the model, which takes
// the terminal over on the first one; resizes and suspensions call the renderer as the
// platform's session does.
struct LiveTerminal {
    platform::RendererState renderer;
    Terminal terminal;
    std::vector<Frame> frames;
    std::vector<std::string> differences;  // after each present, when any
    bool painted = false;                  // the console's screen was cleared or redrawn whole
    View view;                             // the console's rows the terminal should show

    explicit LiveTerminal(int rows = 25, int columns = 80, platform::TerminalTraits traits = {})
        : terminal(rows, columns) {
        renderer.traits = traits;
        renderer.rows = rows;
        renderer.columns = columns;
        view.rows = rows;
        terminal.colourAllowed = traits.colours != Colours::None;
        // Whatever rendition the shell left on: the renderer must never count on the default.
        terminal.cursor.rendition = terminal_model::Rendition{3, 5, true};
    }

    void send(std::string bytes, bool cleared = false) {
        terminal.feed(bytes);
        frames.push_back(Frame{std::move(bytes), cleared});
    }

    // The notice stands in for the screen only in a window narrower than 80 columns or shorter
    // than 16 rows.
    bool tooSmall() const { return terminal.columns < 80 || terminal.rows < 16; }

    void check(const console::ConsoleState& state) {
        // The view stays where it was while the notice stands in for it.
        if (!tooSmall()) view = view.following(state.cursorRow);
        std::string d;
        if (renderer.noticeShown != tooSmall()) {
            d = renderer.noticeShown ? "the notice in a window large enough" : "no notice";
        } else if (renderer.noticeShown && terminal.errors.empty()) {
            return;
        } else {
            d = screenDifference(terminal, state, renderer.traits.colours, painted, view);
        }
        if (d.empty()) return;
        d = "after write " + std::to_string(frames.size()) + ": " + d + "\n  last writes:";
        for (std::size_t i = frames.size() > 4 ? frames.size() - 4 : 0; i < frames.size(); ++i)
            d += "\n  " + printable(frames[i].bytes);
        differences.push_back(d);
    }

    void present(const console::ConsoleState& state) {
        std::string out;
        platform::renderFrame(renderer, state, out);
        painted = painted || state.changes.cleared;
        send(std::move(out), state.changes.cleared);
        frames.back().cursorVisible = state.cursorVisible;
        frames.back().cursorRow = state.cursorRow;
        frames.back().cursorColumn = state.cursorColumn;
        check(state);
    }

    void resize(const console::ConsoleState& state, int rows, int columns) {
        terminal.resize(rows, columns);
        view.rows = rows;
        renderer.rows = rows;
        renderer.columns = columns;
        std::string out;
        platform::renderRedraw(renderer, state, out);
        painted = true;
        send(std::move(out));
        check(state);
    }

    void suspendAndResume(const console::ConsoleState& state) {
        std::string out;
        platform::renderSuspend(renderer, out);
        send(std::move(out));
        // The shell gets its terminal back while the program is stopped.
        if (!terminal.cursorVisible || terminal.inAlternate || terminal.top != 1 ||
            terminal.bottom != terminal.rows) {
            differences.push_back("the suspension did not give the terminal back");
        }
        out.clear();
        platform::renderStart(renderer, out);
        platform::renderRedraw(renderer, state, out);
        painted = true;
        send(std::move(out));
        check(state);
    }

    void finish(const console::ConsoleState& state) {
        std::string out;
        platform::renderFinish(renderer, state, out);
        send(std::move(out));
    }

    std::size_t bytesWritten() const {
        std::size_t total = 0;
        for (const Frame& f : frames)
            total += f.bytes.size();
        return total;
    }
};

}  // namespace rendered_terminal
