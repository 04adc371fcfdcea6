#include "platform/win32/win32_keys.hpp"

#include "platform/terminal/key_stream.hpp"

namespace platform::win32 {
namespace {

using console::ignoredKey;

constexpr MappedKey nothing{};

constexpr MappedKey character(std::uint8_t code) {
    return {KeyMeaning::Key, console::PcKey{code, 0}};
}

// The keys that give the PC an extended code and no character.
bool isNavigationOrFunction(WORD virtualKey) {
    return (virtualKey >= VK_PRIOR && virtualKey <= VK_DOWN) || virtualKey == VK_INSERT ||
           virtualKey == VK_DELETE || virtualKey == VK_CLEAR || virtualKey == VK_APPS ||
           (virtualKey >= VK_F1 && virtualKey <= VK_F24);
}

// Right Alt on many layouts (AltGr) is reported as Ctrl and Alt together, and types characters.
bool altAlone(DWORD controlState) {
    const bool alt = (controlState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    const bool ctrl = (controlState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    return alt && !ctrl;
}

}  // namespace

bool isModifierOnly(WORD virtualKey) {
    switch (virtualKey) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_LSHIFT:
        case VK_RSHIFT:
        case VK_LCONTROL:
        case VK_RCONTROL:
        case VK_LMENU:
        case VK_RMENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
        case VK_PAUSE:
            return true;
        default:
            return false;
    }
}

MappedKey mapKeyEvent(const KEY_EVENT_RECORD& event) {
    const WORD virtualKey = event.wVirtualKeyCode;
    const auto unit = static_cast<std::uint32_t>(event.uChar.UnicodeChar);
    // A character typed as Alt and its code on the numeric keypad arrives as Alt is let go.
    if (!event.bKeyDown) {
        return virtualKey == VK_MENU && unit >= ' ' && unit <= 126
                   ? character(static_cast<std::uint8_t>(unit))
                   : nothing;
    }
    switch (virtualKey) {
        case VK_CANCEL:  // Ctrl+Break, where the console hands it over as a key
            return (event.dwControlKeyState &
                    (SHIFT_PRESSED | LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0
                       ? nothing
                       : MappedKey{KeyMeaning::Break, {}};
        case VK_BACK:
            return {KeyMeaning::Key, console::backspaceKey};
        case VK_RETURN:
            return {KeyMeaning::Key, console::enterKey};
        case VK_ESCAPE:
            return {KeyMeaning::Key, console::escapeKey};
        case VK_LEFT:
            return {KeyMeaning::Key, console::leftArrowKey};
        default:
            break;
    }
    if (isModifierOnly(virtualKey)) return nothing;
    if (isNavigationOrFunction(virtualKey)) return {KeyMeaning::Key, ignoredKey};

    if (unit == breakByte) return {KeyMeaning::Break, {}};
    if (unit == 0 || unit > 126) return nothing;  // dead keys, characters beyond ASCII
    if (altAlone(event.dwControlKeyState)) return {KeyMeaning::Key, ignoredKey};
    return character(static_cast<std::uint8_t>(unit));
}

}  // namespace platform::win32
