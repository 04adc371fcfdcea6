// A console for tests: a display that records what it was shown and a keyboard that types the
// bytes it was given, decoded as a pipe's bytes would be.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/screen.hpp"
#include "platform/terminal/key_stream.hpp"
#include "platform/terminal/screen_text.hpp"

namespace testing_console {

// Where the cursor stood and whether it was shown, as one present showed it.
struct ShownCursor {
    int row = 1;
    int column = 1;
    bool visible = false;
    friend bool operator==(const ShownCursor&, const ShownCursor&) = default;
};

struct RecordingDisplay final : console::Display {
    int presents = 0;
    std::vector<console::ScreenChanges> shown;
    std::vector<ShownCursor> cursors;
    void present(const console::ConsoleState& state) override {
        ++presents;
        shown.push_back(state.changes);
        cursors.push_back({state.cursorRow, state.cursorColumn, state.cursorVisible});
        if (onPresent) onPresent(state);
    }
    // Called at every present, for tests that draw the screen as the run goes on.
    std::function<void(const console::ConsoleState&)> onPresent;
};

// Types the bytes in order; once they are used up, a key wait is a break, as at the end of a
// pipe. The break byte 0x1C counts as pressed when the key before it is taken.
struct TypedKeyboard final : console::Keyboard {
    platform::KeyStream stream;
    std::string untyped;  // bytes beyond what the key queue holds, fed as keys are taken
    int discards = 0;

    explicit TypedKeyboard(std::string_view bytes = {}) : untyped(bytes) { feed(); }
    void feed() {
        const std::size_t fed = platform::feedBytes(
            stream,
            std::span(reinterpret_cast<const std::uint8_t*>(untyped.data()), untyped.size()));
        untyped.erase(0, fed);
        if (untyped.empty() && !stream.endOfInput) platform::endInput(stream);
    }
    std::optional<console::PcKey> waitKey() override {
        feed();
        console::PcKey key;
        if (platform::takeKey(stream, key) == platform::Take::Key) return key;
        return std::nullopt;
    }
    bool breakRequested() override { return stream.breakPressed; }
    void discardPendingKeys() override {
        ++discards;
        platform::discardKeys(stream);
    }
};

// A row's characters, trailing blanks removed.
inline std::string rowOf(const console::ScreenRow& cells) {
    std::string text;
    for (const console::ScreenCell& c : cells)
        text += static_cast<char>(c.character);
    return text.erase(text.find_last_not_of(' ') + 1);
}

// A console over those two, with the state of a run that has just started.
struct TestConsole {
    RecordingDisplay display;
    TypedKeyboard keyboard;
    console::Console console{display, keyboard};

    explicit TestConsole(std::string_view typed = {}) : keyboard(typed) {}

    const console::ScreenCell& cell(int row, int column) const {
        return console.screen
            .cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    }
    std::string row(int r) const {
        return rowOf(console.screen.cells[static_cast<std::size_t>(r - 1)]);
    }
    // The whole screen as the end of a run writes it when the output is not a terminal.
    std::string screenText() const {
        std::string text;
        platform::appendScreenText(console.screen, text);
        return text;
    }
};

// Runs an operation that should end the run and tells how it ended; nothing when it returned.
template <typename Operation>
std::optional<console::RunEnd> runEndOf(Operation&& operation) {
    try {
        operation();
    } catch (const console::RunEnded& ended) {
        return ended.how;
    }
    return std::nullopt;
}

// Sets where the cursor stands before the operation under test; nothing is marked changed.
inline void placeCursor(TestConsole& t, int row, int column) {
    t.console.screen.cursorRow = row;
    t.console.screen.cursorColumn = column;
}

// Fills every cell with one character in attribute 7, so that writes and blanks show.
inline void fillScreen(console::ConsoleState& state, char character) {
    for (console::ScreenRow& row : state.cells)
        row.fill({static_cast<std::uint8_t>(character), console::initialAttribute});
}

}  // namespace testing_console
