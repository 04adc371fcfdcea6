// Paints the console's cells on an ECMA-48 terminal, sending only what differs from what the
// terminal already shows. Pure: it appends bytes to a buffer that the caller writes at once.
//
// The sequences it emits, and nothing else:
//   ESC [ ? 1049 h / l    enter / leave the alternate screen (saving / restoring the cursor)
//   ESC [ ? 25 h / l      show / hide the cursor
//   ESC [ ? 2004 h / l    bracketed paste on / off: pasted text comes between ESC [ 200 ~ and
//                         ESC [ 201 ~, so that the end of a run can drop the rest of a paste
//   ESC [ 1 ; 24 r        scroll only rows 1-24 (ESC [ r gives the whole screen back, and is
//                         the scrolling window of a window shorter than 24 rows)
//   ESC [ r ; c H         cursor position;  ESC [ n A / B / C / D  up / down / right / left
//   ESC [ c G             cursor to column c;  CR, LF, BS  column 1, down one row, left one
//   ESC [ ... m           rendition: 0, 5 / 25 blink on / off, 30-37 and 90-97 foreground,
//                         40-47 background, or 38;5;n / 48;5;n and 38;2;r;g;b / 48;2;r;g;b
//   ESC [ 2 J, ESC [ J    erase the screen / from the cursor to the end of the screen, and
//   ESC [ K               the rest of the row, in the current background
//   BEL                   the bell
//   UTF-8                 the code page 437 glyphs
// The tests hold it to the same list, in tests/terminal_vocabulary.txt.
//
// Only what the terminal does alike everywhere is relied on: after a glyph in the last column
// (a wrap pending) the cursor moves only by CR or position; a move down never meets the
// scrolling window's bottom margin (row 25 is reached by position) and a line feed never
// scrolls by accident; nothing counts on the terminal's default rendition. Each move is the
// shortest of these ways, rewriting cells already shown included; a rendition is sent only
// when it changes, with the parameters that change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.hpp"

namespace platform {

// How the PC's colours are sent.
enum class Colours : std::uint8_t {
    None,        // NO_COLOR: blink only
    Sixteen,     // ESC [ 30-37, 90-97, 40-47 m: the terminal's own sixteen colours
    Palette256,  // ESC [ 38;5;n m, 48;5;n m: the 256-colour palette's entries nearest the PC's
    Direct,      // ESC [ 38;2;r;g;b m, 48;2;r;g;b m: the PC's own colours
};

// The colours for a terminal, from its environment: none with NO_COLOR; sixteen on the Linux
// console, whose own palette is the PC's; direct where COLORTERM declares it (truecolor or
// 24bit), but not inside GNU screen, which drops such colours; the palette where TERM ends in
// -256color; sixteen elsewhere.
Colours coloursFor(std::string_view term, std::string_view colorTerm, bool noColor);

struct TerminalTraits {
    bool alternateScreen = true;  // false where the run is drawn in place (the Linux console)
    Colours colours = Colours::Sixteen;
    // false where the keys do not come as the terminal's bytes (a Windows console), so that
    // the paste markers could not be told from typing
    bool bracketedPaste = true;
};

// The smallest window the console is shown in. From 24 rows on it shows the scrolling window
// whole, and row 25 when the terminal has it; a shorter one shows as many of rows 1-24 as it
// has, those around the console's cursor (a view that moves only when the cursor leaves it).
inline constexpr int minimumColumns = console::screenColumns;
inline constexpr int minimumRows = 16;

struct ShownCell {
    console::ScreenCell cell;
    bool known = false;
};

// What the terminal is believed to show and where its cursor and rendition stand.
struct RendererState {
    TerminalTraits traits;
    int rows = 25;  // the terminal's size
    int columns = 80;
    std::array<std::array<ShownCell, console::screenColumns>, console::screenRows> shown{};
    // Every cell of `shown` is known: the terminal was cleared or painted whole since its
    // cells were last forgotten. Only then are the columns of a row that did not change taken
    // to show the model, and left uncompared.
    bool allShownKnown = false;
    bool cursorKnown = false;
    int cursorRow = 1;
    int cursorColumn = 1;      // 81 when the terminal is wider and the cursor went past column 80
    int viewTop = 1;           // the console row on the terminal's first row
    bool pendingWrap = false;  // a glyph went into the last column; the next would wrap
    bool renditionKnown = false;
    int foreground = console::PcColour::lightGrey;
    int background = console::PcColour::black;
    bool blink = false;
    bool cursorShown = true;
    bool noticeShown = false;  // the window is too small and a notice stands in its place
    bool started = false;      // the terminal has been taken over
};

bool windowLargeEnough(const RendererState& renderer);

// Takes over the terminal: alternate screen, hidden cursor, bracketed paste, the scrolling
// window.
void renderStart(RendererState& renderer, std::string& out);
// Shows the console's state: the first frame takes the terminal over (and shows the notice in a
// window too small), every later one sends what changed. The window size is set before.
void renderFrame(RendererState& renderer, const console::ConsoleState& state, std::string& out);
// Brings the terminal up to date with the console.
void renderChanges(RendererState& renderer, const console::ConsoleState& state, std::string& out);
// Paints everything anew, after a resize or a return from suspension, or, when the window is
// too small, the request for a larger one, broken at its blanks (a shorter one in a window too
// small for it).
void renderRedraw(RendererState& renderer, const console::ConsoleState& state, std::string& out);
// Gives the terminal back as it was found, for a suspension.
void renderSuspend(RendererState& renderer, std::string& out);
// Gives the terminal back at the end of the run and leaves the console's screen in the normal
// screen: first the rows that scrolled off since the last clear, then the screen down to the
// cursor or the last row that holds a character, each row whole, wrapped by the terminal in a
// narrower window. The cursor goes to the console's cursor cell when that is in column 1, and
// to column 1 of the line below the cursor's row otherwise, so that the shell starts on a line
// of its own. Drawn in place, the screen stays where it is, unless the notice stands there.
void renderFinish(RendererState& renderer, const console::ConsoleState& state, std::string& out);

}  // namespace platform
