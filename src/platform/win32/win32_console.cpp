/*
 * Wraps the Win32 calls for console modes, events, waiting, reading and writing, turning their
 * return codes into small results. The control handler runs on its own thread: it sets a flag in
 * controlFlags, then signals wakeEvent, which ends a waitFor in progress. A copy of the state to
 * put back is kept in fatalRestore for the crash and abort hooks. installControlHandler has to run
 * before the first waitFor, because wakeEvent is part of each wait.
 */
#include "platform/win32/win32_console.hpp"

#include <csignal>
#include <string>

namespace platform::win32 {

ControlFlags controlFlags;

namespace {

HANDLE wakeEvent = nullptr;  // auto-reset: a wake that comes before the wait is kept for it
FatalRestore fatalRestore;

BOOL WINAPI onControl(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // The flag is set before the event, so a thread woken by it finds the flag already
            // there. Returning TRUE keeps the default handler from ending the process.
            controlFlags.breakKey = true;
            SetEvent(wakeEvent);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            controlFlags.closed = true;
            SetEvent(wakeEvent);
            // The system ends the process as soon as this returns: wait here while the
            // program's own flow gives the console back and exits.
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

// The bytes go first, while the console still interprets sequences; the old output mode may not.
// Handles left at their default are skipped.
void restoreConsole() {
    const FatalRestore& r = fatalRestore;
    if (r.output != INVALID_HANDLE_VALUE && !r.bytes.empty()) writeConsole(r.output, r.bytes);
    if (r.input != INVALID_HANDLE_VALUE) SetConsoleMode(r.input, r.inputMode);
    if (r.modedOutput != INVALID_HANDLE_VALUE) {
        SetConsoleMode(r.modedOutput, r.outputMode);
        if (r.cursorKnown) SetConsoleCursorInfo(r.modedOutput, &r.cursor);
    }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
    restoreConsole();
    return EXCEPTION_CONTINUE_SEARCH;  // the system reports the crash as it would have
}

// When this returns, abort() still ends the process.
void onAbort(int) {
    restoreConsole();
}

}  // namespace

void installControlHandler() {
    // Created before the handler is registered, so that the handler has an event to signal from
    // its first call.
    wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(onControl, TRUE);
}

void prepareFatalRestore(const FatalRestore& restore) {
    fatalRestore = restore;
    SetUnhandledExceptionFilter(onCrash);
    std::signal(SIGABRT, onAbort);
}

bool consoleMode(HANDLE handle, DWORD& mode) {
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

bool setConsoleMode(HANDLE handle, DWORD mode) {
    return SetConsoleMode(handle, mode) != 0;
}

DWORD runInputMode() {
    // Leaving out ENABLE_EXTENDED_FLAGS keeps the console's own quick-edit and insert settings.
    return ENABLE_WINDOW_INPUT;
}

// Bits are only added to the original mode; the caller keeps that value to put back later.
DWORD runOutputMode(DWORD original) {
    return original | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
           ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
}

HANDLE openConsoleInput() {
    return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

HANDLE openConsoleOutput() {
    // Read access is asked for as well, since querying the mode and the window size needs it.
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

WaitResult waitFor(HANDLE handle, std::int64_t timeoutMs) {
    // wakeEvent comes first because the lowest signalled index is reported: with both signalled
    // the result is Woken, and the handle is reported by a later wait.
    const HANDLE handles[2] = {wakeEvent, handle};
    const DWORD count = handle != nullptr ? 2 : 1;
    const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    switch (WaitForMultipleObjects(count, handles, FALSE, timeout)) {
        case WAIT_OBJECT_0:
            return WaitResult::Woken;
        case WAIT_OBJECT_0 + 1:
            return WaitResult::Ready;
        case WAIT_TIMEOUT:
            return WaitResult::Timeout;
        default:
            return WaitResult::Failed;
    }
}

DWORD readConsoleEvents(HANDLE input, INPUT_RECORD* records, DWORD size) {
    DWORD waiting = 0;
    // ReadConsoleInputW blocks on an empty queue, so the count is asked first. A failure gives 0,
    // just as an empty queue does.
    if (!GetNumberOfConsoleInputEvents(input, &waiting) || waiting == 0) return 0;
    DWORD read = 0;
    // With 100 events waiting and room for 64, 64 are taken and 36 stay for the next call.
    if (!ReadConsoleInputW(input, records, waiting < size ? waiting : size, &read)) return 0;
    return read;
}

ReadResult readAvailable(HANDLE input, std::uint8_t* buffer, std::size_t size, std::size_t& count) {
    count = 0;
    DWORD wanted = static_cast<DWORD>(size);
    if (GetFileType(input) == FILE_TYPE_PIPE) {
        DWORD available = 0;
        if (PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) {
            if (available == 0) return ReadResult::Timeout;
            // Only bytes already in the pipe are asked for: with 5 available and room for 4096,
            // wanted becomes 5.
            if (available < wanted) wanted = available;
        } else if (GetLastError() == ERROR_BROKEN_PIPE) {
            return ReadResult::End;
        }
        // A pipe that cannot be looked into (wine's view of a POSIX pipe) is simply read.
    }
    DWORD read = 0;
    if (!ReadFile(input, buffer, wanted, &read, nullptr)) {
        return GetLastError() == ERROR_BROKEN_PIPE ? ReadResult::End : ReadResult::Failed;
    }
    // The end of a file shows as a successful read of no bytes, not as an error.
    if (read == 0) return ReadResult::End;
    count = read;
    return ReadResult::Bytes;
}

bool writeConsole(HANDLE output, std::string_view utf8) {
    if (utf8.empty()) return true;
    // The first call only measures. The length is passed explicitly, so the text needs no
    // terminator and none is counted.
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (units <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
    // Older consoles refuse very long writes.
    constexpr DWORD chunk = 8192;
    std::size_t done = 0;
    while (done < wide.size()) {
        // 20000 units go out as 8192, 8192 and 3616.
        const DWORD length =
            static_cast<DWORD>(wide.size() - done < chunk ? wide.size() - done : chunk);
        DWORD written = 0;
        // A write that succeeds but takes nothing counts as a failure; otherwise the loop would
        // never end.
        if (!WriteConsoleW(output, wide.data() + done, length, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

bool writeFile(HANDLE output, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written == 0) {
            return false;
        }
        // After a short write the loop goes on with the first byte not yet taken.
        bytes.remove_prefix(written);
    }
    return true;
}

std::int64_t monotonicMs() {
    return static_cast<std::int64_t>(GetTickCount64());
}

bool windowSize(HANDLE output, int& rows, int& columns) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output, &info)) return false;
    // The window's edges are inclusive: Top 0 and Bottom 29 make 30 rows.
    const int windowRows = info.srWindow.Bottom - info.srWindow.Top + 1;
    const int windowColumns = info.srWindow.Right - info.srWindow.Left + 1;
    if (windowRows <= 0 || windowColumns <= 0) return false;
    rows = windowRows;
    columns = windowColumns;
    return true;
}

}  // namespace platform::win32
