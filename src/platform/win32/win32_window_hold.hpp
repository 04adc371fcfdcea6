// The console window held after a run until a key is pressed, when the program is alone on its
// console (see platform/win32/window_hold.hpp).
#pragma once

#include <windows.h>

namespace platform::win32 {

// `keyboard` is the console input in the run's mode (keys unechoed, one by one); nothing
// happens without one.
void holdWindowAfterRun(HANDLE keyboard, bool keysFromConsole);

}  // namespace platform::win32
