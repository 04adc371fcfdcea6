// The session of one run, the same on every platform: how the console is shown and where its
// keys come from, chosen from the standard handles and TERM; the display and the keyboard; the
// end of the run. The operating system is reached only through session_io.hpp.
//
//   keys     a terminal: typed live, the break byte counting the moment it is read;
//            a pipe or file: keys typed ahead, the break byte counting in its place
//   screen   a terminal that understands cursor addressing: drawn live, copied into the
//            normal screen at the end; one that does not (TERM dumb, or empty or unset where
//            that means dumb, or a console without the sequences): printed as on a teletype;
//            none: nothing shown
//   text     standard output not a terminal: the final screen as text at the end
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "platform/session_io.hpp"
#include "platform/terminal/key_stream.hpp"
#include "platform/terminal/screen_text.hpp"
#include "platform/terminal/teletype_renderer.hpp"
#include "platform/terminal/terminal_renderer.hpp"

namespace platform {
namespace {

enum class Screen : std::uint8_t { None, Live, Teletype };

struct SessionCore {
    bool keysFromTerminal = false;
    Screen screen = Screen::None;
    bool textAtEnd = false;     // the final screen goes to standard output as text
    bool hungUp = false;        // the terminal went away, or a hang-up was sent
    bool terminalGone = false;  // writing to it or reading it failed
    RendererState renderer;
    TeletypeState teletype;
    std::string out;
    KeyStream keys;
    std::array<std::uint8_t, 512> readBuffer{};
    // The part of the last read that the key queue had no room for yet: a long paste is read
    // a buffer at a time, not a key at a time.
    std::size_t readFirst = 0;
    std::size_t readCount = 0;
    const console::ConsoleState* state = nullptr;  // the console's screen, once it was shown
};

SessionCore core;

bool envSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

std::string_view envValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

void send() {
    if (core.out.empty()) return;
    if (!core.hungUp && !io::writeScreen(core.out)) core.hungUp = core.terminalGone = true;
    core.out.clear();
}

void readWindowSize() {
    int rows = 25;
    int columns = 80;
    io::screenSize(rows, columns);
    core.renderer.rows = rows;
    core.renderer.columns = columns;
}

bool drawnLive() {
    return core.screen == Screen::Live && core.renderer.started;
}

bool redraw() {
    if (!drawnLive() || core.state == nullptr) return false;
    readWindowSize();
    renderRedraw(core.renderer, *core.state, core.out);
    send();
    return true;
}

void suspend() {
    std::string leave;
    if (drawnLive()) renderSuspend(core.renderer, leave);
    io::suspend(leave);
}

bool resume() {
    if (!drawnLive()) return false;
    renderStart(core.renderer, core.out);
    return redraw();
}

// Acts on what happened since the last look; true when the screen was painted anew.
bool serviceEvents() {
    const io::Events events = io::collectEvents(core.keys);
    if (events.hangUp) core.hungUp = true;
    if (events.breakKey || core.hungUp) pressBreak(core.keys);
    if (core.hungUp) return false;
    if (events.stop) {
        suspend();
        return resume();
    }
    if (events.resume) {
        io::retakeTerminal();
        return resume();
    }
    return events.resize && redraw();
}

// How long a terminal may take to finish an escape sequence; forever for a pipe.
std::int64_t escapeWait() {
    if (!core.keysFromTerminal) return -1;
    const std::optional<std::int64_t> deadline = escapeDeadline(core.keys.decoder);
    if (!deadline) return -1;
    return std::max<std::int64_t>(0, *deadline - io::monotonicMs());
}

// Feeds the key queue what the last read left, as far as it has room.
void feedRead() {
    const auto room = static_cast<std::size_t>(roomForBytes(core.keys));
    const std::size_t count = std::min(room, core.readCount);
    if (count == 0) return;
    feedBytes(core.keys, std::span(core.readBuffer.data() + core.readFirst, count),
              io::monotonicMs());
    core.readFirst += count;
    core.readCount -= count;
}

void fill(std::int64_t timeoutMs) {
    std::array<std::uint8_t, 512>& buffer = core.readBuffer;
    if (core.keys.endOfInput) return;
    if (core.readCount > 0) {
        feedRead();
        return;
    }
    // A pipe is read no further than the queue has room for: what comes after a break byte in
    // it must stay unread.
    const auto room = static_cast<std::size_t>(roomForBytes(core.keys));
    if (room == 0) return;
    const std::size_t size = core.keysFromTerminal ? buffer.size() : std::min(room, buffer.size());
    std::size_t count = 0;
    switch (io::readKeys(buffer.data(), size, count, timeoutMs)) {
        case io::ReadResult::Bytes:
            // A break key typed at a terminal counts the moment it is read.
            if (core.keysFromTerminal &&
                std::find(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count),
                          breakByte) != buffer.begin() + static_cast<std::ptrdiff_t>(count)) {
                pressBreak(core.keys);
                break;
            }
            core.readFirst = 0;
            core.readCount = count;
            feedRead();
            break;
        case io::ReadResult::Timeout:
            // A terminal's escape sequence that went unfinished long enough is a key of its
            // own; a pipe has no such time limit.
            if (core.keysFromTerminal) expireSequence(core.keys, io::monotonicMs());
            break;
        case io::ReadResult::Interrupted:
            break;
        case io::ReadResult::End:
        case io::ReadResult::Failed:
            // A terminal that returns nothing has hung up; a pipe has ended.
            if (core.keysFromTerminal) {
                core.hungUp = core.terminalGone = true;
                pressBreak(core.keys);
            } else {
                endInput(core.keys);
            }
            break;
    }
}

class SessionDisplay final : public console::Display {
  public:
    void present(const console::ConsoleState& state) override {
        core.state = &state;
        if (core.screen == Screen::None) return;
        const bool repainted = serviceEvents();
        // A repaint has shown the present state already.
        if (core.hungUp || repainted) return;
        if (core.screen == Screen::Teletype) {
            renderTeletype(core.teletype, state, core.out);
        } else {
            if (!core.renderer.started) readWindowSize();
            renderFrame(core.renderer, state, core.out);
        }
        send();
    }
};

class SessionKeyboard final : public console::Keyboard {
  public:
    std::optional<console::PcKey> waitKey() override {
        for (;;) {
            serviceEvents();
            // Bytes already in a pipe are keys typed ahead: a break byte right behind the key
            // about to be taken counts as pressed now.
            if (!core.keysFromTerminal && wantsLookahead(core.keys)) fill(0);
            console::PcKey key;
            switch (takeKey(core.keys, key)) {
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

    // The terminal is read for the break key here too, so that it counts while the program
    // writes as well as while it waits.
    bool breakRequested() override {
        serviceEvents();
        if (core.keysFromTerminal && !core.keys.breakPressed) fill(0);
        return core.keys.breakPressed;
    }

    void discardPendingKeys() override {
        discardKeys(core.keys);
        core.readCount = 0;
        io::dropTypedAhead();
    }
};

SessionDisplay display;
SessionKeyboard keyboard;

std::string restoreSequence() {
    RendererState scratch = core.renderer;
    std::string bytes;
    renderSuspend(scratch, bytes);
    return bytes;
}

}  // namespace

Session openSession() {
    const io::Handles handles = io::openHandles();
    const std::string_view terminalType = envValue("TERM");
    const bool addressable =
        terminalType != "dumb" && !(terminalType.empty() && handles.unsetTermIsDumb);
    core.keysFromTerminal = handles.keysFromTerminal;
    core.keys.breakAtOnce = handles.keysFromTerminal;
    core.keys.decoder.timeoutMs = escapeTimeoutFromEnvironment(std::getenv("ESCDELAY"));
    if (handles.screenTerminal) core.screen = addressable ? Screen::Live : Screen::Teletype;
    core.textAtEnd = !handles.outputIsTerminal;
    core.renderer.traits.alternateScreen = !terminalType.starts_with("linux");
    core.renderer.traits.colour = !envSet("NO_COLOR");

    const bool takesSequences =
        io::takeTerminal(handles, core.screen == Screen::Live ? restoreSequence() : std::string());
    if (!takesSequences && core.screen == Screen::Live) core.screen = Screen::Teletype;
    core.out.reserve(16384);
    return Session{display, keyboard};
}

void closeSession(const console::ConsoleState& finalState) {
    if (io::collectEvents(core.keys).hangUp) core.hungUp = true;
    // After a hang-up the terminal may still be there (the signal came from outside, or the
    // program's caller went away): it is given back in full if it takes the bytes in time.
    if (drawnLive() && !core.terminalGone) renderFinish(core.renderer, finalState, core.out);
    if (core.screen == Screen::Teletype && !core.terminalGone)
        finishTeletype(core.teletype, finalState, core.out);
    if (!core.out.empty() && !core.terminalGone) io::finishScreen(core.out, core.hungUp);
    core.out.clear();
    if (core.textAtEnd) {
        appendScreenText(finalState, core.out);
        io::writeOutput(core.out);
        core.out.clear();
    }
    io::giveTerminalBack();
}

}  // namespace platform
