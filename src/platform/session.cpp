// The session of one run, the same on every platform: how the console is shown and where its
// keys come from, chosen from the standard handles and TERM; the display and the keyboard; the
// end of the run. The system is reached only through the SessionIo it is handed, and the
// environment only through the record the platform read for it.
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
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/session.hpp"
#include "platform/terminal/leftover_input.hpp"
#include "platform/terminal/screen_text.hpp"

namespace platform {
namespace {

// Two lines, broken at a blank, so that an 80-column terminal shows each whole.
constexpr std::string_view sshWithoutTerminalNotice =
    "miaid: no terminal: answers are read from standard input\n"
    "and the screen is written at the end (use ssh -t)\n";

void send(SessionCore& core) {
    if (core.out.empty()) return;
    if (!core.hungUp && !core.io.writeScreen(core.out)) core.hungUp = core.terminalGone = true;
    core.out.clear();
}

void readWindowSize(SessionCore& core) {
    int rows = 25;
    int columns = 80;
    core.io.screenSize(rows, columns);
    core.renderer.rows = rows;
    core.renderer.columns = columns;
}

bool drawnLive(const SessionCore& core) {
    return core.screen == Screen::Live && core.renderer.started;
}

bool redraw(SessionCore& core) {
    if (!drawnLive(core) || core.state == nullptr) return false;
    readWindowSize(core);
    renderRedraw(core.renderer, *core.state, core.out);
    send(core);
    return true;
}

void suspend(SessionCore& core) {
    std::string leave;
    if (drawnLive(core)) renderSuspend(core.renderer, leave);
    core.io.suspend(leave);
}

bool resume(SessionCore& core) {
    if (!drawnLive(core)) return false;
    renderStart(core.renderer, core.out);
    return redraw(core);
}

// Acts on what happened since the last look; true when the screen was painted anew.
bool serviceEvents(SessionCore& core) {
    const io::Events events = core.io.collectEvents();
    for (const console::PcKey key : events.keys)
        pushKey(core.keys, key);
    if (events.hangUp) core.hungUp = true;
    if (events.breakKey || core.hungUp) pressBreak(core.keys);
    if (core.hungUp) return false;
    if (events.stop) {
        suspend(core);
        return resume(core);
    }
    if (events.resume) {
        core.io.retakeTerminal();
        return resume(core);
    }
    return events.resize && redraw(core);
}

// How long a terminal may take to finish an escape sequence; forever for a pipe.
std::int64_t escapeWait(SessionCore& core) {
    if (!core.keysFromTerminal) return -1;
    const std::optional<std::int64_t> deadline = escapeDeadline(core.keys.decoder);
    if (!deadline) return -1;
    return std::max<std::int64_t>(0, *deadline - core.io.monotonicMs());
}

// Feeds the key queue what the last read left, as far as it has room.
void feedRead(SessionCore& core) {
    const auto room = static_cast<std::size_t>(roomForBytes(core.keys));
    const std::size_t count = std::min(room, core.readCount);
    if (count == 0) return;
    feedBytes(core.keys, std::span(core.readBuffer.data() + core.readFirst, count),
              core.io.monotonicMs());
    core.readFirst += count;
    core.readCount -= count;
}

void fill(SessionCore& core, std::int64_t timeoutMs) {
    std::array<std::uint8_t, 512>& buffer = core.readBuffer;
    if (core.keys.endOfInput) return;
    if (core.readCount > 0) {
        feedRead(core);
        return;
    }
    // A pipe is read no further than the queue has room for: what comes after a break byte in
    // it must stay unread.
    const auto room = static_cast<std::size_t>(roomForBytes(core.keys));
    if (room == 0) return;
    const std::size_t size = core.keysFromTerminal ? buffer.size() : std::min(room, buffer.size());
    std::size_t count = 0;
    switch (core.io.readKeys(buffer.data(), size, count, timeoutMs)) {
        case io::ReadResult::Bytes: {
            // Every byte read counts for the paste, kept or dropped.
            const auto read = std::span(buffer.data(), count);
            notePasteBytes(core.paste, read);
            // A break key typed at a terminal counts the moment it is read.
            if (core.keysFromTerminal && std::ranges::find(read, breakByte) != read.end()) {
                pressBreak(core.keys);
                break;
            }
            core.readFirst = 0;
            core.readCount = count;
            feedRead(core);
            break;
        }
        case io::ReadResult::Timeout:
            // A terminal's escape sequence that went unfinished long enough is cut off: the
            // Esc, then its bytes as typed keys. A pipe has no such time limit.
            if (core.keysFromTerminal) expireSequence(core.keys, core.io.monotonicMs());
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

// The keys still coming at the end, read and dropped: the terminal holds back the rest of a long
// paste while its buffer is full, and it would reach the shell. A signal that ends or stops the
// run ends the dropping too; a terminal that another program has taken over (a pager) is left
// to it, keys and all.
void dropLeftoverInput(SessionCore& core) {
    if (!core.readsPastes || core.hungUp || !core.io.holdsTerminal()) return;
    core.readCount = 0;
    std::array<std::uint8_t, 512>& buffer = core.readBuffer;
    LeftoverInput leftover = beginLeftoverInput(core.paste, core.io.monotonicMs());
    for (;;) {
        const std::int64_t wait = leftoverWaitMs(leftover, core.io.monotonicMs());
        if (wait == 0) return;
        std::size_t count = 0;
        switch (core.io.readKeys(buffer.data(), buffer.size(), count, wait)) {
            case io::ReadResult::Bytes:
                dropLeftoverBytes(leftover, std::span(buffer.data(), count), core.io.monotonicMs());
                break;
            case io::ReadResult::Timeout:
                break;
            case io::ReadResult::Interrupted: {
                const io::Events events = core.io.collectEvents();
                if (events.hangUp || events.breakKey || events.stop) return;
                break;
            }
            case io::ReadResult::End:
            case io::ReadResult::Failed:
                return;
        }
    }
}

std::string restoreSequence(const SessionCore& core) {
    RendererState scratch = core.renderer;
    std::string bytes;
    renderSuspend(scratch, bytes);
    return bytes;
}

}  // namespace

void Session::present(const console::ConsoleState& state) {
    core.state = &state;
    if (core.screen == Screen::None) return;
    const bool repainted = serviceEvents(core);
    // A repaint has shown the present state already.
    if (core.hungUp || repainted) return;
    if (core.screen == Screen::Teletype) {
        renderTeletype(core.teletype, state, core.out);
    } else {
        if (!core.renderer.started) readWindowSize(core);
        renderFrame(core.renderer, state, core.out);
    }
    send(core);
}

std::optional<console::PcKey> Session::waitKey() {
    for (;;) {
        serviceEvents(core);
        // Bytes already in a pipe are keys typed ahead: a break byte right behind the key
        // about to be taken counts as pressed now.
        if (!core.keysFromTerminal && wantsLookahead(core.keys)) fill(core, 0);
        console::PcKey key;
        switch (takeKey(core.keys, key)) {
            case Take::Key:
                return key;
            case Take::Break:
                return std::nullopt;
            case Take::NeedBytes:
                break;
        }
        fill(core, escapeWait(core));
    }
}

// The terminal is read for the break key here too, so that it counts while the program
// writes as well as while it waits.
bool Session::breakRequested() {
    serviceEvents(core);
    if (core.keysFromTerminal && !core.keys.breakPressed) fill(core, 0);
    return core.keys.breakPressed;
}

void Session::discardPendingKeys() {
    discardKeys(core.keys);
    core.readCount = 0;
    // A terminal's keys are dropped by the end of the run, which follows a paste to its end: a
    // flush here could drop the paste's end marker and leave the rest of it to the shell.
    if (!core.readsPastes) core.io.dropTypedAhead();
}

Session::Session(SessionIo& io, const Environment& environment) : core(io) {
    const io::Handles handles = core.io.openHandles();
    // `ssh host miaid` without -t: the answers would be typed blind, and a conditional question
    // can then take an answer meant for the next one. Said before anything else is written.
    if (!handles.keysFromTerminal && environment.sshConnection && !environment.sshTerminal)
        core.io.writeError(sshWithoutTerminalNotice);
    const std::string_view terminalType = environment.term;
    const bool addressable =
        terminalType != "dumb" && !(terminalType.empty() && handles.unsetTermIsDumb);
    core.keysFromTerminal = handles.keysFromTerminal;
    core.keys.decoder.timeoutMs = escapeTimeoutFromEnvironment(environment.escDelay);
    if (handles.screenTerminal) core.screen = addressable ? Screen::Live : Screen::Teletype;
    core.textAtEnd = !handles.outputIsTerminal;
    core.renderer.traits.alternateScreen = !terminalType.starts_with("linux");
    core.renderer.traits.colours =
        coloursFor(terminalType, environment.colorTerm, environment.noColor);
    core.readsPastes = handles.keysFromTerminal && handles.terminalBytes;
    core.renderer.traits.bracketedPaste = core.readsPastes;

    core.io.takeTerminal(handles,
                         core.screen == Screen::Live ? restoreSequence(core) : std::string());
    if (!core.io.screenTakesSequences() && core.screen == Screen::Live)
        core.screen = Screen::Teletype;
    core.out.reserve(16384);
}

int Session::close(const console::ConsoleState& finalState) {
    if (core.io.collectEvents().hangUp) core.hungUp = true;
    // After a hang-up the terminal may still be there (the signal came from outside, or the
    // program's caller went away): it is given back in full if it takes the bytes in time.
    if (drawnLive(core) && !core.terminalGone) renderFinish(core.renderer, finalState, core.out);
    if (core.screen == Screen::Teletype && !core.terminalGone)
        finishTeletype(core.teletype, finalState, core.out);
    if (!core.out.empty() && !core.terminalGone) core.io.finishScreen(core.out, core.hungUp);
    core.out.clear();
    // Before the final text: a pager that reads it shares the terminal, and once it has text to
    // show it must find the terminal in its own modes, not in ones where a read never waits.
    dropLeftoverInput(core);
    int failure = 0;
    if (core.textAtEnd) {
        appendScreenText(finalState, core.out);
        failure = core.io.writeOutput(core.out);
        core.out.clear();
    }
    core.io.giveTerminalBack();
    // A reader that has gone (miaid | head) took what it wanted, and a closed standard output
    // asked for no text. Any other failure lost the report that a caller is saving: a script
    // must be able to tell. The message comes once the terminal is given back, in its own modes.
    if (failure == 0 || failure == EPIPE || failure == EBADF) return 0;
    core.io.writeError(std::string("miaid: the report could not be written: ") +
                       std::strerror(failure) + "\n");
    return 1;
}

}  // namespace platform
