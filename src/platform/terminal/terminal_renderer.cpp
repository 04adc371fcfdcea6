#include "platform/terminal/terminal_renderer.hpp"

#include <algorithm>
#include <bit>
#include <string_view>

#include "console/screen.hpp"
#include "platform/terminal/cp437.hpp"
#include "platform/terminal/screen_text.hpp"

namespace platform {
namespace {

using console::ScreenCell;
using console::screenColumns;
using console::screenRows;
using console::windowRows;

// PC colour number to ECMA-48 colour number.
constexpr std::array<int, 8> ansiColour{0, 4, 2, 6, 1, 5, 3, 7};
// PC colours 8-15 are colours 0-7 made bright.
constexpr int brightColours = console::PcColour::darkGrey;
// Select graphic rendition parameters: a colour's number is added to these.
constexpr int sgrForegroundBase = 30;
constexpr int sgrBrightForegroundBase = 90;
constexpr int sgrBackgroundBase = 40;

constexpr std::string_view hideCursor = "\x1b[?25l";
constexpr std::string_view showCursor = "\x1b[?25h";
constexpr std::string_view setScrollingWindow = "\x1b[1;24r";
constexpr std::string_view resetScrollingWindow = "\x1b[r";
constexpr std::string_view resetRendition = "\x1b[0m";
constexpr std::string_view enterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view leaveAlternateScreen = "\x1b[?1049l";
constexpr std::string_view bracketedPasteOn = "\x1b[?2004h";
constexpr std::string_view bracketedPasteOff = "\x1b[?2004l";
constexpr std::string_view eraseScreen = "\x1b[2J";
constexpr std::string_view eraseBelow = "\x1b[J";
constexpr std::string_view eraseRestOfRow = "\x1b[K";
// The request for a larger window, and shorter ones for windows too small to hold it whole.
constexpr std::array<std::string_view, 4> notices{
    "Please make this window at least 80 columns by 16 rows.",
    "Please make this window at least 80x16.",
    "At least 80x16, please.",
    "80x16",
};

// A short byte sequence built on the stack, to compare the lengths of ways to move the cursor.
struct Sequence {
    // Room for the longest move, 11 bytes; only the first `length` are ever read.
    std::array<char, 16> bytes;
    int length = 0;
    bool valid = true;

    void add(char c) {
        if (length < static_cast<int>(bytes.size())) {
            bytes[static_cast<std::size_t>(length++)] = c;
        } else {
            valid = false;
        }
    }
    void add(std::string_view s) {
        for (const char c : s)
            add(c);
    }
    void add(int n) {
        if (n >= 10) add(n / 10);
        add(static_cast<char>('0' + n % 10));
    }
    void add(const Sequence& other) {
        for (int i = 0; i < other.length; ++i)
            add(other.bytes[static_cast<std::size_t>(i)]);
        valid = valid && other.valid;
    }
    std::string_view view() const { return {bytes.data(), static_cast<std::size_t>(length)}; }
};

void addCsi(Sequence& s, int n, char final) {
    s.add("\x1b[");
    if (n != 1) s.add(n);
    s.add(final);
}

void appendNumber(std::string& out, int n) {
    if (n >= 10) appendNumber(out, n / 10);
    out += static_cast<char>('0' + n % 10);
}

bool isDirty(const console::ScreenChanges& changes, int row) {
    return (changes.dirtyRows & console::rowBit(row)) != 0;
}

struct Rgb {
    int red;
    int green;
    int blue;
};

// The PC's colours 0-15 as its colour display shows them.
constexpr std::array<Rgb, 16> pcRgb{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The entries of the 256-colour palette nearest to the PC's colours: from its colour cube
// (16-231, levels 0, 95, 135, 175, 215, 255) and its grey ramp (232-255, 8 to 238), never
// 0-15, which each terminal colours its own way. Brown #AA5500 is 130 (#AF5F00).
constexpr std::array<int, 16> paletteEntry{16,  19, 34, 37, 124, 127, 130, 248,
                                           240, 63, 83, 87, 203, 207, 227, 231};

// Extended colour selectors and their kinds.
constexpr int sgrExtendedForeground = 38;
constexpr int sgrExtendedBackground = 48;
constexpr int sgrPaletteColour = 5;
constexpr int sgrDirectColour = 2;

// Appends the parameters that set a PC colour, 0-15, as foreground or (0-7) as background.
void addColour(std::string& out, Colours colours, int colour, bool background) {
    const auto index = static_cast<std::size_t>(colour);
    if (colours == Colours::Palette256 || colours == Colours::Direct) {
        appendNumber(out, background ? sgrExtendedBackground : sgrExtendedForeground);
        out += ';';
        if (colours == Colours::Palette256) {
            appendNumber(out, sgrPaletteColour);
            out += ';';
            appendNumber(out, paletteEntry[index]);
            return;
        }
        const Rgb rgb = pcRgb[index];
        appendNumber(out, sgrDirectColour);
        for (const int part : {rgb.red, rgb.green, rgb.blue}) {
            out += ';';
            appendNumber(out, part);
        }
        return;
    }
    if (background) {
        appendNumber(out, sgrBackgroundBase + ansiColour[index]);
    } else if (colour < brightColours) {
        appendNumber(out, sgrForegroundBase + ansiColour[index]);
    } else {
        appendNumber(out, sgrBrightForegroundBase + ansiColour[index - brightColours]);
    }
}

ShownCell& shownAt(RendererState& r, int row, int column) {
    return r.shown[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

const ShownCell& shownAt(const RendererState& r, int row, int column) {
    return r.shown[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

const ScreenCell& modelAt(const console::ConsoleState& state, int row, int column) {
    return state.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

// Whether two cells look the same on this terminal: a blank shows only its background, and
// without colour only the blink of a character shows.
bool looksSame(const RendererState& r, ScreenCell a, ScreenCell b) {
    using console::backgroundOf;
    using console::blinks;
    if (isBlank(a.character) && isBlank(b.character)) {
        return r.traits.colours == Colours::None ||
               backgroundOf(a.attribute) == backgroundOf(b.attribute);
    }
    if (a.character != b.character) return false;
    if (r.traits.colours == Colours::None) return blinks(a.attribute) == blinks(b.attribute);
    return a.attribute == b.attribute;
}

bool showsAlready(const RendererState& r, const ShownCell& shown, ScreenCell cell) {
    return shown.known && looksSame(r, shown.cell, cell);
}

// Whether a cell drawn in the terminal's present rendition looks like the given one.
bool renditionFits(const RendererState& r, ScreenCell cell) {
    if (!r.renditionKnown) return false;
    const std::uint8_t current = console::attributeOf(r.foreground, r.background, r.blink);
    return looksSame(r, ScreenCell{cell.character, current}, cell);
}

// Whether the terminal's present rendition draws the attribute's cells already: a blank shows
// only its background, and without colour only the blink shows.
bool renditionHolds(const RendererState& r, std::uint8_t attribute, bool blankOnly) {
    if (!r.renditionKnown) return false;
    if (!blankOnly && console::blinks(attribute) != r.blink) return false;
    if (r.traits.colours == Colours::None) return true;
    return console::backgroundOf(attribute) == r.background &&
           (blankOnly || console::foregroundOf(attribute) == r.foreground);
}

// Sends the parameters of the rendition that change, where it does not hold the attribute's
// cells. Out of line, so that the check made for every cell drawn costs no stack frame.
[[gnu::noinline]] void changeRendition(RendererState& r, std::string& out, std::uint8_t attribute,
                                       bool blankOnly) {
    const int foreground = console::foregroundOf(attribute);
    const int background = console::backgroundOf(attribute);
    const bool blink = console::blinks(attribute);
    const Colours colours = r.traits.colours;
    out += "\x1b[";
    if (colours == Colours::None) {
        // An unknown rendition is reset even for blanks: the terminal may have any on.
        if (!r.renditionKnown) {
            out += blink ? "0;5" : "0";
        } else {
            out += blink ? "5" : "25";
        }
    } else if (!r.renditionKnown) {
        out += blink ? "0;5;" : "0;";
        addColour(out, colours, foreground, false);
        out += ';';
        addColour(out, colours, background, true);
    } else {
        bool first = true;
        const auto separate = [&out, &first] {
            if (!first) out += ';';
            first = false;
        };
        if (!blankOnly && blink != r.blink) {
            separate();
            out += blink ? "5" : "25";
        }
        if (!blankOnly && foreground != r.foreground) {
            separate();
            addColour(out, colours, foreground, false);
        }
        if (background != r.background) {
            separate();
            addColour(out, colours, background, true);
        }
    }
    out += 'm';
    if (!r.renditionKnown || !blankOnly) {
        r.foreground = foreground;
        r.blink = blink;
    }
    r.background = background;
    r.renditionKnown = true;
}

// Nearly every cell is drawn in the rendition already on, which is told before anything is
// built.
void setRendition(RendererState& r, std::string& out, std::uint8_t attribute, bool blankOnly) {
    if (!renditionHolds(r, attribute, blankOnly)) changeRendition(r, out, attribute, blankOnly);
}

void forgetRendition(RendererState& r) {
    r.renditionKnown = false;
}

// Moves along the row by writing the cells that are already there, when that is shorter.
bool addRewrite(const RendererState& r, const console::ConsoleState* state, Sequence& s, int row,
                int from, int to) {
    if (state == nullptr || to - from > 4) return false;
    for (int column = from; column < to; ++column) {
        const ShownCell& shown = shownAt(r, row, column);
        const ScreenCell cell = modelAt(*state, row, column);
        if (!showsAlready(r, shown, cell) || cell.character < 0x20 || cell.character > 0x7E ||
            !renditionFits(r, cell)) {
            return false;
        }
        s.add(static_cast<char>(cell.character));
    }
    return true;
}

// The shortest way along one row from a known column.
Sequence horizontal(const RendererState& r, const console::ConsoleState* state, int row, int from,
                    int to) {
    Sequence best;
    if (from == to) return best;
    if (to == 1) {
        best.add('\r');
        return best;
    }
    // A move of one cell is one byte, shorter than any other: the cell written again to the
    // right, where that can be done, and a backspace to the left.
    if (to == from - 1) {
        best.add('\b');
        return best;
    }
    if (to == from + 1) {
        Sequence rewrite;
        if (addRewrite(r, state, rewrite, row, from, to)) return rewrite;
    }
    addCsi(best, to, 'G');
    const auto consider = [&best](const Sequence& s) {
        if (s.valid && s.length < best.length) best = s;
    };
    Sequence relative;
    if (to > from) {
        addCsi(relative, to - from, 'C');
        consider(relative);
        Sequence rewrite;
        if (addRewrite(r, state, rewrite, row, from, to)) consider(rewrite);
    } else {
        addCsi(relative, from - to, 'D');
        consider(relative);
        if (from - to <= 3) {
            Sequence backspaces;
            for (int i = 0; i < from - to; ++i)
                backspaces.add('\b');
            consider(backspaces);
        }
    }
    Sequence fromStart;
    fromStart.add('\r');
    if (to > 1) {
        Sequence rewrite;
        if (addRewrite(r, state, rewrite, row, 1, to)) {
            fromStart.add(rewrite);
            consider(fromStart);
        }
    }
    return best;
}

// Down or up, keeping the column; line feeds only inside the scrolling window, where they
// cannot scroll. Row 25 lies below the window, whose bottom margin stops line feeds and cursor
// moves down: it is reached only by an absolute position (an invalid sequence here). A line
// feed also returns the carriage where the terminal's output processing maps it to CR LF,
// which the program leaves as it found it: line feeds only from column 1, where both agree.
Sequence vertical(int from, int to, bool inColumnOne) {
    Sequence s;
    if (to > from) {
        if (to > windowRows) {
            s.valid = false;
        } else if (to - from <= 3 && inColumnOne) {
            for (int i = from; i < to; ++i)
                s.add('\n');
        } else {
            addCsi(s, to - from, 'B');
        }
    } else if (to < from) {
        addCsi(s, from - to, 'A');
    }
    return s;
}

// Sends the shortest move to a cell the cursor is not known to stand at. Out of line, as
// changeRendition is: most cells are drawn where the last one left the cursor.
[[gnu::noinline]] void sendMove(RendererState& r, std::string& out, int row, int column,
                                const console::ConsoleState* state) {
    // The move from where the cursor stands, where it can move from there.
    Sequence fromCursor;
    fromCursor.valid = r.cursorKnown && !r.pendingWrap;
    if (fromCursor.valid) {
        fromCursor = vertical(r.cursorRow, row, r.cursorColumn == 1);
        fromCursor.add(horizontal(r, state, row, r.cursorColumn, column));
    }
    Sequence best;
    // No move is shorter than one byte: such a move needs no comparing. (Only a carriage return
    // from column 1 can be as short, and that is the same byte.)
    if (fromCursor.valid && fromCursor.length == 1) {
        best = fromCursor;
    } else {
        best.add("\x1b[");
        if (row != 1 || column != 1) best.add(row);
        if (column != 1) {
            best.add(';');
            best.add(column);
        }
        best.add('H');
        const auto consider = [&best](const Sequence& s) {
            if (s.valid && s.length < best.length) best = s;
        };
        if (r.cursorKnown) {
            // From column 1 first, so that of two as short the carriage return comes first.
            Sequence fromStart;
            fromStart.add('\r');
            fromStart.add(vertical(r.cursorRow, row, true));
            if (column > 1) fromStart.add(horizontal(r, state, row, 1, column));
            consider(fromStart);
        }
        consider(fromCursor);
    }
    out += best.view();
    r.cursorKnown = true;
    r.pendingWrap = false;
    r.cursorRow = row;
    r.cursorColumn = column;
}

void moveTo(RendererState& r, std::string& out, int row, int column,
            const console::ConsoleState* state) {
    if (r.cursorKnown && !r.pendingWrap && r.cursorRow == row && r.cursorColumn == column) return;
    sendMove(r, out, row, column, state);
}

// A row of the console painted on a row of the terminal: the row that shows it, or, before the
// window scrolls, the terminal row that the scroll will move up to it.
struct RowPainting {
    int modelRow;
    int terminalRow;
    bool shown = true;  // the terminal row shows the model row, and no scroll is to come
    // The columns to compare; beyond them the terminal row shows the model row already.
    int firstColumn = 1;
    int lastColumn = screenColumns;
    // Moves may rewrite cells only where the terminal row shows the model row.
    const console::ConsoleState* rewriteFrom(const console::ConsoleState& state) const {
        return shown ? &state : nullptr;
    }
};

void putCell(RendererState& r, std::string& out, const console::ConsoleState& state,
             RowPainting rows, int column) {
    const ScreenCell cell = modelAt(state, rows.modelRow, column);
    moveTo(r, out, rows.terminalRow, column, rows.rewriteFrom(state));
    setRendition(r, out, cell.attribute, isBlank(cell.character));
    out += glyphUtf8(cell.character);
    shownAt(r, rows.terminalRow, column) = ShownCell{cell, true};
    // In a window wider than the console the cursor goes on to column 81.
    if (column < screenColumns || r.columns > screenColumns) {
        r.cursorColumn = column + 1;
    } else {
        r.pendingWrap = true;
    }
}

// Erasing the rest of the row beats writing it when at least this many cells would be written;
// when the shown cursor is to stand where the erase starts (Esc or Backspace in the line
// editor), already from two cells on, since written blanks would have to be crossed back.
constexpr int eraseWorthIt = 4;
constexpr int eraseWorthItBeforeCursor = 2;

bool eraseRestOfRowWins(const RendererState& r, const console::ConsoleState& state,
                        RowPainting rows, int column) {
    const ScreenCell first = modelAt(state, rows.modelRow, column);
    if (!isBlank(first.character)) return false;
    int differing = 0;
    for (int c = column; c <= screenColumns; ++c) {
        const ScreenCell cell = modelAt(state, rows.modelRow, c);
        if (!isBlank(cell.character) ||
            console::backgroundOf(cell.attribute) != console::backgroundOf(first.attribute)) {
            return false;
        }
        if (!showsAlready(r, shownAt(r, rows.terminalRow, c), cell)) ++differing;
    }
    const bool cursorStaysHere = rows.shown && state.cursorVisible &&
                                 state.cursorRow == rows.modelRow && state.cursorColumn == column;
    return differing >= (cursorStaysHere ? eraseWorthItBeforeCursor : eraseWorthIt);
}

void paintRow(RendererState& r, const console::ConsoleState& state, std::string& out,
              RowPainting rows) {
    for (int column = rows.firstColumn; column <= rows.lastColumn; ++column) {
        const ScreenCell cell = modelAt(state, rows.modelRow, column);
        if (showsAlready(r, shownAt(r, rows.terminalRow, column), cell)) continue;
        if (eraseRestOfRowWins(r, state, rows, column)) {
            moveTo(r, out, rows.terminalRow, column, rows.rewriteFrom(state));
            setRendition(r, out, cell.attribute, true);
            out += eraseRestOfRow;
            for (int c = column; c <= screenColumns; ++c) {
                shownAt(r, rows.terminalRow, c) = ShownCell{modelAt(state, rows.modelRow, c), true};
            }
            return;
        }
        putCell(r, out, state, rows, column);
    }
}

// Every cell of the terminal as one: a row is filled once, then copied whole.
void fillShown(RendererState& r, ShownCell cell) {
    std::array<ShownCell, screenColumns> row;
    row.fill(cell);
    r.shown.fill(row);
}

void markAllShown(RendererState& r, ScreenCell cell) {
    fillShown(r, ShownCell{cell, true});
    r.allShownKnown = true;
}

void forgetShown(RendererState& r) {
    fillShown(r, ShownCell{});
    r.allShownKnown = false;
}

// A marked row painted: its changed columns alone once every cell of the terminal is known,
// since the others show the model already; the whole row while some are not.
RowPainting changedPart(const RendererState& r, const console::ScreenChanges& changes,
                        RowPainting painting) {
    if (r.allShownKnown) {
        const console::ChangedColumns& columns =
            changes.dirtyColumns[static_cast<std::size_t>(painting.modelRow - 1)];
        painting.firstColumn = columns.first;
        painting.lastColumn = columns.last;
    }
    return painting;
}

// Whether the window shows the console's scrolling window whole.
bool showsWholeWindow(const RendererState& r) {
    return r.rows >= windowRows;
}

// The terminal rows that show the console's scrolling window: all 24, or a shorter window's.
int viewRows(const RendererState& r) {
    return std::min(r.rows, windowRows);
}

// The terminal row that shows a console row, 0 when none does: row 25 stays below the
// scrolling window where the window has it.
int terminalRowOf(const RendererState& r, int row) {
    if (row > windowRows) return r.rows >= screenRows ? row : 0;
    const int shown = row - r.viewTop + 1;
    return shown >= 1 && shown <= viewRows(r) ? shown : 0;
}

// The first console row of the view once the cursor is where the state has it: the view moves
// only as far as the cursor has left it, row 25 counting as row 24.
int viewTopFor(const RendererState& r, const console::ConsoleState& state) {
    if (showsWholeWindow(r)) return 1;
    const int rows = viewRows(r);
    const int cursorRow = std::min(state.cursorRow, windowRows);
    int top = std::clamp(r.viewTop, 1, windowRows - rows + 1);
    if (cursorRow < top) top = cursorRow;
    if (cursorRow > top + rows - 1) top = cursorRow - rows + 1;
    return top;
}

std::string_view scrollingWindowFor(const RendererState& r) {
    return showsWholeWindow(r) ? setScrollingWindow : resetScrollingWindow;
}

// Line feeds on the bottom row of the scrolling window scroll its rows only, rows 1-24 or a
// shorter window's all; the terminal fills each new row in the present background. They are
// sent from column 1, where a line feed that also returns the carriage changes nothing.
void scrollWindow(RendererState& r, std::string& out, int scrolls, std::uint8_t fill) {
    const int bottom = viewRows(r);
    const int count = std::min(scrolls, bottom);
    moveTo(r, out, bottom, 1, nullptr);
    setRendition(r, out, fill, true);
    for (int i = 0; i < count; ++i) {
        out += '\n';
        std::move(r.shown.begin() + 1, r.shown.begin() + bottom, r.shown.begin());
        r.shown[static_cast<std::size_t>(bottom - 1)].fill(
            ShownCell{ScreenCell{console::blankCharacter, fill}, true});
    }
}

// Paints the console rows that the terminal shows: those marked, or every one.
void paintView(RendererState& r, const console::ConsoleState& state, std::string& out,
               bool everyRow) {
    constexpr std::uint32_t allRows = console::rowBit(screenRows + 1) - 1;
    // The marked rows from the top, one bit at a time.
    for (std::uint32_t rows = everyRow ? allRows : state.changes.dirtyRows; rows != 0;
         rows &= rows - 1) {
        const int row = std::countr_zero(rows) + 1;
        const int shown = terminalRowOf(r, row);
        if (shown == 0) continue;
        const RowPainting whole{row, shown};
        paintRow(r, state, out, everyRow ? whole : changedPart(r, state.changes, whole));
    }
}

void placeCursor(RendererState& r, const console::ConsoleState& state, std::string& out) {
    const int row = state.cursorVisible ? terminalRowOf(r, state.cursorRow) : 0;
    if (row == 0) return;
    moveTo(r, out, row, state.cursorColumn, &state);
    if (!r.cursorShown) {
        out += showCursor;
        r.cursorShown = true;
    }
}

void hideCursorIfShown(RendererState& r, std::string& out) {
    if (!r.cursorShown) return;
    out += hideCursor;
    r.cursorShown = false;
}

int lastRowInUse(const console::ConsoleState& state) {
    int last = state.cursorRow;
    for (int row = screenRows; row > last; --row) {
        const auto& cells = state.cells[static_cast<std::size_t>(row - 1)];
        if (std::any_of(cells.begin(), cells.end(),
                        [](ScreenCell cell) { return !isBlank(cell.character); })) {
            last = row;
            break;
        }
    }
    return last;
}

// What laying a text out took.
struct Layout {
    int lines = 0;
    bool wordCut = false;  // a word longer than a line had to be cut
};

// Lays a text out in lines of at most `width` characters, broken at its blanks, and hands
// each line to `emit` with its index; a word longer than a line is cut where the line ends.
template <typename Emit>
Layout layOut(std::string_view text, std::size_t width, Emit emit) {
    Layout layout;
    while (!text.empty()) {
        std::size_t length = std::min(text.size(), width);
        if (length < text.size()) {
            const std::size_t blank = text.substr(0, width + 1).rfind(' ');
            if (blank != std::string_view::npos && blank > 0) {
                length = blank;
            } else {
                layout.wordCut = true;
            }
        }
        emit(layout.lines++, text.substr(0, length));
        text.remove_prefix(length);
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
    }
    return layout;
}

// The longest notice that the window holds whole, each line placed by position: the
// scrolling window may still be set for a larger window. Short of the last column, where a
// glyph would leave a wrap pending.
void appendNotice(const RendererState& r, std::string& out) {
    const auto width = static_cast<std::size_t>(std::max(r.columns - 1, 1));
    const int rows = std::max(r.rows, 1);
    const auto fits = [width, rows](std::string_view text) {
        const Layout layout = layOut(text, width, [](int, std::string_view) {});
        return !layout.wordCut && layout.lines <= rows;
    };
    const auto* chosen = std::find_if(notices.begin(), notices.end(), fits);
    const std::string_view text = chosen != notices.end() ? *chosen : notices.back();
    layOut(text, width, [&out, rows](int line, std::string_view part) {
        if (line >= rows) return;
        out += "\x1b[";
        if (line > 0) appendNumber(out, line + 1);
        out += 'H';
        out += part;
    });
}

// The lines of the terminal that a row of the copy takes: it wraps a row wider than the window.
int linesOf(const RendererState& r, const console::ScreenRow& cells) {
    const int columns = std::max(r.columns, 1);
    return std::max(1, (usedLength(cells) + columns - 1) / columns);
}

// One row of the copy in its colours, without its trailing blanks.
void copyRow(RendererState& r, std::string& out, const console::ScreenRow& cells) {
    const int length = usedLength(cells);
    for (int i = 0; i < length; ++i) {
        const ScreenCell cell = cells[static_cast<std::size_t>(i)];
        setRendition(r, out, cell.attribute, isBlank(cell.character));
        out += glyphUtf8(cell.character);
    }
}

// The copy, written from the terminal's cursor down: every character of every row. Its lines
// are blank in the background of its first cell beyond their characters, as the console's
// screen is: the rest of the screen is erased in it once, and so is each line that a line
// feed scrolls in, in the rendition the rows go on in. The terminal's cursor ends at the
// console's cursor when that stands in column 1, and otherwise at the start of the line below
// the cursor's row, so that the shell starts on a line of its own; where nothing of the copy
// lies below that line, it is erased in the terminal's default rendition for the shell.
void appendCopy(RendererState& r, const console::ConsoleState& state, std::string& out) {
    const console::ScrollHistory& history = state.scrolledOff;
    const console::ScreenRow& first =
        history.count > 0 ? console::scrolledOffRow(history, 0) : state.cells[0];
    const std::uint8_t ground = first[0].attribute;
    out += '\r';
    setRendition(r, out, ground, true);
    out += eraseBelow;
    const auto lineBreak = [&r, &out, ground] {
        setRendition(r, out, ground, true);
        out += "\r\n";
    };
    for (int i = 0; i < history.count; ++i) {
        copyRow(r, out, console::scrolledOffRow(history, i));
        lineBreak();
    }
    const int last = lastRowInUse(state);
    for (int row = 1; row <= last; ++row) {
        if (row > 1) lineBreak();
        copyRow(r, out, state.cells[static_cast<std::size_t>(row - 1)]);
    }
    out += resetRendition;
    forgetRendition(r);

    const console::ScreenRow& cursorRow =
        state.cells[static_cast<std::size_t>(state.cursorRow - 1)];
    const bool inColumnOne = state.cursorColumn == 1;
    int up = 0;  // lines from the last one written
    for (int row = state.cursorRow + 1; row <= last; ++row)
        up += linesOf(r, state.cells[static_cast<std::size_t>(row - 1)]);
    if (inColumnOne) up += linesOf(r, cursorRow) - 1;
    // A window shorter than the copy keeps the cursor inside it: terminals differ in how they
    // stop a move at a margin.
    up = std::min(up, std::max(r.rows, 1) - 1);
    // The carriage return first: the last row may have left a wrap pending.
    if (inColumnOne || up > 0) out += '\r';
    if (up > 0) {
        Sequence move;
        addCsi(move, up, 'A');
        out += move.view();
    }
    if (!inColumnOne) out += "\r\n";
    if (up == 0 && (!inColumnOne || usedLength(cursorRow) == 0)) out += eraseBelow;
}

}  // namespace

Colours coloursFor(std::string_view term, std::string_view colorTerm, bool noColor) {
    if (noColor) return Colours::None;
    if (term.starts_with("linux")) return Colours::Sixteen;
    const bool direct = colorTerm == "truecolor" || colorTerm == "24bit";
    if (direct && !term.starts_with("screen")) return Colours::Direct;
    if (term.ends_with("-256color")) return Colours::Palette256;
    return Colours::Sixteen;
}

bool windowLargeEnough(const RendererState& renderer) {
    return renderer.columns >= minimumColumns && renderer.rows >= minimumRows;
}

void renderStart(RendererState& r, std::string& out) {
    if (r.traits.alternateScreen) out += enterAlternateScreen;
    out += hideCursor;
    if (r.traits.bracketedPaste) out += bracketedPasteOn;
    r.cursorShown = false;
    // A window too small for the scrolling window gets the notice from renderRedraw instead.
    r.cursorKnown = windowLargeEnough(r);
    if (r.cursorKnown) out += scrollingWindowFor(r);  // also homes the cursor
    r.pendingWrap = false;
    r.cursorRow = 1;
    r.cursorColumn = 1;
    forgetRendition(r);
    forgetShown(r);
    r.noticeShown = false;
}

void renderFrame(RendererState& r, const console::ConsoleState& state, std::string& out) {
    if (!r.started) {
        r.started = true;
        renderStart(r, out);
        if (!windowLargeEnough(r)) renderRedraw(r, state, out);
    }
    renderChanges(r, state, out);
}

void renderChanges(RendererState& r, const console::ConsoleState& state, std::string& out) {
    const console::ScreenChanges& changes = state.changes;
    if (r.noticeShown) {
        if (changes.bells > 0) out += '\a';
        return;
    }
    if (!state.cursorVisible) hideCursorIfShown(r, out);
    if (changes.cleared) {
        const ScreenCell blank{console::blankCharacter, changes.clearAttribute};
        setRendition(r, out, blank.attribute, true);
        out += eraseScreen;
        markAllShown(r, blank);
    }
    // The terminal's rows move up with the console's scrolls, and with the view when the
    // cursor has gone below it; a view that moves up is painted over where it stands.
    const int top = viewTopFor(r, state);
    const int shift = std::min(changes.scrolls, windowRows) + top - r.viewTop;
    if (shift > 0) {
        // Rows that the scroll moves up are painted first where they stand before it, as a
        // terminal would have been written: a character typed into the last column of row 24
        // goes out before the line feed that scrolls it up.
        for (int shown = 1; shown + shift <= viewRows(r); ++shown) {
            const int row = top + shown - 1;
            if (isDirty(changes, row))
                paintRow(r, state, out,
                         changedPart(r, changes, RowPainting{row, shown + shift, false}));
        }
        scrollWindow(r, out, shift, state.attribute);
    }
    const bool viewMoved = top != r.viewTop;
    r.viewTop = top;
    paintView(r, state, out, viewMoved);
    for (int i = 0; i < std::min(changes.bells, 3); ++i)
        out += '\a';
    placeCursor(r, state, out);
}

void renderRedraw(RendererState& r, const console::ConsoleState& state, std::string& out) {
    hideCursorIfShown(r, out);
    forgetShown(r);
    if (!windowLargeEnough(r)) {
        out += resetRendition;
        out += eraseScreen;
        appendNotice(r, out);
        forgetRendition(r);
        r.cursorKnown = false;
        r.noticeShown = true;
        return;
    }
    r.noticeShown = false;
    out += scrollingWindowFor(r);
    r.cursorKnown = true;
    r.pendingWrap = false;
    r.cursorRow = 1;
    r.cursorColumn = 1;
    const ScreenCell blank{console::blankCharacter, console::initialAttribute};
    forgetRendition(r);
    setRendition(r, out, blank.attribute, false);
    out += eraseScreen;
    markAllShown(r, blank);
    r.viewTop = viewTopFor(r, state);
    paintView(r, state, out, true);
    placeCursor(r, state, out);
}

void renderSuspend(RendererState& r, std::string& out) {
    if (r.traits.bracketedPaste) out += bracketedPasteOff;
    out += resetScrollingWindow;
    out += resetRendition;
    if (r.traits.alternateScreen) out += leaveAlternateScreen;
    out += showCursor;
    r.cursorShown = true;
    r.cursorKnown = false;
    forgetRendition(r);
    forgetShown(r);
}

void renderFinish(RendererState& r, const console::ConsoleState& state, std::string& out) {
    if (r.traits.bracketedPaste) out += bracketedPasteOff;
    out += resetScrollingWindow;  // also homes the cursor
    // Leaving the alternate screen restores the rendition saved on entering it; the reset
    // comes after, so that the copy and the shell start from the default.
    if (r.traits.alternateScreen) out += leaveAlternateScreen;
    out += resetRendition;
    forgetRendition(r);
    if (r.traits.alternateScreen || r.noticeShown || !showsWholeWindow(r)) {
        // Drawn in place, the notice, or a window's part of the screen, stands where the
        // screen would: the copy replaces it.
        appendCopy(r, state, out);
    } else {
        // Drawn in place: the screen stays, the cursor goes to its cell.
        out += "\x1b[";
        appendNumber(out, std::min(state.cursorRow, r.rows));
        out += ';';
        appendNumber(out, std::min(state.cursorColumn, r.columns));
        out += 'H';
        if (state.cursorColumn != 1) out += "\r\n";
    }
    if (state.cursorVisible) out += showCursor;
    r.cursorShown = state.cursorVisible;
    r.cursorKnown = false;
}

}  // namespace platform
