// The console on Windows: a console window drawn live, or pipes whose screen is written out at
// the end, exactly as on POSIX.
//
// Standard input a console: keys as console events. Standard input a pipe or file: its bytes are
// keys typed ahead. Standard output a console (and TERM not dumb): the screen is drawn with
// virtual-terminal sequences as the run goes on and copied into the normal screen at its end.
// Otherwise the final screen is written to standard output as text.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "platform/key_stream.hpp"
#include "platform/platform.hpp"
#include "platform/screen_text.hpp"
#include "platform/terminal_renderer.hpp"
#include "platform/win32_console.hpp"
#include "platform/win32_keys.hpp"

namespace platform {
namespace {

using win32::controlFlags;

// How often a pipe that has nothing yet is looked at again: a pipe cannot be waited for.
constexpr std::int64_t pipePollMs = 10;

struct Win32Session {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    bool keysFromConsole = false;
    bool outputIsConsole = false;
    bool drawLive = false;
    // The console keyboard whose mode is changed and whose events are read: standard input, or
    // the console itself when only the output is a console (for the break key alone).
    HANDLE keyboard = INVALID_HANDLE_VALUE;
    bool ownKeyboardHandle = false;
    DWORD savedInputMode = 0;
    bool inputModeChanged = false;
    DWORD savedOutputMode = 0;
    bool outputModeChanged = false;
    CONSOLE_CURSOR_INFO savedCursor{};
    bool cursorSaved = false;
    bool hungUp = false;
    bool resized = false;
    bool breakTyped = false;  // Ctrl+\ on the console keyboard
    RendererState renderer;
    std::string out;
    std::string restore;  // what a crash writes
    KeyStream keys;       // from a pipe or file
    std::deque<console::PcKey> consoleKeys;
    const console::ConsoleState* state = nullptr;  // the console's screen, once it was shown
};

Win32Session session;

bool envSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

std::string_view term() {
    const char* value = std::getenv("TERM");
    return value != nullptr ? std::string_view(value) : std::string_view();
}

bool isValid(HANDLE handle) {
    return handle != INVALID_HANDLE_VALUE && handle != nullptr;
}

bool writeOutput(std::string_view bytes) {
    return session.outputIsConsole ? win32::writeConsole(session.output, bytes)
                                   : win32::writeFile(session.output, bytes);
}

void send() {
    if (session.out.empty()) return;
    if (!session.hungUp && !writeOutput(session.out)) session.hungUp = true;
    session.out.clear();
}

bool readWindowSize() {
    int rows = 25;
    int columns = 80;
    if (!win32::windowSize(session.output, rows, columns)) {
        rows = 25;
        columns = 80;
    }
    const bool changed = rows != session.renderer.rows || columns != session.renderer.columns;
    session.renderer.rows = rows;
    session.renderer.columns = columns;
    return changed;
}

void redraw() {
    if (!session.drawLive || session.state == nullptr) return;
    readWindowSize();
    renderRedraw(session.renderer, *session.state, session.out);
    send();
}

void takeKeyEvent(const KEY_EVENT_RECORD& event) {
    const win32::MappedKey mapped = win32::mapKeyEvent(event);
    if (mapped.meaning == win32::KeyMeaning::Break) {
        // Noticed at once, apart from the keys typed ahead, which it discards.
        session.breakTyped = true;
        session.consoleKeys.clear();
        return;
    }
    if (mapped.meaning != win32::KeyMeaning::Key || !session.keysFromConsole) return;
    if (session.breakTyped) return;  // no key after the break is taken
    const int repeats = event.wRepeatCount > 0 ? event.wRepeatCount : 1;
    for (int i = 0; i < repeats; ++i)
        session.consoleKeys.push_back(mapped.key);
}

// Takes every event the console keyboard holds now.
void drainConsole() {
    if (!isValid(session.keyboard)) return;
    std::array<INPUT_RECORD, 64> records{};
    for (;;) {
        const DWORD count = win32::readConsoleEvents(session.keyboard, records.data(),
                                                     static_cast<DWORD>(records.size()));
        if (count == 0) return;
        for (DWORD i = 0; i < count; ++i) {
            const INPUT_RECORD& record = records[i];
            if (record.EventType == KEY_EVENT) {
                takeKeyEvent(record.Event.KeyEvent);
            } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                session.resized = true;
            }
        }
    }
}

// Acts on what happened since the last look; true when the screen was painted anew.
bool serviceEvents() {
    if (controlFlags.closed) session.hungUp = true;
    if (session.hungUp) return false;
    drainConsole();
    if (!session.drawLive || !session.renderer.started) return false;
    // Not every console reports a change of its window (only of its buffer): look at it too.
    if (readWindowSize()) session.resized = true;
    if (!session.resized) return false;
    session.resized = false;
    redraw();
    return true;
}

bool breakNow() {
    return controlFlags.breakKey || session.breakTyped || session.hungUp;
}

class Win32Display final : public console::Display {
  public:
    void present(const console::ConsoleState& state) override {
        session.state = &state;
        if (!session.drawLive) return;
        const bool repainted = serviceEvents();
        // A repaint has shown the present state already.
        if (session.hungUp || repainted) return;
        if (!session.renderer.started) readWindowSize();
        renderFrame(session.renderer, state, session.out);
        send();
    }
};

class Win32Keyboard final : public console::Keyboard {
  public:
    std::optional<console::PcKey> waitKey() override {
        for (;;) {
            serviceEvents();
            if (breakNow()) return std::nullopt;
            if (session.keysFromConsole) {
                if (!session.consoleKeys.empty()) {
                    const console::PcKey key = session.consoleKeys.front();
                    session.consoleKeys.pop_front();
                    return key;
                }
                win32::waitFor(session.keyboard, -1);
                continue;
            }
            // Bytes already in a pipe are keys typed ahead: a break byte right behind the key
            // about to be taken counts as pressed now.
            if (wantsLookahead(session.keys)) fill(false);
            console::PcKey key;
            switch (takeKey(session.keys, key)) {
                case Take::Key:
                    return key;
                case Take::Break:
                    return std::nullopt;
                case Take::NeedBytes:
                    break;
            }
            fill(true);
        }
    }

    bool breakRequested() override {
        serviceEvents();
        return breakNow() || session.keys.breakPressed;
    }

    void discardPendingKeys() override {
        discardKeys(session.keys);
        session.consoleKeys.clear();
        if (isValid(session.keyboard)) FlushConsoleInputBuffer(session.keyboard);
        session.breakTyped = false;
        controlFlags.breakKey = false;
    }

  private:
    // Reads what the pipe or file holds; when it holds nothing yet and `wait`, waits a little
    // (less when the control handler or the console keyboard has something).
    static void fill(bool wait) {
        std::array<std::uint8_t, 512> buffer{};
        const auto room = static_cast<std::size_t>(roomForBytes(session.keys));
        if (room == 0 || session.keys.endOfInput) return;
        std::size_t count = 0;
        switch (win32::readAvailable(session.input, buffer.data(), std::min(room, buffer.size()),
                                     count)) {
            case win32::ReadResult::Bytes:
                feedBytes(session.keys, std::span(buffer.data(), count), win32::monotonicMs());
                break;
            case win32::ReadResult::NothingYet:
                if (wait) {
                    win32::waitFor(isValid(session.keyboard) ? session.keyboard : nullptr,
                                   pipePollMs);
                }
                break;
            case win32::ReadResult::End:
            case win32::ReadResult::Failed:
                endInput(session.keys);
                break;
        }
    }
};

Win32Display display;
Win32Keyboard keyboard;

std::string restoreSequence() {
    RendererState scratch = session.renderer;
    std::string bytes;
    renderSuspend(scratch, bytes);
    return bytes;
}

void takeKeyboard(HANDLE handle, bool own) {
    DWORD mode = 0;
    if (!win32::consoleMode(handle, mode)) {
        if (own) CloseHandle(handle);
        return;
    }
    session.keyboard = handle;
    session.ownKeyboardHandle = own;
    session.savedInputMode = mode;
    session.inputModeChanged = win32::setConsoleMode(handle, win32::runInputMode());
}

}  // namespace

Session openSession() {
    // Nothing goes through the C streams; should anything, CR LF passes unchanged.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);

    session.input = GetStdHandle(STD_INPUT_HANDLE);
    session.output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD inputMode = 0;
    DWORD outputMode = 0;
    session.keysFromConsole = win32::consoleMode(session.input, inputMode);
    session.outputIsConsole = win32::consoleMode(session.output, outputMode);
    const std::string_view terminalType = term();
    session.drawLive = session.outputIsConsole && terminalType != "dumb";
    session.renderer.traits.alternateScreen = !terminalType.starts_with("linux");
    session.renderer.traits.colour = !envSet("NO_COLOR");
    session.keys.decoder.timeoutMs = escapeTimeoutFromEnvironment(std::getenv("ESCDELAY"));

    win32::installControlHandler();
    if (session.keysFromConsole) {
        takeKeyboard(session.input, false);
    } else if (session.drawLive) {
        takeKeyboard(win32::openConsoleInput(), true);  // for the break key, and no echo
    }
    if (session.drawLive) {
        session.savedOutputMode = outputMode;
        session.outputModeChanged =
            win32::setConsoleMode(session.output, win32::runOutputMode(outputMode));
        // A console without virtual-terminal sequences gets the final screen as text.
        if (!session.outputModeChanged) session.drawLive = false;
        session.cursorSaved = GetConsoleCursorInfo(session.output, &session.savedCursor) != 0;
    }

    if (session.drawLive) session.restore = restoreSequence();
    win32::FatalRestore fatal;
    fatal.output = session.drawLive ? session.output : INVALID_HANDLE_VALUE;
    fatal.bytes = session.restore;
    fatal.input = session.inputModeChanged ? session.keyboard : INVALID_HANDLE_VALUE;
    fatal.inputMode = session.savedInputMode;
    fatal.modedOutput = session.outputModeChanged ? session.output : INVALID_HANDLE_VALUE;
    fatal.outputMode = session.savedOutputMode;
    fatal.cursorKnown = session.cursorSaved;
    fatal.cursor = session.savedCursor;
    win32::prepareFatalRestore(fatal);
    session.out.reserve(16384);
    return Session{display, keyboard};
}

void closeSession(const console::ConsoleState& finalState) {
    if (controlFlags.closed) session.hungUp = true;
    if (session.drawLive) {
        if (session.renderer.started && !session.hungUp) {
            renderFinish(session.renderer, finalState, session.out);
            send();
        }
    } else {
        appendScreenText(finalState, session.out);
        writeOutput(session.out);
        session.out.clear();
    }
    if (isValid(session.keyboard)) {
        // Keys left unread are dropped, so that nothing typed for the program reaches the shell.
        FlushConsoleInputBuffer(session.keyboard);
        if (session.inputModeChanged)
            win32::setConsoleMode(session.keyboard, session.savedInputMode);
        if (session.ownKeyboardHandle) CloseHandle(session.keyboard);
        session.keyboard = INVALID_HANDLE_VALUE;
    }
    if (session.outputModeChanged) win32::setConsoleMode(session.output, session.savedOutputMode);
    if (session.cursorSaved) SetConsoleCursorInfo(session.output, &session.savedCursor);
}

}  // namespace platform
