#!/usr/bin/python3
"""Screenshots of the real program for the README, as SVG.

    screenshots.py BINARY OUTPUT_DIR

Runs BINARY in tmux at 80x25 (the end-to-end tests' terminal, tests/e2e/tmux_terminal.py),
types the standard session of tests/e2e/screens.py, and at three moments, each once the
screen is exactly the one expected, reads the pane with `capture-pane -e` and draws its cells:

  warning.svg    the warning screen waiting for Enter
  questions.svg  the questionnaire part-way, waiting for the fifth finding
  report.svg     the report with HIGH, left on the terminal after the run

Each cell is drawn at a fixed place in a 9 by 16 pixel grid, in the PC's 16 colours: the
terminal's colour indices are turned back into the PC colours the renderer sent
(src/platform/terminal/terminal_renderer.cpp), and those are drawn in the PC's own shades. The
characters are those the terminal shows, that is the renderer's code page 437 glyphs
(src/platform/terminal/cp437.cpp). Blinking text is drawn as in its visible phase; the cursor, where
shown, as the PC's underline. The output depends only on the cells: no time stamps, one
fixed list of fonts.
"""

import os
import sys
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import screens  # noqa: E402  (the end-to-end tests' screens and keys)
from tmux_terminal import TmuxTerminal  # noqa: E402

CELL_WIDTH, CELL_HEIGHT = 9, 16
BASELINE = 12  # pixels from the top of a cell
FONT = "'DejaVu Sans Mono', 'Liberation Mono', Consolas, Menlo, monospace"
FONT_SIZE = 15

# The PC's colours 0-15 as its colour display shows them.
PC_SHADES = [
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
]
# The renderer sends PC colour n as ECMA-48 colour ANSI_OF_PC[n] (plus 8 for the bright half);
# this is the way back.
ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]
PC_OF_ANSI = {ansi: pc for pc, ansi in enumerate(ANSI_OF_PC)}
# The terminal's own colours, for text written without a colour: the PC's light grey on black.
DEFAULT_FOREGROUND, DEFAULT_BACKGROUND = 7, 0


def pc_colour(index, default):
    if index is None:
        return default
    if isinstance(index, int) and 0 <= index < 16:
        return PC_OF_ANSI[index % 8] + (8 if index >= 8 else 0)
    raise ValueError("colour %r is none the renderer sends" % (index,))


def cell_style(cell):
    if cell.other:
        raise ValueError("rendition %s is none the renderer sends" % sorted(cell.other))
    foreground = pc_colour(cell.fg, DEFAULT_FOREGROUND) if cell.observed else DEFAULT_FOREGROUND
    background = pc_colour(cell.bg, DEFAULT_BACKGROUND) if cell.observed else DEFAULT_BACKGROUND
    return foreground, background


def runs(row, key):
    """Maximal runs of cells of a row with the same key(cell): (first column, cells)."""
    start = 0
    for column in range(1, len(row) + 1):
        if column == len(row) or key(row[column]) != key(row[start]):
            yield start, row[start:column]
            start = column


def texts_of(row):
    """The texts of a row: (first column, text, foreground) for each run of characters of one
    foreground colour, with the blanks between them; blanks at either end are left out."""
    found = []
    for column, cell in enumerate(row):
        if cell.char.strip() == "":
            continue
        foreground = cell_style(cell)[0]
        if found and found[-1][2] == foreground:
            start, text, _ = found[-1]
            found[-1] = (start, text + " " * (column - start - len(text)) + cell.char, foreground)
        else:
            found.append((column, cell.char, foreground))
    return found


def svg(screen, title):
    """The screen as an SVG picture."""
    width, height = screen.width * CELL_WIDTH, screen.height * CELL_HEIGHT
    backgrounds, texts = [], []
    for r, row in enumerate(screen.rows):
        y = r * CELL_HEIGHT
        for start, cells in runs(row, lambda c: cell_style(c)[1]):
            background = cell_style(cells[0])[1]
            if background != DEFAULT_BACKGROUND:
                backgrounds.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' % (
                    start * CELL_WIDTH, y, len(cells) * CELL_WIDTH, CELL_HEIGHT,
                    PC_SHADES[background]))
        for start, text, foreground in texts_of(row):
            # Every character in its own cell, whatever the font's advance.
            xs = " ".join(str((start + i) * CELL_WIDTH) for i in range(len(text)))
            texts.append('<text x="%s" y="%d" fill="%s">%s</text>' % (
                xs, y + BASELINE, PC_SHADES[foreground], escape(text)))
    cursor = []
    if screen.cursor_visible:
        r, c = screen.cursor
        cursor.append('<rect x="%d" y="%d" width="%d" height="2" fill="%s"/>' % (
            (c - 1) * CELL_WIDTH, r * CELL_HEIGHT - 3, CELL_WIDTH, PC_SHADES[DEFAULT_FOREGROUND]))
    return "\n".join(
        ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
         'viewBox="0 0 %d %d" role="img">' % (width, height, width, height),
         "<title>%s</title>" % escape(title),
         '<rect width="%d" height="%d" fill="%s"/>' % (width, height, PC_SHADES[0])]
        + backgrounds
        + ['<g font-family="%s" font-size="%d" xml:space="preserve">' % (FONT, FONT_SIZE)]
        + texts + ["</g>"] + cursor + ["</svg>"]) + "\n"


QUESTIONS_ANSWERED = 4


def capture():
    """The three screens of the standard session: {file name: (title, screen)}."""
    shots = {}
    with TmuxTerminal() as terminal:
        shots["warning.svg"] = ("miaid: the warning screen",
                                terminal.wait_for(screens.waiting_warning()))
        keys = screens.DETAIL_KEYS + b"".join(
            answer.encode() + screens.ENTER for _, answer in
            screens.FINDINGS[:QUESTIONS_ANSWERED])
        terminal.send(keys)
        part_way = screens.question_screen(QUESTIONS_ANSWERED)
        part_way.alternate_on = True
        shots["questions.svg"] = ("miaid: the questions part-way", terminal.wait_for(part_way))
        terminal.send(b"".join(answer.encode() + screens.ENTER for _, answer in
                               screens.FINDINGS[QUESTIONS_ANSWERED:]))
        if terminal.wait_for_exit() != 0:
            raise RuntimeError("the program did not end with exit status 0")
        final = screens.report_screen()
        final.alternate_on = False
        final.expect_cursor(25, 1, True)
        shots["report.svg"] = ("miaid: a report with HIGH", terminal.wait_for(final))
    return shots


def write_all(binary, directory):
    """Writes the screenshots into directory; returns their file names."""
    os.environ["MIAID_BINARY"] = os.path.abspath(binary)
    os.makedirs(directory, exist_ok=True)
    shots = capture()
    for name, (title, screen) in shots.items():
        with open(os.path.join(directory, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(svg(screen, title))
    return sorted(shots)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: screenshots.py BINARY OUTPUT_DIR")
    for name in write_all(sys.argv[1], sys.argv[2]):
        print(os.path.join(sys.argv[2], name))


if __name__ == "__main__":
    main()
