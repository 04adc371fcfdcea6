// The Windows console's key events as PC keys.
#include "platform/win32/win32_keys.hpp"

#include <gtest/gtest.h>

namespace {

using platform::win32::KeyMeaning;
using platform::win32::mapKeyEvent;
using platform::win32::MappedKey;

// Builds a single key press; a test that needs a release clears bKeyDown afterwards. Fields not
// set here, such as the scan code, stay zero.
KEY_EVENT_RECORD keyDown(WORD virtualKey, wchar_t character, DWORD controlState = 0) {
    KEY_EVENT_RECORD event{};
    event.bKeyDown = TRUE;
    event.wRepeatCount = 1;
    event.wVirtualKeyCode = virtualKey;
    event.uChar.UnicodeChar = character;
    event.dwControlKeyState = controlState;
    return event;
}

// A PC key carries either a character or an extended code. Comparing the whole key also checks
// that the other half is 0.
void expectCharacter(const MappedKey& mapped, std::uint8_t character) {
    EXPECT_EQ(mapped.meaning, KeyMeaning::Key);
    EXPECT_EQ(mapped.key, (console::PcKey{character, 0}));
}

// With code 0 this expects a key whose two halves are both 0: the press still counts as a key but
// stands for nothing, which differs from KeyMeaning::Nothing.
void expectExtended(const MappedKey& mapped, std::uint8_t code) {
    EXPECT_EQ(mapped.meaning, KeyMeaning::Key);
    EXPECT_EQ(mapped.key, (console::PcKey{0, code}));
}

TEST(Win32Keys, EditingKeysAreThePcKeys) {
    expectCharacter(mapKeyEvent(keyDown(VK_BACK, L'\b')), 8);
    expectCharacter(mapKeyEvent(keyDown(VK_RETURN, L'\r')), 13);
    expectCharacter(mapKeyEvent(keyDown(VK_ESCAPE, L'\x1b')), 27);
    // Left is the one arrow with a code of its own, 75; the next test expects 0 for the other
    // three.
    expectExtended(mapKeyEvent(keyDown(VK_LEFT, 0, ENHANCED_KEY)), 75);
    // Ctrl+Backspace and Ctrl+Enter are still Backspace and Enter.
    expectCharacter(mapKeyEvent(keyDown(VK_BACK, L'\x7f', LEFT_CTRL_PRESSED)), 8);
    expectCharacter(mapKeyEvent(keyDown(VK_RETURN, L'\n', LEFT_CTRL_PRESSED)), 13);
}

TEST(Win32Keys, OtherNavigationAndFunctionKeysAreIgnoredKeys) {
    for (const int key : {VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END, VK_PRIOR, VK_NEXT, VK_INSERT,
                          VK_DELETE, VK_F1, VK_F12}) {
        // Names the virtual key in a failure message, since the loop runs the same check for all
        // of them.
        SCOPED_TRACE(key);
        expectExtended(mapKeyEvent(keyDown(static_cast<WORD>(key), 0)), 0);
    }
    // The numeric keypad's Delete reports a character on some layouts; it is still a key with
    // no character on the PC.
    expectExtended(mapKeyEvent(keyDown(VK_DELETE, L'.')), 0);
}

TEST(Win32Keys, PrintableCharactersComeFromTheCharacter) {
    expectCharacter(mapKeyEvent(keyDown('A', L'a')), 'a');
    expectCharacter(mapKeyEvent(keyDown('A', L'A', SHIFT_PRESSED)), 'A');
    expectCharacter(mapKeyEvent(keyDown(VK_SPACE, L' ')), ' ');
    expectCharacter(mapKeyEvent(keyDown(VK_OEM_3, L'~', SHIFT_PRESSED)), '~');
    // AltGr is Ctrl and Alt together and types characters on many layouts.
    expectCharacter(mapKeyEvent(keyDown('Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED)), '@');
}

TEST(Win32Keys, CtrlCIsAnOrdinaryKey) {
    // The control character 3 arrives as a key like any other, so Ctrl+C must not be mistaken for
    // the break key.
    expectCharacter(mapKeyEvent(keyDown('C', L'\x03', LEFT_CTRL_PRESSED)), 3);
}

TEST(Win32Keys, CtrlBackslashIsTheBreakKey) {
    // The break key is reached in two ways: here the event carries the character 0x1C, while
    // Ctrl+Break below carries no character and can be told only by its virtual key.
    EXPECT_EQ(mapKeyEvent(keyDown(VK_OEM_5, L'\x1c', LEFT_CTRL_PRESSED)).meaning,
              KeyMeaning::Break);
    EXPECT_EQ(mapKeyEvent(keyDown(VK_CANCEL, 0, LEFT_CTRL_PRESSED)).meaning, KeyMeaning::Break);
    // Ctrl+Break with Shift or Alt also held is no break request.
    EXPECT_EQ(mapKeyEvent(keyDown(VK_CANCEL, 0, LEFT_CTRL_PRESSED | SHIFT_PRESSED)).meaning,
              KeyMeaning::Nothing);
}

TEST(Win32Keys, ReleasesModifiersAndForeignCharactersAreNothing) {
    // The same press of A gives a character in an earlier test, so the cleared bKeyDown alone
    // makes the difference.
    KEY_EVENT_RECORD release = keyDown('A', L'a');
    release.bKeyDown = FALSE;
    EXPECT_EQ(mapKeyEvent(release).meaning, KeyMeaning::Nothing);
    for (const int key : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_CAPITAL, VK_LWIN}) {
        SCOPED_TRACE(key);
        // A modifier pressed by itself is no key at all, unlike the arrows and function keys,
        // which come through as a key with code 0.
        EXPECT_EQ(mapKeyEvent(keyDown(static_cast<WORD>(key), 0)).meaning, KeyMeaning::Nothing);
    }
    // A character outside ASCII is dropped altogether, not turned into a key with code 0.
    EXPECT_EQ(mapKeyEvent(keyDown(VK_OEM_7, L'\u00e9')).meaning, KeyMeaning::Nothing);
    EXPECT_EQ(mapKeyEvent(keyDown(VK_OEM_1, 0)).meaning, KeyMeaning::Nothing);  // a dead key
}

TEST(Win32Keys, AltCombinationsAreIgnoredKeys) {
    // The event does carry an x, yet Alt without Ctrl suppresses it; with both held, as for AltGr,
    // the character is typed.
    expectExtended(mapKeyEvent(keyDown('X', L'x', LEFT_ALT_PRESSED)), 0);
}

TEST(Win32Keys, AltAndANumericCodeTypeTheCharacterAsAltIsLetGo) {
    // The one release that counts: when Alt goes up after a code typed on the numeric keypad, the
    // character comes with that event. Ignoring all releases before looking at VK_MENU would lose
    // it.
    KEY_EVENT_RECORD altUp = keyDown(VK_MENU, L'A');
    altUp.bKeyDown = FALSE;
    expectCharacter(mapKeyEvent(altUp), 'A');
    altUp.uChar.UnicodeChar = 0;  // Alt let go without a code
    EXPECT_EQ(mapKeyEvent(altUp).meaning, KeyMeaning::Nothing);
}

}  // namespace
