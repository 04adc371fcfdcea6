// The session's I/O on Windows: standard handles, the console's keyboard events and modes, the
// control handler.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/platform.hpp"
#include "platform/session_io.hpp"
#include "platform/win32/win32_console.hpp"
#include "platform/win32/win32_keys.hpp"
#include "platform/win32/win32_window_hold.hpp"

namespace platform {
namespace io {

struct SystemTerminal {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    bool keysFromConsole = false;
    bool outputIsConsole = false;
    // The console the screen is drawn on: standard output, or the console itself when only the
    // keys come from it.
    HANDLE screen = INVALID_HANDLE_VALUE;
    bool ownScreenHandle = false;
    DWORD savedOutputMode = 0;
    bool outputModeChanged = false;
    CONSOLE_CURSOR_INFO savedCursor{};
    bool cursorSaved = false;
    // The console keyboard whose mode is changed and whose events are read: standard input, or
    // the console itself when only the screen is a console (for the break key alone).
    HANDLE keyboard = INVALID_HANDLE_VALUE;
    bool ownKeyboardHandle = false;
    DWORD savedInputMode = 0;
    bool inputModeChanged = false;
    int rows = 0;  // the window's size as last seen, to notice a change no event reports
    int columns = 0;
    std::string restore;  // what a crash writes
};

}  // namespace io

namespace {

using io::Events;
using io::ReadResult;
using io::SystemTerminal;
using win32::controlFlags;

// How often a pipe that has nothing yet is looked at again: a pipe cannot be waited for.
constexpr std::int64_t pipePollMs = 10;

bool isValid(HANDLE handle) {
    return handle != INVALID_HANDLE_VALUE && handle != nullptr;
}

void takeKeyboard(SystemTerminal& terminal, HANDLE handle, bool own) {
    DWORD mode = 0;
    if (!win32::consoleMode(handle, mode)) {
        if (own) CloseHandle(handle);
        return;
    }
    terminal.keyboard = handle;
    terminal.ownKeyboardHandle = own;
    terminal.savedInputMode = mode;
    terminal.inputModeChanged = win32::setConsoleMode(handle, win32::runInputMode());
}

void takeKeyEvent(const SystemTerminal& terminal, const KEY_EVENT_RECORD& event, Events& events) {
    const win32::MappedKey mapped = win32::mapKeyEvent(event);
    if (mapped.meaning == win32::KeyMeaning::Break) {
        // Noticed at once, apart from the keys: none typed ahead is taken after it.
        events.breakKey = true;
        return;
    }
    if (mapped.meaning != win32::KeyMeaning::Key || !terminal.keysFromConsole) return;
    const int repeats = event.wRepeatCount > 0 ? event.wRepeatCount : 1;
    for (int i = 0; i < repeats; ++i)
        events.keys.push_back(mapped.key);
}

// Takes every event the console keyboard holds now.
void drainConsole(const SystemTerminal& terminal, Events& events) {
    if (!isValid(terminal.keyboard)) return;
    std::array<INPUT_RECORD, 64> records{};
    for (;;) {
        const DWORD count = win32::readConsoleEvents(terminal.keyboard, records.data(),
                                                     static_cast<DWORD>(records.size()));
        if (count == 0) return;
        for (DWORD i = 0; i < count; ++i) {
            const INPUT_RECORD& record = records[i];
            if (record.EventType == KEY_EVENT) {
                takeKeyEvent(terminal, record.Event.KeyEvent, events);
            } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                events.resize = true;
            }
        }
    }
}

}  // namespace

SystemIo::SystemIo() : state(std::make_unique<io::SystemTerminal>()), terminal(*state) {}
SystemIo::~SystemIo() = default;

SystemIo::Handles SystemIo::openHandles() {
    // Nothing goes through the C streams; should anything, CR LF passes unchanged.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);

    terminal.input = GetStdHandle(STD_INPUT_HANDLE);
    terminal.output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    terminal.keysFromConsole = win32::consoleMode(terminal.input, mode);
    terminal.outputIsConsole = win32::consoleMode(terminal.output, mode);
    if (terminal.outputIsConsole) {
        terminal.screen = terminal.output;
    } else if (terminal.keysFromConsole) {
        const HANDLE console = win32::openConsoleOutput();
        if (win32::consoleMode(console, mode)) {
            terminal.screen = console;
            terminal.ownScreenHandle = true;
        } else if (isValid(console)) {
            CloseHandle(console);
        }
    }

    Handles handles;
    handles.keysFromTerminal = terminal.keysFromConsole;
    handles.outputIsTerminal = terminal.outputIsConsole;
    handles.screenTerminal = isValid(terminal.screen);
    handles.outputOpen = isValid(terminal.output);
    return handles;
}

bool SystemIo::takeTerminal(const Handles& handles, std::string_view restoreBytes) {
    win32::installControlHandler();
    if (terminal.keysFromConsole) {
        takeKeyboard(terminal, terminal.input, false);
    } else if (handles.screenTerminal) {
        takeKeyboard(terminal, win32::openConsoleInput(), true);  // for the break key, and no echo
    }
    if (handles.screenTerminal) {
        win32::consoleMode(terminal.screen, terminal.savedOutputMode);
        terminal.outputModeChanged =
            win32::setConsoleMode(terminal.screen, win32::runOutputMode(terminal.savedOutputMode));
        terminal.cursorSaved = GetConsoleCursorInfo(terminal.screen, &terminal.savedCursor) != 0;
    }

    // A console without virtual-terminal sequences is never sent any.
    if (!terminal.outputModeChanged) restoreBytes = {};
    terminal.restore = restoreBytes;
    win32::FatalRestore fatal;
    fatal.output = terminal.restore.empty() ? INVALID_HANDLE_VALUE : terminal.screen;
    fatal.bytes = terminal.restore;
    fatal.input = terminal.inputModeChanged ? terminal.keyboard : INVALID_HANDLE_VALUE;
    fatal.inputMode = terminal.savedInputMode;
    fatal.modedOutput = terminal.outputModeChanged ? terminal.screen : INVALID_HANDLE_VALUE;
    fatal.outputMode = terminal.savedOutputMode;
    fatal.cursorKnown = terminal.cursorSaved;
    fatal.cursor = terminal.savedCursor;
    win32::prepareFatalRestore(fatal);
    // A console is no other program's: its modes are found as the shell left them.
    return false;
}

// A console that refused virtual-terminal sequences is printed on as on a teletype.
bool SystemIo::screenTakesSequences() {
    return terminal.outputModeChanged || !isValid(terminal.screen);
}

// A console's modes are never taken over: they are the program's until it gives them back.
SystemIo::Holder SystemIo::holder() {
    return Holder::Program;
}
void SystemIo::noteHolder() {}
// A console has no pager on the program's output that the program would wait for.
void SystemIo::noteJobPartners() {}
bool SystemIo::jobPartnersEnded() {
    return false;
}

void SystemIo::giveTerminalBack() {
    // Alone on its console, the program would take the window and the report with it.
    win32::holdWindowAfterRun(terminal.keyboard, terminal.keysFromConsole);
    if (isValid(terminal.keyboard)) {
        // Keys left unread are dropped, so that nothing typed for the program reaches the shell.
        FlushConsoleInputBuffer(terminal.keyboard);
        if (terminal.inputModeChanged)
            win32::setConsoleMode(terminal.keyboard, terminal.savedInputMode);
        if (terminal.ownKeyboardHandle) CloseHandle(terminal.keyboard);
        terminal.keyboard = INVALID_HANDLE_VALUE;
    }
    if (terminal.outputModeChanged)
        win32::setConsoleMode(terminal.screen, terminal.savedOutputMode);
    if (terminal.cursorSaved) SetConsoleCursorInfo(terminal.screen, &terminal.savedCursor);
    if (terminal.ownScreenHandle) CloseHandle(terminal.screen);
    terminal.screen = INVALID_HANDLE_VALUE;
}

void SystemIo::collectEvents(Events& events) {
    if (controlFlags.closed) {
        events.hangUp = true;
        return;
    }
    if (controlFlags.breakKey.exchange(false)) events.breakKey = true;
    drainConsole(terminal, events);
    // Not every console reports a change of its window (only of its buffer): look at it too.
    int rows = terminal.rows;
    int columns = terminal.columns;
    if (isValid(terminal.screen) && win32::windowSize(terminal.screen, rows, columns) &&
        (rows != terminal.rows || columns != terminal.columns)) {
        events.resize = true;
    }
}

// A Windows console is never stopped from outside.
bool SystemIo::inForeground() {
    return true;
}
void SystemIo::suspend() {}
void SystemIo::retakeTerminal(bool /*modes*/) {}

void SystemIo::waitForEvents(std::int64_t timeoutMs) {
    win32::waitFor(nullptr, timeoutMs);
}

SystemIo::ReadResult SystemIo::readKeys(std::uint8_t* buffer, std::size_t size, std::size_t& count,
                                        std::int64_t timeoutMs) {
    count = 0;
    if (terminal.keysFromConsole) {
        // Its keys arrive as events, taken when the events are looked at.
        return win32::waitFor(terminal.keyboard, timeoutMs) == win32::WaitResult::Timeout
                   ? ReadResult::Timeout
                   : ReadResult::Interrupted;
    }
    const ReadResult read = win32::readAvailable(terminal.input, buffer, size, count);
    if (read != ReadResult::Timeout) return read;
    // Less than the poll interval when the control handler or the console has something.
    if (timeoutMs != 0)
        win32::waitFor(isValid(terminal.keyboard) ? terminal.keyboard : nullptr, pipePollMs);
    return ReadResult::Interrupted;
}

void SystemIo::dropTypedAhead() {
    if (isValid(terminal.keyboard)) FlushConsoleInputBuffer(terminal.keyboard);
}

// A console's keys are events; no other program reads them.
std::size_t SystemIo::keysUnread() {
    return 0;
}

// A console always takes its bytes.
SystemIo::WriteResult SystemIo::writeScreen(std::string_view bytes, std::size_t& written,
                                            std::int64_t /*timeoutMs*/, bool /*watchKeys*/) {
    written = 0;
    if (!isValid(terminal.screen) || !win32::writeConsole(terminal.screen, bytes))
        return WriteResult::Failed;
    written = bytes.size();
    return WriteResult::All;
}

namespace {

// The system's reason for a failed write, as the C library names it.
int writeErrno(DWORD error) {
    switch (error) {
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_INVALID_HANDLE:
        case ERROR_ACCESS_DENIED:
            return EBADF;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

}  // namespace

// Written whole, however long the reader takes: a Windows pipe cannot be waited on for room.
SystemIo::WriteResult SystemIo::writeOutput(std::string_view bytes, std::size_t& written,
                                            std::int64_t /*timeoutMs*/, int& error) {
    written = 0;
    SetLastError(ERROR_SUCCESS);
    if (terminal.outputIsConsole ? win32::writeConsole(terminal.output, bytes)
                                 : win32::writeFile(terminal.output, bytes)) {
        written = bytes.size();
        return WriteResult::All;
    }
    error = writeErrno(GetLastError());
    return WriteResult::Failed;
}

void SystemIo::closeOutput() {
    if (isValid(terminal.output) && !terminal.outputIsConsole) CloseHandle(terminal.output);
    terminal.output = INVALID_HANDLE_VALUE;
}

void SystemIo::writeError(std::string_view bytes) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (!isValid(error)) return;
    DWORD mode = 0;
    if (GetConsoleMode(error, &mode) != 0) {
        win32::writeConsole(error, bytes);
    } else {
        win32::writeFile(error, bytes);
    }
}

bool SystemIo::screenSize(int& rows, int& columns) {
    if (!isValid(terminal.screen) || !win32::windowSize(terminal.screen, rows, columns))
        return false;
    terminal.rows = rows;
    terminal.columns = columns;
    return true;
}

std::int64_t SystemIo::monotonicMs() {
    return win32::monotonicMs();
}

}  // namespace platform
