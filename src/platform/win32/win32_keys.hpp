// What a key pressed on the Windows console is to the PC keyboard: the console reports virtual-key
// codes and characters, which map onto the PC's keys without any sequence to decode.
#pragma once

#include <windows.h>

#include <cstdint>

#include "console/console.hpp"

namespace platform::win32 {

enum class KeyMeaning : std::uint8_t {
    Nothing,  // a key release, a modifier alone, a character the PC keyboard cannot type
    Key,
    Break,  // Ctrl+\, as on POSIX terminals, or Ctrl+Break reported as a key
};

struct MappedKey {
    KeyMeaning meaning = KeyMeaning::Nothing;
    console::PcKey key{};
};

//   Backspace           character 8
//   Enter               character 13
//   Esc                 character 27
//   Left arrow          extended code 75
//   other navigation    one ignored key (the editor ignores it)
//   and function keys
//   Alt with a key      one ignored key, as the PC gives Alt combinations extended codes only
//   characters 1-126    the character (Ctrl+C is character 3, an ordinary key)
//   character 28        the break key (Ctrl+\)
//   Alt and a code      the character 32-126 it gives, as Alt is let go
//   other characters    nothing: the PC character set is not typed from the Windows keyboard
// The repeat count of a held key is left to the caller.
MappedKey mapKeyEvent(const KEY_EVENT_RECORD& event);

// Shift, Ctrl, Alt, the Windows keys, the lock keys and Pause: keys that are no key on their own.
bool isModifierOnly(WORD virtualKey);

}  // namespace platform::win32
