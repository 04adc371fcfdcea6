// The console's state records and its two ports.
//
// The console is a pure model of an 80x25 PC colour text screen with a line editor: it never
// makes a system call. What it shows is handed to a Display after every operation that changed
// something, and keys come from a Keyboard. The platform layer implements both ports.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace console {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;
// Rows 1-24 scroll; row 25 lies outside the window.
inline constexpr int windowRows = 24;

// The PC text colours, as setForeground takes them: 0-15, and each plus `blinking` for the same
// colour blinking. Colours 0-7 are also the backgrounds.
struct PcColour {
    static constexpr std::int16_t black = 0;
    static constexpr std::int16_t blue = 1;
    static constexpr std::int16_t green = 2;
    static constexpr std::int16_t cyan = 3;
    static constexpr std::int16_t red = 4;
    static constexpr std::int16_t magenta = 5;
    static constexpr std::int16_t brown = 6;
    static constexpr std::int16_t lightGrey = 7;
    static constexpr std::int16_t darkGrey = 8;
    static constexpr std::int16_t lightBlue = 9;
    static constexpr std::int16_t lightGreen = 10;
    static constexpr std::int16_t lightCyan = 11;
    static constexpr std::int16_t lightRed = 12;
    static constexpr std::int16_t lightMagenta = 13;
    static constexpr std::int16_t yellow = 14;
    static constexpr std::int16_t white = 15;
    static constexpr std::int16_t blinking = 16;
    static constexpr std::int16_t blinkingRed = blinking + red;
    static constexpr std::int16_t highest = blinking + white;
};

// Attribute byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
inline constexpr std::uint8_t foregroundBits = 0x0F;
inline constexpr std::uint8_t backgroundBits = 0x70;
inline constexpr std::uint8_t blinkBit = 0x80;
inline constexpr int backgroundShift = 4;

inline constexpr int foregroundOf(std::uint8_t attribute) {
    return attribute & foregroundBits;
}
inline constexpr int backgroundOf(std::uint8_t attribute) {
    return (attribute & backgroundBits) >> backgroundShift;
}
inline constexpr bool blinks(std::uint8_t attribute) {
    return (attribute & blinkBit) != 0;
}
inline constexpr std::uint8_t attributeOf(int foreground, int background, bool blink) {
    return static_cast<std::uint8_t>((blink ? blinkBit : 0) |
                                     ((background << backgroundShift) & backgroundBits) |
                                     (foreground & foregroundBits));
}

inline constexpr std::uint8_t blankCharacter = ' ';
inline constexpr std::uint8_t initialAttribute =
    attributeOf(PcColour::lightGrey, PcColour::black, false);

struct ScreenCell {
    std::uint8_t character = blankCharacter;
    std::uint8_t attribute = initialAttribute;
    friend bool operator==(ScreenCell, ScreenCell) = default;
};

using ScreenRow = std::array<ScreenCell, screenColumns>;

// Rows that scrolled off the top of the window since the screen was last cleared, oldest first.
// Kept so that a finished run can be copied out whole; a run of this program scrolls off far
// fewer rows than this, and beyond it the oldest rows are dropped.
struct ScrollHistory {
    static constexpr int capacity = 64;
    std::array<ScreenRow, capacity> rows{};
    int first = 0;  // index of the oldest row
    int count = 0;
};

// The columns of a row that changed: first to last, 1-80; none while first is beyond last.
struct ChangedColumns {
    std::uint8_t first = screenColumns + 1;
    std::uint8_t last = 0;
};

// What changed since the display was last shown the screen. Rows are in the screen's present
// coordinates: a scroll shifts the marks of the rows it moves.
struct ScreenChanges {
    std::uint32_t dirtyRows = 0;  // bit r-1 for row r
    // The columns that changed in each marked row, so that a display need look at no others.
    std::array<ChangedColumns, screenRows> dirtyColumns{};
    bool cleared = false;  // the whole screen was cleared (before the scrolls below)
    std::uint8_t clearAttribute = initialAttribute;  // the attribute of its blanks
    int scrolls = 0;  // window scrolls since then, each filling row 24 with blanks
    int bells = 0;
    bool cursorChanged = false;  // the shown cursor moved, or the cursor was shown or hidden
};

struct ConsoleState {
    std::array<ScreenRow, screenRows> cells{};
    int cursorRow = 1;     // 1-25
    int cursorColumn = 1;  // 1-80
    std::uint8_t attribute = initialAttribute;
    bool cursorVisible = false;
    ScrollHistory scrolledOff;
    ScreenChanges changes;
};

// The line editor's buffer: characters 32-126 only, at most 255 of them.
struct InputLine {
    static constexpr int capacity = 255;
    std::array<char, capacity> characters{};
    int length = 0;
    int readPosition = 0;
};

// Run-time error number of the first arithmetic fault since the last checkpoint, 0 for none.
struct PendingFault {
    int number = 0;
};

// A key as the PC keyboard delivers it: a character code, or 0 and an extended key code.
struct PcKey {
    std::uint8_t character = 0;
    std::uint8_t extendedCode = 0;
    friend bool operator==(PcKey, PcKey) = default;
};

inline constexpr std::uint8_t leftArrowCode = 75;

// The keys the line editor acts on, and the key it ignores by design: every key the platform
// cannot name in PC terms (other arrows, function keys, Alt combinations) arrives as this one.
inline constexpr PcKey enterKey{13, 0};
inline constexpr PcKey escapeKey{27, 0};
inline constexpr PcKey backspaceKey{8, 0};
inline constexpr PcKey leftArrowKey{0, leftArrowCode};
inline constexpr PcKey ignoredKey{0, 0};

// Presents the screen: every cell, the cursor cell and whether the cursor is shown. Called after
// every console operation that changed something, with `changes` describing what.
class Display {
  public:
    virtual void present(const ConsoleState& state) = 0;

  protected:
    ~Display() = default;
};

// Yields keys in the order typed. The break key never arrives as a key: it is a request that
// the keyboard raises the moment it is pressed and holds until the run ends. Both calls report
// that one request: a key wait ends with nothing exactly when breakRequested would say so.
class Keyboard {
  public:
    // Blocks until a key is available; nothing when a break is requested (or no key will come).
    virtual std::optional<PcKey> waitKey() = 0;
    // Whether a break has been requested; asking does not wait.
    virtual bool breakRequested() = 0;
    // Drops every key typed ahead, as the break does before the run ends.
    virtual void discardPendingKeys() = 0;

  protected:
    ~Keyboard() = default;
};

// Everything one run of the console owns. Made by a constructor rather than as an aggregate:
// GCC clears an aggregate's 14 KB whole before it fills the cells with blanks.
struct Console {
    Console(Display& shownOn, Keyboard& keysFrom) : display(shownOn), keyboard(keysFrom) {}

    Display& display;
    Keyboard& keyboard;
    ConsoleState screen{};
    InputLine inputLine{};
    PendingFault pendingFault{};
};

using Text = std::string;

}  // namespace console
