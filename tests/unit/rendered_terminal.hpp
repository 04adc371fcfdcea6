// The renderer drawing a console into the terminal model as a run goes on, and the comparison
// of what the model shows with the console's own cells and cursor.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "platform/cp437.hpp"
#include "platform/terminal_renderer.hpp"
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

// PC colour number to SGR colour number: 30 + T[c], 90 + T[c - 8], 40 + T[b].
inline int sgrColour(int pc) {
    static constexpr int table[8] = {0, 4, 2, 6, 1, 5, 3, 7};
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
inline Cell wantedCell(const Cell& shown, console::ScreenCell cell, bool colour) {
    Cell want{glyphOf(cell.character), terminal_model::defaultColour, terminal_model::defaultColour,
              console::blinks(cell.attribute)};
    if (colour) {
        want.foreground = sgrColour(console::foregroundOf(cell.attribute));
        want.background = sgrColour(console::backgroundOf(cell.attribute));
    }
    if (want.codePoint == U' ') {
        want.foreground = shown.foreground;
        want.blink = shown.blink;
    }
    return want;
}

inline std::string cellDifference(const Cell& shown, console::ScreenCell cell, bool colour) {
    const Cell want = wantedCell(shown, cell, colour);
    if (shown == want) return {};
    return "shows " + describe(shown) + ", console has " + describe(want);
}

// The first difference between the terminal's screen and the console, empty when none.
// Cells are compared only when the console's screen has been painted whole once: until its
// first clear, the console takes the screen as it finds it.
inline std::string screenDifference(const Terminal& t, const console::ConsoleState& state,
                                    bool colour, bool compareCells = true) {
    if (!t.errors.empty()) return "terminal error: " + t.errors.front();
    if (!t.idle()) return "an incomplete sequence was left at the end of a write";
    if (!t.inAlternate && t.top != 1) return "scrolling region outside the alternate screen";
    for (int row = 1; compareCells && row <= std::min(t.rows, console::screenRows); ++row) {
        for (int column = 1; column <= console::screenColumns; ++column) {
            const Cell& shown = t.at(row, column);
            const console::ScreenCell cell =
                state
                    .cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
            if (shown != wantedCell(shown, cell, colour)) {
                return "cell " + std::to_string(row) + "," + std::to_string(column) + " " +
                       cellDifference(shown, cell, colour);
            }
        }
    }
    if (state.cursorVisible) {
        if (state.cursorRow > t.rows) return {};
        if (!t.cursorVisible) return "cursor hidden, console shows it";
        if (t.cursor.pendingWrap || t.cursor.row != state.cursorRow ||
            t.cursor.column != state.cursorColumn) {
            return "cursor at " + std::to_string(t.cursor.row) + "," +
                   std::to_string(t.cursor.column) + (t.cursor.pendingWrap ? " (wrap)" : "") +
                   ", console at " + std::to_string(state.cursorRow) + "," +
                   std::to_string(state.cursorColumn);
        }
    } else if (t.cursorVisible) {
        return "cursor shown, console hides it";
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

// A terminal drawn live: every present goes through renderChanges into the model, the first
// one preceded by renderStart, as the platform does it.
struct LiveTerminal {
    platform::RendererState renderer;
    Terminal terminal;
    std::vector<Frame> frames;
    std::vector<std::string> differences;  // after each present, when any
    bool started = false;
    bool painted = false;  // the console's screen was cleared or redrawn whole

    explicit LiveTerminal(int rows = 25, int columns = 80, platform::TerminalTraits traits = {})
        : terminal(rows, columns) {
        renderer.traits = traits;
        renderer.rows = rows;
        renderer.columns = columns;
        terminal.colourAllowed = traits.colour;
        // Whatever rendition the shell left on: the renderer must never count on the default.
        terminal.cursor.rendition = terminal_model::Rendition{3, 5, true};
    }

    void send(std::string bytes, bool cleared = false) {
        terminal.feed(bytes);
        frames.push_back(Frame{std::move(bytes), cleared});
    }

    void check(const console::ConsoleState& state) {
        if (renderer.noticeShown && terminal.errors.empty()) return;
        std::string d = screenDifference(terminal, state, renderer.traits.colour, painted);
        if (d.empty()) return;
        d = "after write " + std::to_string(frames.size()) + ": " + d + "\n  last writes:";
        for (std::size_t i = frames.size() > 4 ? frames.size() - 4 : 0; i < frames.size(); ++i)
            d += "\n  " + printable(frames[i].bytes);
        differences.push_back(d);
    }

    void present(const console::ConsoleState& state) {
        std::string out;
        if (!started) {
            started = true;
            platform::renderStart(renderer, out);
            if (!platform::windowLargeEnough(renderer))
                platform::renderRedraw(renderer, state, out);
        }
        platform::renderChanges(renderer, state, out);
        painted = painted || state.changes.cleared;
        send(std::move(out), state.changes.cleared);
        frames.back().cursorVisible = state.cursorVisible;
        frames.back().cursorRow = state.cursorRow;
        frames.back().cursorColumn = state.cursorColumn;
        check(state);
    }

    void resize(const console::ConsoleState& state, int rows, int columns) {
        terminal.resize(rows, columns);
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
