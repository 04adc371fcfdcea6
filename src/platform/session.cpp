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
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/session.hpp"
#include "platform/terminal/leftover_input.hpp"
#include "platform/terminal/screen_text.hpp"

namespace platform {
namespace {

// Two lines, broken at a blank, so that an 80-column terminal shows each whole.
constexpr std::string_view sshWithoutTerminalNotice =
    "miaid: no terminal: answers are read from standard input\n"
    "and the screen is written at the end (use ssh -t)\n";

// How many bytes one read of the keys takes at most.
constexpr std::size_t readChunk = 512;
// How long the end of a run may spend writing to a terminal that reads nothing; after a
// hang-up, which may have left no terminal at all, less.
constexpr std::int64_t finishWithinMs = 2000;
constexpr std::int64_t hungUpFinishWithinMs = 1000;
// A stop gives the terminal back without waiting for it to read.
constexpr std::int64_t suspendWithinMs = 100;
// How long the final text may wait for standard output to take it, once the terminal is given
// back: a reader that reads nothing cannot hold the program.
constexpr std::int64_t textWithinMs = 2000;
// How often a long key wait looks at the modes while a pager may take the terminal over, and
// how often the end does while a pager holds it.
constexpr std::int64_t takeOverLookMs = 200;
constexpr std::int64_t pagerLookMs = 50;
// Keys typed at the terminal that lie unread this long at the end: nobody reads it any more.
constexpr std::int64_t unreadKeysMs = 1000;

// What happened since the last look: what came while a write waited, then what came since.
io::Events takeEvents(SessionCore& core) {
    core.io.collectEvents(core.held);
    return std::exchange(core.held, io::Events{});
}

// Bytes just read into `pending`, after those already there: every one counts for the paste,
// kept or dropped; a break key typed at a terminal counts the moment it is read, and drops the
// keys typed before it. True when it was the break key.
bool keepRead(SessionCore& core, std::size_t count) {
    const auto read = std::span(core.pending.data() + core.pendingFirst + core.pendingCount, count);
    followPaste(core.paste, read);
    if (core.keysFromTerminal && std::ranges::find(read, breakByte) != read.end()) {
        pressBreak(core.keys);
        core.pendingCount = 0;
        return true;
    }
    core.pendingCount += count;
    return false;
}

// Room for bytes about to be read after those pending.
std::size_t pendingRoom(SessionCore& core) {
    if (core.pendingFirst > 0) {
        std::memmove(core.pending.data(), core.pending.data() + core.pendingFirst,
                     core.pendingCount);
        core.pendingFirst = 0;
    }
    return core.pending.size() - core.pendingCount;
}

// Whether a write that waits also waits for keys typed at the terminal.
bool watchesKeys(const SessionCore& core) {
    return core.keysFromTerminal && !core.keys.breakPressed &&
           core.pendingCount < core.pending.size();
}

// Keys typed while the screen terminal takes nothing, kept for the key waits. True when the
// break key was among them.
bool readWhileWriting(SessionCore& core) {
    const std::size_t room = pendingRoom(core);
    std::size_t count = 0;
    const io::ReadResult read =
        core.io.readKeys(core.pending.data() + core.pendingCount, room, count, 0);
    return read == io::ReadResult::Bytes && keepRead(core, count);
}

// Holds the events that came while a write waited; true when one ends or stops the run.
bool holdEvents(SessionCore& core) {
    io::Events events;
    core.io.collectEvents(events);
    const bool mustAct = events.hangUp || events.breakKey || events.stop;
    io::mergeEvents(core.held, events);
    return mustAct;
}

// Sends what the terminal has not taken yet, then `bytes`. While the terminal takes nothing it
// waits, reading the keys typed meanwhile, until everything is sent, until something comes that
// ends or stops the run, or until deadlineMs (none when negative; and no wait at all once the
// break is pressed, when the end's own bound is to come); what is not sent is kept, in order,
// for the next bytes. False when the terminal has gone.
bool sendScreen(SessionCore& core, std::string_view bytes, std::int64_t deadlineMs) {
    if (!core.unsent.empty()) {
        core.unsent += bytes;
        bytes = core.unsent;
    }
    for (;;) {
        std::int64_t timeoutMs = -1;
        if (deadlineMs >= 0) {
            timeoutMs = std::max<std::int64_t>(0, deadlineMs - core.io.monotonicMs());
        } else if (core.keys.breakPressed) {
            timeoutMs = 0;
        }
        std::size_t written = 0;
        const io::WriteResult result =
            core.io.writeScreen(bytes, written, timeoutMs, watchesKeys(core));
        bytes.remove_prefix(std::min(written, bytes.size()));
        if (result == io::WriteResult::Failed) {
            core.unsent.clear();
            return false;
        }
        if (result == io::WriteResult::All || result == io::WriteResult::Timeout) break;
        if (result == io::WriteResult::Keys && readWhileWriting(core)) break;
        if (result == io::WriteResult::Interrupted && holdEvents(core)) break;
    }
    if (bytes.empty()) {
        core.unsent.clear();
    } else {
        core.unsent = std::string(bytes);
    }
    return true;
}

void send(SessionCore& core) {
    if (core.out.empty()) return;
    if (!core.hungUp && !sendScreen(core, core.out, -1)) core.hungUp = core.terminalGone = true;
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

// A stop asked for from outside: in the foreground the screen is left first, within a bound;
// once continued, the continue and a change of size meanwhile are served by the repaint.
void suspend(SessionCore& core) {
    if (drawnLive(core) && !core.hungUp && core.io.inForeground()) {
        std::string leave;
        renderSuspend(core.renderer, leave);
        sendScreen(core, leave, core.io.monotonicMs() + suspendWithinMs);
    }
    core.io.suspend();
    core.held.stop = core.held.resume = core.held.resize = false;
}

bool resume(SessionCore& core) {
    if (!drawnLive(core)) return false;
    renderStart(core.renderer, core.out);
    return redraw(core);
}

// Acts on what happened since the last look; true when the screen was painted anew.
bool serviceEvents(SessionCore& core) {
    core.io.collectEvents(core.held);
    // Nearly always nothing has happened, and there is nothing to do.
    if (!io::anyEvent(core.held) && !core.hungUp) return false;
    const io::Events events = std::exchange(core.held, io::Events{});
    for (const console::PcKey key : events.keys)
        pushKey(core.keys, key);
    if (events.hangUp) core.hungUp = true;
    if (events.breakKey || core.hungUp) pressBreak(core.keys);
    if (core.hungUp) return false;
    if (events.stop) {
        suspend(core);
        core.io.retakeTerminal(!core.takenOver);
        return resume(core);
    }
    if (events.resume) {
        core.io.retakeTerminal(!core.takenOver);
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

// Feeds the key queue the bytes pending, as far as it has room.
void feedPending(SessionCore& core) {
    const auto room = static_cast<std::size_t>(roomForBytes(core.keys));
    const std::size_t count = std::min(room, core.pendingCount);
    if (count == 0) return;
    feedBytes(core.keys, std::span(core.pending.data() + core.pendingFirst, count),
              core.io.monotonicMs());
    core.pendingFirst += count;
    core.pendingCount -= count;
}

void fill(SessionCore& core, std::int64_t timeoutMs) {
    if (core.keys.endOfInput) return;
    if (core.pendingCount > 0) {
        feedPending(core);
        return;
    }
    // A key wait: modes other than the program's mean that another program has taken the
    // terminal over; they are not fought, and what it wrote is painted over once. While a pager
    // may take it, a long wait looks again every takeOverLookMs.
    bool looking = false;
    if (timeoutMs != 0 && !core.takenOver) {
        if (core.io.holder() == io::Holder::Other) {
            core.takenOver = true;
            core.io.noteHolder();
            core.held.resize = true;
            return;
        }
        looking = core.mayBeShared && (timeoutMs < 0 || timeoutMs > takeOverLookMs);
        if (looking) timeoutMs = takeOverLookMs;
    }
    // A pipe is read no further than the queue has room for: what comes after a break byte in
    // it must stay unread.
    const auto room = static_cast<std::size_t>(roomForBytes(core.keys));
    if (room == 0) return;
    core.pendingFirst = 0;
    const std::size_t size = core.keysFromTerminal ? readChunk : std::min(room, readChunk);
    std::size_t count = 0;
    switch (core.io.readKeys(core.pending.data(), size, count, timeoutMs)) {
        case io::ReadResult::Bytes:
            if (!keepRead(core, count)) feedPending(core);
            break;
        case io::ReadResult::Timeout:
            // A terminal's escape sequence that went unfinished long enough is cut off: the
            // Esc, then its bytes as typed keys. A pipe has no such time limit, and a look at
            // the modes ends a wait before its time.
            if (core.keysFromTerminal && !looking) expireSequence(core.keys, core.io.monotonicMs());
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
    if (!core.readsPastes || core.hungUp || core.takenOver ||
        core.io.holder() != io::Holder::Program)
        return;
    core.pendingCount = 0;
    std::array<std::uint8_t, readChunk> buffer{};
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
            case io::ReadResult::Interrupted:
                if (holdEvents(core)) return;
                break;
            case io::ReadResult::End:
            case io::ReadResult::Failed:
                return;
        }
    }
}

// How the final text went: written whole, or why it was lost (nothing when its reader took what
// it wanted and went, as in miaid | head).
struct FinalText {
    bool written = false;
    std::string lost;
};

// Writes the final text to standard output within its bound; a signal that ends the run ends
// the wait.
FinalText writeFinalText(SessionCore& core, std::string_view text) {
    const std::int64_t deadline = core.io.monotonicMs() + textWithinMs;
    while (!text.empty()) {
        const std::int64_t timeoutMs = std::max<std::int64_t>(0, deadline - core.io.monotonicMs());
        std::size_t written = 0;
        int error = 0;
        const io::WriteResult result = core.io.writeOutput(text, written, timeoutMs, error);
        text.remove_prefix(std::min(written, text.size()));
        switch (result) {
            case io::WriteResult::All:
                return {true, {}};
            case io::WriteResult::Failed:
                return {false, error == EPIPE ? std::string() : std::string(std::strerror(error))};
            case io::WriteResult::Timeout:
                return {false, "standard output did not take it within " +
                                   std::to_string(textWithinMs / 1000) + " s"};
            case io::WriteResult::Interrupted:
                if (holdEvents(core))
                    return {false, "the run was ended before standard output took it"};
                break;
            case io::WriteResult::Keys:
                break;
        }
    }
    return {true, {}};
}

// The screen as the end of the run leaves it, within the end's bound. After a hang-up the
// terminal may still be there (the signal came from outside, or the program's caller went
// away): it is given back in full if it takes the bytes in time.
void finishScreen(SessionCore& core, const console::ConsoleState& finalState) {
    if (core.terminalGone) return;
    if (drawnLive(core)) renderFinish(core.renderer, finalState, core.out);
    if (core.screen == Screen::Teletype) finishTeletype(core.teletype, finalState, core.out);
    if (!core.out.empty()) {
        const std::int64_t within = core.hungUp ? hungUpFinishWithinMs : finishWithinMs;
        sendScreen(core, core.out, core.io.monotonicMs() + within);
    }
    core.out.clear();
}

// The pager that reads the final text and shares the terminal, by the modes it holds it in: one
// that took the terminal over during the run (perhaps after the last key wait looked, or setting
// its modes again since), or one that had it first and now waits for the text with the
// program's modes on the terminal, its own having been found at the start.
std::optional<io::Holder> pagerAtTheEnd(SessionCore& core) {
    if (!core.textAtEnd || core.hungUp) return std::nullopt;
    const io::Holder now = core.io.holder();
    if (now == io::Holder::Other && (core.takenOver || core.mayBeShared)) {
        core.takenOver = true;
        core.io.noteHolder();
        return io::Holder::Noted;
    }
    if (core.takenOver && now == io::Holder::Noted) return io::Holder::Noted;
    if (core.pagerFirst && !core.takenOver && now == io::Holder::Program) return io::Holder::Found;
    return std::nullopt;
}

// Waits while the pager holds the terminal in its modes. The wait ends when it gives the terminal
// back (the program's modes, or the shell's, as it found them), when the other programs of the
// run's job have all ended (the pager has died), when keys typed at the terminal lie unread for
// unreadKeysMs (nobody reads it: the pager has died, where the job cannot be told), when the
// program is no longer in the foreground, and at once when a signal or a hang-up ends the run. A
// stop stops the program along with the pager.
void waitForPager(SessionCore& core, io::Holder pager) {
    std::size_t unread = 0;
    std::int64_t unreadSince = core.io.monotonicMs();
    for (;;) {
        const io::Holder holder = core.io.holder();
        // One that took the terminal over may set modes of its own again while it pages.
        if (holder == io::Holder::Other && pager == io::Holder::Noted) {
            core.io.noteHolder();
        } else if (holder != pager) {
            return;
        }
        if (core.io.jobPartnersEnded()) return;
        const std::int64_t nowMs = core.io.monotonicMs();
        const std::size_t waiting = core.io.keysUnread();
        if (waiting == 0 || waiting < unread) unreadSince = nowMs;
        unread = waiting;
        if (nowMs - unreadSince >= unreadKeysMs) return;
        core.io.waitForEvents(pagerLookMs);
        const io::Events events = takeEvents(core);
        if (events.hangUp) core.hungUp = true;
        if (events.hangUp || events.breakKey) return;
        if (events.stop) {
            core.io.suspend();
            core.io.retakeTerminal(false);
        }
    }
}

// The end with a pager on the final text. The pager gets the terminal in its own modes (given
// back first when it had them before the program) and the text, whose end it sees; the program
// draws its own end once the pager has ended, so that the report it leaves in the normal screen
// is the last thing drawn, with the shell's prompt below it. A pager that started later put
// back the program's modes when it ended, as it had found them, or left its own when it died:
// either way the modes from before the run come back.
FinalText endBehindPager(SessionCore& core, const console::ConsoleState& finalState,
                         std::string_view text, io::Holder pager) {
    if (pager == io::Holder::Found) core.io.giveTerminalBack();
    // Noted while the pager still reads: once it has the whole text it may end at any time.
    core.io.noteJobPartners();
    FinalText result = writeFinalText(core, text);
    core.io.closeOutput();
    if (result.written) waitForPager(core, pager);
    finishScreen(core, finalState);
    const io::Holder now = core.io.holder();
    if (now == io::Holder::Program || now == io::Holder::Noted) core.io.giveTerminalBack();
    return result;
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
    core.pendingCount = 0;
    // A terminal's keys are dropped by the end of the run, which follows a paste to its end: a
    // flush here could drop the paste's end marker and leave the rest of it to the shell.
    if (!core.readsPastes && !core.takenOver) core.io.dropTypedAhead();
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
    core.textAtEnd = !handles.outputIsTerminal && handles.outputOpen;
    core.renderer.traits.alternateScreen = !terminalType.starts_with("linux");
    // A Windows console sets no TERM: one found there was set for another terminal (by a POSIX
    // layer such as wine's or MSYS2's) and says nothing of the console's colours.
    const std::string_view colourTerm = handles.unsetTermIsDumb ? terminalType : "";
    core.renderer.traits.colours =
        coloursFor(colourTerm, environment.colorTerm, environment.noColor);
    core.readsPastes = handles.keysFromTerminal && handles.terminalBytes;
    core.renderer.traits.bracketedPaste = core.readsPastes;
    core.mayBeShared = handles.keysFromTerminal && core.textAtEnd;

    const bool foundProgramModes = core.io.takeTerminal(
        handles, core.screen == Screen::Live ? restoreSequence(core) : std::string());
    core.pagerFirst = core.mayBeShared && foundProgramModes;
    if (!core.io.screenTakesSequences() && core.screen == Screen::Live)
        core.screen = Screen::Teletype;
    core.out.reserve(16384);
}

int Session::close(const console::ConsoleState& finalState) {
    if (takeEvents(core).hangUp) core.hungUp = true;
    std::string text;
    if (core.textAtEnd) appendScreenText(finalState, text);
    FinalText result;
    if (const std::optional<io::Holder> pager = pagerAtTheEnd(core)) {
        result = endBehindPager(core, finalState, text, *pager);
    } else {
        finishScreen(core, finalState);
        dropLeftoverInput(core);
        // Given back before the final text, whatever standard output does with it; left alone
        // when another program holds it.
        if (core.io.holder() == io::Holder::Program) core.io.giveTerminalBack();
        result = writeFinalText(core, text);
    }
    // A report that a caller is saving and did not get: a script must be able to tell. The
    // message comes once the terminal is given back, in its own modes.
    if (result.lost.empty()) return 0;
    core.io.writeError("miaid: the report could not be written: " + result.lost + "\n");
    return 1;
}

}  // namespace platform
