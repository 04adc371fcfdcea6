/*
 * Supplies the real console window behind ConsoleWindow, on which holdWindowForKey runs the wait.
 * The Win32Window lives for one call and borrows the keyboard handle without closing it. Its wait
 * shares controlFlags and the wake event with the control handler, which must be installed
 * beforehand.
 */
#include "platform/win32/win32_window_hold.hpp"

#include <array>
#include <string>

#include "platform/win32/win32_console.hpp"
#include "platform/win32/win32_keys.hpp"
#include "platform/win32/window_hold.hpp"

namespace platform::win32 {
namespace {

class Win32Window final : public ConsoleWindow {
  public:
    Win32Window(HANDLE keyboard, bool keysFromConsole)
        : keyboard_(keyboard), keysFromConsole_(keysFromConsole) {}

    ConsoleAtEnd atEnd() override {
        // Asked for room for more than one, so that a count of 1 means this program alone.
        std::array<DWORD, 4> processes{};
        ConsoleAtEnd console;
        console.keysFromConsole = keysFromConsole_;
        // With more than four processes the call still returns their number, and 0 on failure;
        // neither is taken for 1.
        console.attachedProcesses =
            GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size()));
        console.closing = controlFlags.closed;
        return console;
    }

    void dropTypedAhead() override { FlushConsoleInputBuffer(keyboard_); }

    std::wstring title() override {
        std::array<wchar_t, 1024> text{};
        const DWORD length = GetConsoleTitleW(text.data(), static_cast<DWORD>(text.size()));
        return {text.data(), length < text.size() ? length : 0};
    }

    void setTitle(const std::wstring& title) override { SetConsoleTitleW(title.c_str()); }

    // The break key and a closing window end the wait too, through the control handler.
    void waitForKey() override {
        std::array<INPUT_RECORD, 16> records{};
        bool signalled = false;
        for (;;) {
            // closed stays set for later readers, while the break key is used up by this wait.
            if (controlFlags.closed || controlFlags.breakKey.exchange(false)) return;
            const DWORD count =
                readConsoleEvents(keyboard_, records.data(), static_cast<DWORD>(records.size()));
            for (DWORD i = 0; i < count; ++i) {
                const INPUT_RECORD& record = records[i];
                if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
                    !isModifierOnly(record.Event.KeyEvent.wVirtualKeyCode)) {
                    return;
                }
            }
            // Signalled with no event to read: no reason to spin.
            if (count == 0 && signalled) Sleep(10);
            // A batch without a usable key is followed by another read at once, as more than 16
            // records may be queued. Only an empty queue leads to a wait.
            const WaitResult waited = count > 0 ? WaitResult::Woken : waitFor(keyboard_, -1);
            // Trying again after a failed wait could loop forever, so the hold ends.
            if (waited == WaitResult::Failed) return;
            signalled = waited == WaitResult::Ready;
        }
    }

  private:
    HANDLE keyboard_;
    bool keysFromConsole_;
};

}  // namespace

void holdWindowAfterRun(HANDLE keyboard, bool keysFromConsole) {
    if (keyboard == INVALID_HANDLE_VALUE || keyboard == nullptr) return;
    Win32Window window(keyboard, keysFromConsole);
    holdWindowForKey(window);
}

}  // namespace platform::win32
