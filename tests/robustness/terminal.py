"""A strict reader of what miaid writes to a terminal, and a small ECMA-48 screen that follows it.

The reader accepts only the program's own sequences, as tests/terminal_vocabulary.txt lists
them, and well-formed UTF-8 of printable, one-cell glyphs; anything else raises UnsafeOutput
with its offset. The screen keeps the normal and the alternate buffer, the scrolling region,
the cursor, the rendition and the rows that scrolled off the top of the normal screen, so that
the copy a run leaves behind can be read back row by row, each wrapped row whole again.
"""

import os
import sys
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import terminal_vocabulary as vocabulary  # noqa: E402

ESC = 0x1B
CONTROLS = vocabulary.CONTROLS


class UnsafeOutput(Exception):
    def __init__(self, offset, reason, data):
        context = bytes(data[max(0, offset - 24) : offset + 24])
        super().__init__(f"byte {offset}: {reason}; around it: {context!r}")
        self.offset = offset


def _printable(code_point):
    character = chr(code_point)
    if unicodedata.category(character) in ("Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp", "Mn", "Me"):
        return False
    return unicodedata.east_asian_width(character) not in ("W", "F")


def _utf8_length(lead):
    if 0xC2 <= lead <= 0xDF:
        return 2
    if 0xE0 <= lead <= 0xEF:
        return 3
    if 0xF0 <= lead <= 0xF4:
        return 4
    return 0


def tokens(data):
    """Yields (kind, value) for everything in data: ("text", str), ("control", name) or
    ("csi", (private, params, final)). Raises UnsafeOutput on the first byte that is not the
    program's own."""
    i = 0
    n = len(data)
    while i < n:
        b = data[i]
        if 0x20 <= b <= 0x7E:
            j = i
            while j < n and 0x20 <= data[j] <= 0x7E:
                j += 1
            yield "text", data[i:j].decode("ascii")
            i = j
        elif b in CONTROLS:
            yield "control", CONTROLS[b]
            i += 1
        elif b == ESC:
            if i + 1 >= n:
                raise UnsafeOutput(i, "escape at the end of the output", data)
            if data[i + 1] != ord("["):
                raise UnsafeOutput(i, f"escape followed by {data[i + 1]:#04x}", data)
            j = i + 2
            private = ""
            if j < n and data[j] == ord("?"):
                private = "?"
                j += 1
            start = j
            while j < n and (0x30 <= data[j] <= 0x39 or data[j] == ord(";")):
                j += 1
            if j >= n:
                raise UnsafeOutput(i, "control sequence not finished at the end", data)
            final = data[j]
            if not 0x40 <= final <= 0x7E:
                raise UnsafeOutput(j, f"byte {final:#04x} inside a control sequence", data)
            params = data[start:j].decode("ascii")
            if not vocabulary.allows_csi(private, params, chr(final)):
                raise UnsafeOutput(i, f"foreign sequence ESC [{private}{params}{chr(final)}", data)
            yield "csi", (private, params, chr(final))
            i = j + 1
        elif b >= 0x80:
            length = _utf8_length(b)
            if length == 0:
                raise UnsafeOutput(i, f"byte {b:#04x} cannot start a UTF-8 character", data)
            if i + length > n:
                raise UnsafeOutput(i, "UTF-8 character cut short at the end", data)
            try:
                character = bytes(data[i : i + length]).decode("utf-8")
            except UnicodeDecodeError:
                raise UnsafeOutput(i, "malformed UTF-8", data) from None
            if not _printable(ord(character)):
                raise UnsafeOutput(i, f"U+{ord(character):04X} is not a one-cell glyph", data)
            yield "text", character
            i += length
        else:
            raise UnsafeOutput(i, f"control byte {b:#04x}", data)


def check_output(data):
    """Raises UnsafeOutput unless every byte of data is the program's own."""
    for _ in tokens(data):
        pass


DEFAULT_RENDITION = (None, None, False)  # foreground, background, blink


class Row(list):
    """A line of cells; `continued` when a row longer than the line wrapped onto it."""

    continued = False


def continues(line):
    return getattr(line, "continued", False)


class Buffer:
    def __init__(self, rows, columns):
        self.cells = [Row([(" ", DEFAULT_RENDITION)] * columns) for _ in range(rows)]

    def resize(self, rows, columns):
        blank = (" ", DEFAULT_RENDITION)
        self.cells = [
            (row[:columns] + [blank] * max(0, columns - len(row))) for row in self.cells[:rows]
        ]
        while len(self.cells) < rows:
            self.cells.append([blank] * columns)


class Terminal:
    """Follows the program's sequences as xterm does; fed the same bytes that check_output
    accepts."""

    def __init__(self, rows=25, columns=80):
        self.rows = rows
        self.columns = columns
        self.normal = Buffer(rows, columns)
        self.alternate = Buffer(rows, columns)
        self.on_alternate = False
        self.row = 1
        self.column = 1
        self.pending_wrap = False
        self.top = 1
        self.bottom = rows
        self.rendition = DEFAULT_RENDITION
        self.cursor_visible = True
        self.bracketed_paste = False
        self.saved = None
        self.history = []  # rows scrolled off the top of the normal screen, oldest first
        self.copy_origin = None  # absolute line where the normal screen was last taken back
        self.bells = 0
        self.sequences = 0

    @property
    def buffer(self):
        return self.alternate if self.on_alternate else self.normal

    def resize(self, rows, columns):
        self.rows, self.columns = rows, columns
        self.normal.resize(rows, columns)
        self.alternate.resize(rows, columns)
        self.top, self.bottom = 1, rows
        self.row = min(self.row, rows)
        self.column = min(self.column, columns)
        self.pending_wrap = False

    def feed(self, data):
        for kind, value in tokens(data):
            if kind == "text":
                for character in value:
                    self._put(character)
            elif kind == "control":
                self._control(value)
            else:
                self.sequences += 1
                self._csi(*value)

    def _blank(self):
        return (" ", (None, self.rendition[1], False))

    def _put(self, character):
        if self.pending_wrap:
            self.column = 1
            self._line_feed()
            self.pending_wrap = False
            self.buffer.cells[self.row - 1].continued = True
        self.buffer.cells[self.row - 1][self.column - 1] = (character, self.rendition)
        if self.column == self.columns:
            self.pending_wrap = True
        else:
            self.column += 1

    def _line_feed(self):
        if self.row == self.bottom:
            cells = self.buffer.cells
            gone = cells.pop(self.top - 1)
            if not self.on_alternate and self.top == 1:
                self.history.append(gone)
            cells.insert(self.bottom - 1, Row([self._blank()] * self.columns))
        elif self.row < self.rows:
            self.row += 1

    def _control(self, name):
        if name == "BEL":
            self.bells += 1
            return
        self.pending_wrap = False
        if name == "CR":
            self.column = 1
        elif name == "LF":
            self._line_feed()
        elif name == "BS":
            self.column = max(1, self.column - 1)

    def _csi(self, private, params, final):
        numbers = [int(p) for p in params.split(";")] if params else []
        first = numbers[0] if numbers else 1
        if private:
            on = final == "h"
            if params == "25":
                self.cursor_visible = on
            elif params == "2004":
                self.bracketed_paste = on
            elif on and not self.on_alternate:
                self.saved = (self.row, self.column, self.rendition)
                self.on_alternate = True
                self.alternate = Buffer(self.rows, self.columns)
            elif not on and self.on_alternate:
                self.on_alternate = False
                if self.saved:
                    self.row, self.column, self.rendition = self.saved
                    self.row = min(self.row, self.rows)
                    self.column = min(self.column, self.columns)
                self.pending_wrap = False
                self.copy_origin = len(self.history) + self.row - 1
            return
        if final == "m":
            self._rendition(numbers or [0])
            return
        self.pending_wrap = False
        if final == "H":
            row = numbers[0] if numbers else 1
            column = numbers[1] if len(numbers) > 1 else 1
            self.row = max(1, min(row, self.rows))
            self.column = max(1, min(column, self.columns))
        elif final == "A":
            limit = self.top if self.row >= self.top else 1
            self.row = max(limit, self.row - first)
        elif final == "B":
            limit = self.bottom if self.row <= self.bottom else self.rows
            self.row = min(limit, self.row + first)
        elif final == "C":
            self.column = min(self.columns, self.column + first)
        elif final == "D":
            self.column = max(1, self.column - first)
        elif final == "G":
            self.column = max(1, min(first, self.columns))
        elif final == "J" and numbers == [2]:
            self.buffer.cells = [Row([self._blank()] * self.columns) for _ in range(self.rows)]
        elif final == "J":
            cells = self.buffer.cells
            row = cells[self.row - 1]
            for c in range(self.column - 1, self.columns):
                row[c] = self._blank()
            for r in range(self.row, self.rows):
                cells[r] = Row([self._blank()] * self.columns)
        elif final == "K":
            row = self.buffer.cells[self.row - 1]
            for c in range(self.column - 1, self.columns):
                row[c] = self._blank()
        elif final == "r":
            top = numbers[0] if numbers else 1
            bottom = min(numbers[1], self.rows) if len(numbers) > 1 else self.rows
            if bottom > top:
                self.top, self.bottom = top, bottom
                self.row, self.column = 1, 1

    def _rendition(self, numbers):
        rendition = dict(zip(("foreground", "background", "blink"), self.rendition))
        for name, value in vocabulary.renditions(numbers):
            if name == "reset":
                rendition = dict(zip(rendition, DEFAULT_RENDITION))
            else:
                rendition[name] = bool(value) if name == "blink" else value
        self.rendition = (rendition["foreground"], rendition["background"], rendition["blink"])

    # Reading the screen back.

    def text_rows(self, buffer=None):
        buffer = buffer or self.buffer
        return [row_text(row) for row in buffer.cells]

    def glyph_rows(self, buffer=None):
        buffer = buffer or self.buffer
        return [glyph_row(row) for row in buffer.cells]

    def copied_block(self):
        """The rows from where the normal screen was last taken back down to its bottom, and
        the cursor's row and column within them."""
        assert self.copy_origin is not None, "the normal screen was never taken back"
        lines = self.history + self.normal.cells
        block = lines[self.copy_origin :]
        cursor_row = len(self.history) + self.row - 1 - self.copy_origin + 1
        return block, cursor_row, self.column


def row_text(row):
    return "".join(c for c, _ in row).rstrip()


def unwrapped(lines):
    """The lines with each wrapped row joined up again."""
    rows = []
    for line in lines:
        if rows and continues(line):
            rows[-1] = rows[-1] + list(line)
        else:
            rows.append(list(line))
    return rows


def glyph_row(row):
    """A row's characters with the foreground and blink of those that are not blank."""
    return [(c, r[0], r[2]) if c != " " else " " for c, r in row]


def trimmed(lines):
    """The lines without the blank ones at the end."""
    lines = list(lines)
    while lines and not lines[-1]:
        lines.pop()
    return lines
