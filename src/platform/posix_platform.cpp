// The console on POSIX: a terminal drawn live, or pipes whose screen is written out at the end.
//
// Standard input a terminal: keys in raw mode. Standard input a pipe or file: its bytes are keys
// typed ahead. Standard output a terminal (and TERM not dumb): the screen is drawn as the run
// goes on and copied into the normal screen at its end. Otherwise the final screen is written
// to standard output as text.
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/key_stream.hpp"
#include "platform/platform.hpp"
#include "platform/posix_terminal.hpp"
#include "platform/screen_text.hpp"
#include "platform/terminal_renderer.hpp"

namespace platform {
namespace {

using posix::signalFlags;

constexpr int inputFd = STDIN_FILENO;
constexpr int outputFd = STDOUT_FILENO;

struct PosixSession {
    bool keysFromTerminal = false;
    bool drawLive = false;
    int terminalFd = -1;  // whose modes are changed
    termios savedModes{};
    termios runModes{};
    bool modesChanged = false;
    bool hungUp = false;
    RendererState renderer;
    std::string out;
    KeyStream keys;
    const console::ConsoleState* state = nullptr;  // the console's screen, once it was shown
};

PosixSession session;

bool envSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

std::string_view term() {
    const char* value = std::getenv("TERM");
    return value != nullptr ? std::string_view(value) : std::string_view();
}

void send() {
    if (session.out.empty()) return;
    if (!session.hungUp && !posix::writeAll(outputFd, session.out)) session.hungUp = true;
    session.out.clear();
}

void readWindowSize() {
    int rows = 25;
    int columns = 80;
    if (!posix::windowSize(outputFd, rows, columns)) {
        rows = 25;
        columns = 80;
    }
    session.renderer.rows = rows;
    session.renderer.columns = columns;
}

bool redraw() {
    if (!session.drawLive || !session.renderer.started || session.state == nullptr) return false;
    readWindowSize();
    renderRedraw(session.renderer, *session.state, session.out);
    send();
    return true;
}

void suspend() {
    if (session.drawLive && session.renderer.started) {
        renderSuspend(session.renderer, session.out);
        send();
    }
    if (session.modesChanged) posix::setModes(session.terminalFd, session.savedModes, TCSADRAIN);
    posix::stopSelf();
}

bool resume() {
    if (session.modesChanged) posix::setModes(session.terminalFd, session.runModes, TCSANOW);
    if (!session.drawLive || !session.renderer.started) return false;
    renderStart(session.renderer, session.out);
    return redraw();
}

// Acts on the signals recorded since the last look; true when the screen was painted anew.
bool serviceSignals() {
    if (signalFlags.hangup != 0) session.hungUp = true;
    if (session.hungUp) return false;
    bool repainted = false;
    if (signalFlags.stop != 0) {
        signalFlags.stop = 0;
        suspend();
        signalFlags.resume = 1;
    }
    if (signalFlags.resume != 0) {
        signalFlags.resume = 0;
        signalFlags.resize = 0;
        repainted = resume();
    }
    if (signalFlags.resize != 0) {
        signalFlags.resize = 0;
        repainted = redraw();
    }
    return repainted;
}

class PosixDisplay final : public console::Display {
  public:
    void present(const console::ConsoleState& state) override {
        session.state = &state;
        if (!session.drawLive) return;
        const bool repainted = serviceSignals();
        // A repaint has shown the present state already.
        if (session.hungUp || repainted) return;
        if (!session.renderer.started) readWindowSize();
        renderFrame(session.renderer, state, session.out);
        send();
    }
};

class PosixKeyboard final : public console::Keyboard {
  public:
    std::optional<console::PcKey> waitKey() override {
        for (;;) {
            serviceSignals();
            if (signalFlags.breakKey != 0 || session.hungUp) return std::nullopt;
            // Bytes already in a pipe are keys typed ahead: a break byte right behind the key
            // about to be taken counts as pressed now.
            if (!session.keysFromTerminal && wantsLookahead(session.keys)) fill(0);
            console::PcKey key;
            switch (takeKey(session.keys, key)) {
                case Take::Key:
                    return key;
                case Take::Break:
                    return std::nullopt;
                case Take::NeedBytes:
                    break;
            }
            fill(escapeWait());
        }
    }

    bool breakRequested() override {
        serviceSignals();
        return signalFlags.breakKey != 0 || session.hungUp || session.keys.breakPressed;
    }

    void discardPendingKeys() override {
        discardKeys(session.keys);
        if (session.keysFromTerminal) ::tcflush(inputFd, TCIFLUSH);
        signalFlags.breakKey = 0;
    }

  private:
    // How long a terminal may take to finish an escape sequence; forever for a pipe.
    static std::int64_t escapeWait() {
        if (!session.keysFromTerminal) return -1;
        const std::optional<std::int64_t> deadline = escapeDeadline(session.keys.decoder);
        if (!deadline) return -1;
        return std::max<std::int64_t>(0, *deadline - posix::monotonicMs());
    }

    static void fill(std::int64_t timeoutMs) {
        std::array<std::uint8_t, 512> buffer{};
        const auto room = static_cast<std::size_t>(roomForBytes(session.keys));
        if (room == 0 || session.keys.endOfInput) return;
        std::size_t count = 0;
        switch (posix::readInput(inputFd, session.keysFromTerminal, buffer.data(),
                                 std::min(room, buffer.size()), count, timeoutMs)) {
            case posix::ReadResult::Bytes:
                feedBytes(session.keys, std::span(buffer.data(), count), posix::monotonicMs());
                break;
            case posix::ReadResult::Timeout:
                // A terminal's escape sequence that went unfinished long enough is a key of its
                // own; a pipe has no such time limit.
                if (session.keysFromTerminal) expireSequence(session.keys, posix::monotonicMs());
                break;
            case posix::ReadResult::Interrupted:
                break;
            case posix::ReadResult::End:
            case posix::ReadResult::Failed:
                // A terminal that returns nothing has hung up; a pipe has ended.
                if (session.keysFromTerminal) {
                    session.hungUp = true;
                } else {
                    endInput(session.keys);
                }
                break;
        }
    }
};

PosixDisplay display;
PosixKeyboard keyboard;

std::string restoreSequence() {
    RendererState scratch = session.renderer;
    std::string bytes;
    renderSuspend(scratch, bytes);
    return bytes;
}

}  // namespace

Session openSession() {
    session.keysFromTerminal = ::isatty(inputFd) == 1;
    const bool outputIsTerminal = ::isatty(outputFd) == 1;
    const std::string_view terminalType = term();
    session.drawLive = outputIsTerminal && terminalType != "dumb";
    session.renderer.traits.alternateScreen = !terminalType.starts_with("linux");
    session.renderer.traits.colour = !envSet("NO_COLOR");
    session.keys.decoder.timeoutMs = escapeTimeoutFromEnvironment(std::getenv("ESCDELAY"));

    if (session.keysFromTerminal) {
        session.terminalFd = inputFd;
    } else if (session.drawLive) {
        session.terminalFd = outputFd;  // echo off there too, so stray typing cannot paint
    }
    if (session.terminalFd >= 0 && ::tcgetattr(session.terminalFd, &session.savedModes) == 0) {
        session.runModes = posix::rawModes(session.savedModes);
        session.modesChanged = posix::setModes(session.terminalFd, session.runModes, TCSANOW);
    }
    const std::string restore = session.drawLive ? restoreSequence() : std::string();
    posix::prepareFatalRestore(session.drawLive ? outputFd : -1, restore, session.terminalFd,
                               session.modesChanged ? &session.savedModes : nullptr);
    posix::installSignalHandlers();
    session.out.reserve(16384);
    return Session{display, keyboard};
}

void closeSession(const console::ConsoleState& finalState) {
    if (signalFlags.hangup != 0) session.hungUp = true;
    if (session.drawLive) {
        if (session.renderer.started && !session.hungUp) {
            renderFinish(session.renderer, finalState, session.out);
            send();
        }
    } else {
        appendScreenText(finalState, session.out);
        posix::writeAll(outputFd, session.out);
        session.out.clear();
    }
    // Keys left unread are dropped, so that nothing typed for the program reaches the shell.
    if (session.modesChanged) posix::setModes(session.terminalFd, session.savedModes, TCSAFLUSH);
}

}  // namespace platform
