// A small model of an ECMA-48 terminal (xterm and tmux behaviour) that understands exactly the
// sequences the renderer may send, so that its output can be replayed and compared with the
// console. Everything else, and every move whose result differs between terminals (relative
// moves while a wrap is pending, moves that would be clamped at a margin), is recorded as an
// error: the renderer must never send it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace terminal_model {

// A colour: 0-15 as SGR 30-37 and 90-97 set it (0-7 as 40-47 do for the background), an entry
// of the 256-colour palette as 38;5;n sets it, a direct colour as 38;2;r;g;b does, or the
// terminal's default.
inline constexpr int defaultColour = -1;
// The offset keeps palette entries clear of the sixteen SGR colours and of the default: entry 16
// becomes 272 and entry 255 becomes 511, so one int tells the kinds of colour apart.
inline constexpr int paletteColour(int entry) {
    return 0x100 + entry;
}
// Bit 24 lies above the three colour bytes, so a direct black is 0x1000000 and cannot be taken for
// SGR colour 0 or for a palette entry.
inline constexpr int directColour(int red, int green, int blue) {
    return 0x1000000 + (red << 16 | green << 8 | blue);
}

// A default Cell is a blank in the terminal's own colours. Equality covers all four fields, so two
// blanks with different backgrounds differ.
struct Cell {
    char32_t codePoint = U' ';
    int foreground = defaultColour;
    int background = defaultColour;
    bool blink = false;
    friend bool operator==(const Cell&, const Cell&) = default;
};

using Row = std::vector<Cell>;

struct Rendition {
    int foreground = defaultColour;
    int background = defaultColour;
    bool blink = false;
};

// Rows and columns count from 1. After a glyph in the last column the cursor stays there with
// pendingWrap set, and the wrap itself happens only when the next glyph comes.
struct Cursor {
    int row = 1;
    int column = 1;
    bool pendingWrap = false;
    // Terminals differ on whether erasing the screen ends a pending wrap: until an absolute
    // move, the next glyph or relative move could go either way.
    bool wrapUncertain = false;
    // Being part of the cursor, the rendition is saved and restored with it when the alternate
    // screen is entered and left.
    Rendition rendition;
};

// Replays bytes given to feed(): step() takes one character or sequence at a time and changes the
// screen, cursor or modes. Bad input is added to `errors` and the replay goes on, so a caller must
// look at `errors` as well as at the cells.
struct Terminal {
    int rows = 25;
    int columns = 80;
    bool colourAllowed = true;  // false: any colour parameter is an error
    std::vector<Row> normal;
    std::vector<Row> alternate;
    std::vector<Row> scrollback;  // rows that scrolled off the top of the normal screen
    bool inAlternate = false;
    Cursor cursor;
    // Written on entering the alternate screen and copied back on leaving it.
    Cursor saved;
    // First and last row of the scrolling region, both included and counted from 1. There is one
    // pair for both screens, so a region set in the alternate screen is still in force after
    // leaving it.
    int top = 1;
    int bottom = 25;
    bool cursorVisible = true;
    bool bracketedPaste = false;  // pastes come between ESC [ 200 ~ and ESC [ 201 ~
    int bells = 0;
    std::vector<std::string> errors;
    std::string pending;  // an incomplete sequence or UTF-8 character carried to the next feed

    // Members are initialised in the order of their declaration, so `alternate` can copy `normal`
    // only because it is declared after it.
    Terminal(int rowCount = 25, int columnCount = 80)
        : rows(rowCount),
          columns(columnCount),
          normal(static_cast<std::size_t>(rowCount), Row(static_cast<std::size_t>(columnCount))),
          alternate(normal),
          bottom(rowCount) {}

    std::vector<Row>& screen() { return inAlternate ? alternate : normal; }
    const std::vector<Row>& screen() const { return inAlternate ? alternate : normal; }
    // Takes positions from 1 and does not check them: row must be 1 to rows and column 1 to
    // columns, since a 0 would wrap round to a huge index.
    const Cell& at(int row, int column) const {
        return screen()[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    }
    Cell& at(int row, int column) {
        return screen()[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    }
    // The characters of a row as UTF-8, trailing blanks removed.
    std::string text(int row) const { return rowText(screen()[static_cast<std::size_t>(row - 1)]); }

    static std::string rowText(const Row& row) {
        std::string s;
        for (const Cell& c : row)
            appendUtf8(s, c.codePoint);
        // For a row of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the whole
        // string is erased as wanted.
        return s.erase(s.find_last_not_of(' ') + 1);
    }
    // Writes at most three bytes, which is enough for the characters utf8() lets in. U+2588, for
    // example, becomes E2 96 88.
    static void appendUtf8(std::string& s, char32_t cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Rows are added or dropped at the bottom and columns at the right, with new cells being
    // default blanks; no text is wrapped anew. The scrolling region goes back to the full window,
    // as its old margins may no longer fit.
    void resize(int rowCount, int columnCount) {
        for (auto* buffer : {&normal, &alternate}) {
            buffer->resize(static_cast<std::size_t>(rowCount));
            for (Row& row : *buffer)
                row.resize(static_cast<std::size_t>(columnCount));
        }
        rows = rowCount;
        columns = columnCount;
        top = 1;
        bottom = rows;
        cursor.row = std::min(cursor.row, rows);
        cursor.column = std::min(cursor.column, columns);
        cursor.pendingWrap = false;
    }

    // Bytes may be cut anywhere between calls. After "ESC [ 3" step() returns 0 and the three
    // bytes stay in `pending`; a following "1m" completes the sequence, and all five are then
    // taken at once.
    void feed(std::string_view bytes) {
        pending += bytes;
        std::size_t i = 0;
        while (i < pending.size()) {
            const std::size_t used = step(std::string_view(pending).substr(i));
            if (used == 0) break;  // incomplete: wait for more bytes
            i += used;
        }
        // Done only after the loop, because the views given to step() point into `pending`.
        pending.erase(0, i);
    }

    bool idle() const { return pending.empty(); }

  private:
    // The message gives the cursor as it is at the time of the call, so callers report before they
    // correct the position.
    void fail(std::string what) {
        errors.push_back(std::move(what) + " at row " + std::to_string(cursor.row) + " column " +
                         std::to_string(cursor.column) + " of " + std::to_string(rows) + "x" +
                         std::to_string(columns));
    }

    // Erased and scrolled-in cells take the colours of the present rendition but never its blink.
    Cell blankCell() const {
        return Cell{U' ', cursor.rendition.foreground, cursor.rendition.background, false};
    }

    // Moves only the rows of the region. With region 1-24 of 25 rows, rows 2-24 move up to 1-23,
    // row 24 becomes blank and row 25 stays.
    void scrollUp() {
        std::vector<Row>& s = screen();
        // The row must be kept before the loop overwrites it. The alternate screen has no
        // scrollback, and with a region starting lower the top row does not leave the screen.
        if (!inAlternate && top == 1) scrollback.push_back(s[0]);
        for (int r = top; r < bottom; ++r)
            s[static_cast<std::size_t>(r - 1)] = s[static_cast<std::size_t>(r)];
        s[static_cast<std::size_t>(bottom - 1)] =
            Row(static_cast<std::size_t>(columns), blankCell());
    }

    // On the region's last row the text scrolls and the cursor keeps its row; elsewhere the cursor
    // moves down. With region 1-24 of 25 rows, a line feed on row 25 can do neither and is an
    // error. The column never changes here.
    void lineFeed() {
        if (cursor.row == bottom) {
            scrollUp();
        } else if (cursor.row < rows) {
            ++cursor.row;
        } else {
            fail("line feed on the last row outside the scrolling region");
        }
    }

    // On false the caller leaves out its action. Both flags are cleared with the report, so one
    // pending wrap does not raise the same error at every later sequence.
    bool noWrapPending(std::string_view what) {
        if (!cursor.pendingWrap && !cursor.wrapUncertain) return true;
        fail(std::string(what) + " while a wrap is pending");
        cursor.pendingWrap = false;
        cursor.wrapUncertain = false;
        return false;
    }

    // With 80 columns, the 80th glyph leaves the cursor in column 80 with the wrap pending, and
    // the 81st goes to column 1 of the next row. Filling the last cell of the screen therefore
    // scrolls nothing until another glyph follows.
    void putGlyph(char32_t cp) {
        if (cursor.wrapUncertain) fail("glyph after an erase while a wrap was pending");
        if (cursor.pendingWrap) {
            cursor.pendingWrap = false;
            cursor.column = 1;
            lineFeed();
        }
        at(cursor.row, cursor.column) = Cell{cp, cursor.rendition.foreground,
                                             cursor.rendition.background, cursor.rendition.blink};
        if (cursor.column == columns) {
            cursor.pendingWrap = true;
        } else {
            ++cursor.column;
        }
    }

    // Bytes taken from the start of s, 0 when s holds only the start of something.
    std::size_t step(std::string_view s) {
        // Needs at least one byte, which the loop in feed() ensures.
        const auto b = static_cast<unsigned char>(s[0]);
        if (b == 0x1B) return escapeSequence(s);
        if (b >= 0x80) return utf8(s);
        switch (b) {
            case '\r':
                // Column 1 of the same row is the result whether or not a wrap was pending, so CR
                // settles both flags without an error.
                cursor.column = 1;
                cursor.pendingWrap = false;
                cursor.wrapUncertain = false;
                return 1;
            case '\n':
                // Output processing as a terminal may have it (ONLCR) returns the carriage too.
                if (cursor.column != 1) fail("LF outside column 1, where ONLCR would move it");
                if (noWrapPending("LF")) lineFeed();
                return 1;
            case '\b':
                // A refused byte still counts as taken: returning 0 would make feed() hold it back
                // as incomplete.
                if (!noWrapPending("BS")) return 1;
                if (cursor.column == 1) {
                    fail("BS in column 1");
                } else {
                    --cursor.column;
                }
                return 1;
            case '\a':
                ++bells;
                return 1;
            default:
                break;
        }
        if (b < 0x20 || b == 0x7F) {
            fail("control byte " + std::to_string(b));
            return 1;
        }
        putGlyph(b);
        return 1;
    }

    std::size_t utf8(std::string_view s) {
        const auto b0 = static_cast<unsigned char>(s[0]);
        std::size_t length = 0;
        char32_t cp = 0;
        // C0 and C1 could only start overlong forms, 80 to BF are continuation bytes, and F0
        // upwards leads outside the BMP; all of these go to the error branch.
        if (b0 >= 0xC2 && b0 < 0xE0) {
            length = 2;
            cp = b0 & 0x1Fu;
        } else if (b0 >= 0xE0 && b0 < 0xF0) {
            length = 3;
            cp = b0 & 0x0Fu;
        } else {
            fail("byte " + std::to_string(b0) + " that starts no UTF-8 character of the BMP");
            return 1;
        }
        if (s.size() < length) return 0;
        for (std::size_t i = 1; i < length; ++i) {
            const auto b = static_cast<unsigned char>(s[i]);
            if ((b & 0xC0) != 0x80) {
                fail("broken UTF-8 character");
                // Takes only the bytes before the offending one, which is then read afresh. In E2
                // 1B the E2 is dropped and the 1B can still start an escape sequence.
                return i;
            }
            // For E2 96 88 the value goes from 2 to 0x96 and then to 0x2588.
            cp = cp << 6 | (b & 0x3Fu);
        }
        // Two-byte characters need no overlong test, since a first byte of C2 or more already
        // gives at least 0x80.
        if ((length == 3 && cp < 0x800) || (cp >= 0xD800 && cp < 0xE000)) {
            fail("overlong or surrogate UTF-8 character");
        }
        putGlyph(cp);
        return length;
    }

    std::size_t escapeSequence(std::string_view s) {
        if (s.size() < 2) return 0;
        if (s[1] != '[') {
            fail("escape sequence other than CSI");
            return 2;
        }
        std::size_t i = 2;
        // Passes over parameter and intermediate bytes; the first byte outside 0x20-0x3F must be
        // the final one.
        while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 &&
               static_cast<unsigned char>(s[i]) <= 0x3F) {
            ++i;
        }
        if (i == s.size()) return 0;
        const auto final = static_cast<unsigned char>(s[i]);
        if (final < 0x40 || final > 0x7E) {
            fail("CSI cut by byte " + std::to_string(final));
            // The byte that cut the sequence is left for the next step, so an ESC here starts a
            // new sequence.
            return i;
        }
        // Leaves out "ESC [" and the final byte: "ESC [ 1;24r" arrives as "1;24" and 'r'.
        csi(s.substr(2, i - 2), static_cast<char>(final));
        return i + 1;
    }

    // The parameters of a CSI sequence; false when they are not plain decimal numbers (an
    // empty one included).
    static bool parameters(std::string_view text, std::vector<int>& out) {
        out.clear();
        if (text.empty()) return true;
        // -1 means that no digit has been seen since the last semicolon. That is how "1;;2" and
        // "5;" are refused, while "1;24" gives 1 and 24.
        int value = -1;
        for (const char c : text) {
            if (c == ';') {
                if (value < 0) return false;
                out.push_back(value);
                value = -1;
            } else if (c >= '0' && c <= '9') {
                value = (value < 0 ? 0 : value * 10) + (c - '0');
                // Checked after each digit, so a long run of digits cannot overflow the int.
                if (value > 9999) return false;
            } else {
                return false;
            }
        }
        out.push_back(value);
        return value >= 0;
    }

    static int parameterOr(const std::vector<int>& p, std::size_t i, int fallback) {
        return i < p.size() ? p[i] : fallback;
    }

    // Positions and counts start from 1.
    static bool countsFromOne(const std::vector<int>& p, std::size_t most) {
        // An empty list passes too; the callers then use 1 for what is absent.
        return p.size() <= most && std::all_of(p.begin(), p.end(), [](int n) { return n >= 1; });
    }

    // In the switch, `return` means the sequence was dealt with, and `break` leads to the
    // "unknown" error at the end.
    void csi(std::string_view text, char final) {
        const std::string name = "CSI " + std::string(text) + " " + final;
        // Split off first, because parameters() would refuse the question mark.
        if (!text.empty() && text[0] == '?') {
            privateMode(text.substr(1), final, name);
            return;
        }
        std::vector<int> p;
        if (!parameters(text, p)) {
            fail("unknown " + name);
            return;
        }
        switch (final) {
            case 'H':
                if (!countsFromOne(p, 2)) break;
                moveAbsolute(parameterOr(p, 0, 1), parameterOr(p, 1, 1), name);
                return;
            case 'G':
                if (!countsFromOne(p, 1)) break;
                // Going through moveAbsolute(), this also ends a pending wrap, unlike the relative
                // moves.
                moveAbsolute(cursor.row, parameterOr(p, 0, 1), name);
                return;
            case 'A':
            case 'B':
            case 'C':
            case 'D':
                if (!countsFromOne(p, 1)) break;
                moveRelative(final, parameterOr(p, 0, 1), name);
                return;
            case 'J':
                if (p.empty()) {
                    // From the cursor to the end of the screen.
                    if (!noWrapPending(name)) return;
                    // The cursor's own cell is erased too, and the cursor stays where it is.
                    for (int c = cursor.column; c <= columns; ++c)
                        at(cursor.row, c) = blankCell();
                    for (int r = cursor.row + 1; r <= rows; ++r)
                        screen()[static_cast<std::size_t>(r - 1)].assign(
                            static_cast<std::size_t>(columns), blankCell());
                    return;
                }
                // Only the bare form and 2 are accepted; even an explicit 0 is an error.
                if (p.size() != 1 || p[0] != 2) break;
                // Must come before pendingWrap is cleared, or the doubt about the wrap would be
                // lost.
                cursor.wrapUncertain = cursor.wrapUncertain || cursor.pendingWrap;
                cursor.pendingWrap = false;
                for (Row& row : screen())
                    row.assign(static_cast<std::size_t>(columns), blankCell());
                return;
            case 'K':
                if (!p.empty()) break;
                if (!noWrapPending(name)) return;
                for (int c = cursor.column; c <= columns; ++c)
                    at(cursor.row, c) = blankCell();
                return;
            case 'm':
                rendition(p, name);
                return;
            case 'r':
                // Two forms are known: no parameters, for the whole window, and 1;24, which needs
                // a window of at least 24 rows.
                if (!(p.empty() || (p.size() == 2 && p[0] == 1 && p[1] == 24 && rows >= 24))) break;
                top = 1;
                bottom = p.empty() ? rows : 24;
                // Setting the region also sends the cursor home, an absolute move that leaves no
                // wrap in doubt.
                cursor.row = 1;
                cursor.column = 1;
                cursor.pendingWrap = false;
                cursor.wrapUncertain = false;
                return;
            default:
                break;
        }
        fail("unknown " + name);
    }

    // The text is compared as a whole, so several modes in one sequence, such as "25;2004", are an
    // error.
    void privateMode(std::string_view text, char final, const std::string& name) {
        if (final != 'h' && final != 'l') {
            fail("unknown " + name);
            return;
        }
        const bool set = final == 'h';
        if (text == "25") {
            cursorVisible = set;
        } else if (text == "2004") {
            bracketedPaste = set;
        } else if (text == "1049") {
            if (set == inAlternate) fail("alternate screen switched twice: " + name);
            if (set) {
                // The position is saved but not changed: drawing in the alternate screen starts
                // where the cursor stood. The normal screen's rows are left as they are.
                saved = cursor;
                inAlternate = true;
                // Cleared to default blanks, whatever the present rendition.
                for (Row& row : alternate)
                    row.assign(static_cast<std::size_t>(columns), Cell{});
            } else {
                inAlternate = false;
                // Brings back the rendition as well as the position, so a reset sent in the
                // alternate screen does not count for the normal one.
                cursor = saved;
            }
        } else {
            fail("unknown " + name);
        }
    }

    // Rows count from the top of the screen, not of the scrolling region. A target too far out is
    // reported and then clamped, to keep at() within its range.
    void moveAbsolute(int row, int column, const std::string& name) {
        if (row > rows || column > columns) fail(name + " beyond the screen");
        cursor.row = std::min(row, rows);
        cursor.column = std::min(column, columns);
        cursor.pendingWrap = false;
        cursor.wrapUncertain = false;
    }

    void moveRelative(char final, int n, const std::string& name) {
        if (!noWrapPending(name)) return;
        int row = cursor.row;
        int column = cursor.column;
        // Vertical moves stop at a margin of the scrolling region when they start inside it.
        const int highest = row >= top ? top : 1;
        // With region 1-24 of 25 rows, a cursor on row 20 may go down to row 24 at most, so 5 down
        // is an error and ends on row 24. From row 25, below the region, the limit is row 25.
        const int lowest = row <= bottom ? bottom : rows;
        switch (final) {
            case 'A':
                row -= n;
                break;
            case 'B':
                row += n;
                break;
            case 'C':
                column += n;
                break;
            // This is 'D', as csi() passes only the four letters A to D.
            default:
                column -= n;
                break;
        }
        if (row < highest || row > lowest || column < 1 || column > columns) {
            fail(name + " would be stopped at a margin");
        }
        cursor.row = std::clamp(row, highest, lowest);
        cursor.column = std::clamp(column, 1, columns);
    }

    // A rendition that changes nothing is an error too, unless it starts from a reset: that is
    // how a renderer that does not know the present rendition sets one.
    void rendition(std::vector<int> p, const std::string& name) {
        // A bare "ESC [ m" means 0, a reset; the list is taken by value so that it can be filled
        // in here.
        if (p.empty()) p.push_back(0);
        // Only a leading 0 excuses repeats. With the foreground already 1, "31" is an error but
        // "0;31" is not.
        const bool reset = p[0] == 0;
        // The step is left to setRendition(), as 38 and 48 take three or five numbers and the
        // others one.
        for (std::size_t i = 0; i < p.size();) {
            const Rendition before = cursor.rendition;
            const int v = p[i];
            i = setRendition(p, i, name);
            const Rendition& after = cursor.rendition;
            if (!reset && after.foreground == before.foreground &&
                after.background == before.background && after.blink == before.blink) {
                fail("rendition " + std::to_string(v) + " repeated in " + name);
            }
        }
    }

    // 38 or 48 at p[i], then 5;n with n 16-255 or 2;r;g;b with each 0-255: the colour and the
    // index after it; the default colour when the parameters are none of these.
    static int extendedColour(const std::vector<int>& p, std::size_t& i) {
        // Counts from the 38 or 48 itself, hence 3 for the palette form and 5 for the direct one.
        const std::size_t left = p.size() - i;
        if (left >= 3 && p[i + 1] == 5 && p[i + 2] >= 16 && p[i + 2] <= 255) {
            // Read before `i` moves on. For "38;5;208" the result is 0x100 + 208 = 464.
            const int entry = p[i + 2];
            i += 3;
            return paletteColour(entry);
        }
        if (left >= 5 && p[i + 1] == 2 &&
            std::all_of(p.begin() + static_cast<std::ptrdiff_t>(i + 2),
                        p.begin() + static_cast<std::ptrdiff_t>(i + 5),
                        [](int v) { return v <= 255; })) {
            const int colour = directColour(p[i + 2], p[i + 3], p[i + 4]);
            i += 5;
            return colour;
        }
        // The length of an unknown form cannot be told, so the rest of the list is skipped. The
        // default colour can serve as the sign of failure because neither colour function gives -1
        // for accepted values.
        i = p.size();
        return defaultColour;
    }

    // Applies the rendition number at p[i] (with its colour, for 38 and 48); the index after it.
    std::size_t setRendition(const std::vector<int>& p, std::size_t i, const std::string& name) {
        const int v = p[i];
        if (v == 38 || v == 48) {
            // Moves `i` past the colour's numbers even when the colour is then refused, so the
            // loop in rendition() always advances.
            const int colour = extendedColour(p, i);
            if (colour == defaultColour) {
                fail("unknown extended colour in " + name);
            } else if (!colourAllowed) {
                fail("colour in " + name);
            } else if (v == 38) {
                cursor.rendition.foreground = colour;
            } else {
                cursor.rendition.background = colour;
            }
            return i;
        }
        if (v == 0) {
            cursor.rendition = Rendition{};
        } else if (v == 5 || v == 25) {
            // 5 turns blinking on and 25 turns it off.
            cursor.rendition.blink = v == 5;
        } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97) || (v >= 40 && v <= 47)) {
            if (!colourAllowed) fail("colour in " + name);
            if (v >= 40 && v <= 47) {
                cursor.rendition.background = v - 40;
            } else {
                // 34 gives colour 4 and 94 gives 94 - 90 + 8 = 12. Backgrounds have no such bright
                // range here: 100-107 are unknown.
                cursor.rendition.foreground = v >= 90 ? v - 90 + 8 : v - 30;
            }
        } else {
            // Other numbers end here, among them 39 and 49 for the default colours; a renderer
            // gets those back with 0.
            fail("unknown rendition " + std::to_string(v) + " in " + name);
        }
        return i + 1;
    }
};

}  // namespace terminal_model
