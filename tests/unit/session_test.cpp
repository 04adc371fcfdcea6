// The session core, driven through a fake system: the break key from a terminal and from a
// pipe, the pipe's look-ahead, hang-ups, stops and repaints, the teletype, the final text, a
// sequence cut off by the wait, and the notice for ssh without a terminal.
#include "platform/session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.hpp"
#include "fake_session_io.hpp"
#include "platform/terminal/screen_text.hpp"

namespace {

using platform::io::Events;
using platform::io::Handles;
using testing_session::bytes;
using testing_session::FakeSessionIo;
using testing_session::interruptedBy;
using testing_session::nothing;
using testing_session::ReadResult;
using testing_session::takesThen;

constexpr std::string_view enterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view leaveAlternateScreen = "\x1b[?1049l";

// Keys typed at the terminal the screen is drawn on.
Handles atTerminal() {
    return Handles{.keysFromTerminal = true,
                   .outputIsTerminal = true,
                   .screenTerminal = true,
                   .unsetTermIsDumb = true};
}
// Keys from a pipe or file, the screen on the terminal.
Handles pipeToTerminal() {
    return Handles{.keysFromTerminal = false,
                   .outputIsTerminal = true,
                   .screenTerminal = true,
                   .unsetTermIsDumb = true};
}
// Keys from a pipe, the final text to a file: nothing shown.
Handles pipeToFile() {
    return Handles{.keysFromTerminal = false,
                   .outputIsTerminal = false,
                   .screenTerminal = false,
                   .unsetTermIsDumb = true};
}
// Keys typed at the terminal, the screen drawn on it, standard output a file.
Handles terminalToFile() {
    return Handles{.keysFromTerminal = true,
                   .outputIsTerminal = false,
                   .screenTerminal = true,
                   .unsetTermIsDumb = true};
}

platform::Environment environment(std::string_view term = "xterm") {
    platform::Environment env;
    env.term = term;
    return env;
}

// Takes keys until a key wait ends with nothing: their characters, then "|"; "e" is Esc.
std::string takeAll(platform::Session& session) {
    std::string taken;
    for (int i = 0; i < 20; ++i) {
        const std::optional<console::PcKey> key = session.waitKey();
        if (!key) return taken + "|";
        taken += key->character == 27 ? 'e' : static_cast<char>(key->character);
    }
    return taken;
}

console::ConsoleState screenWith(std::string_view text) {
    console::ConsoleState state;
    console::writeBytes(state, text);
    return state;
}

// A run's reads, and the keys the session hands out from them ('|' for the break).
struct KeysCase {
    const char* name;
    Handles handles;
    std::vector<testing_session::Read> reads;
    std::string taken;
};

void expectKeysTaken(std::span<const KeysCase> cases) {
    for (const KeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionIo io;
        io.handles = c.handles;
        io.reads.assign(c.reads.begin(), c.reads.end());
        platform::Session session(io, environment());
        EXPECT_EQ(takeAll(session), c.taken);
    }
}

TEST(Session, BreakCountsAtOnceFromATerminalAndInItsPlaceFromAPipe) {
    Events breakKey;
    breakKey.breakKey = true;
    const KeysCase cases[] = {
        // The keys typed ahead are dropped: the break key stops the run before them.
        {"typed at the terminal",
         atTerminal(),
         {bytes("AB\x1c"
                "C")},
         "|"},
        {"typed at the terminal, cutting a sequence",
         atTerminal(),
         {bytes("\x1b[2\x1c"
                "E")},
         "|"},
        {"typed at the terminal after a key wait",
         atTerminal(),
         {bytes("A"), bytes("B\x1c")},
         "A|"},
        // Keys typed ahead in a file: the break stands where it was typed, and ends the keys.
        {"in a pipe",
         pipeToTerminal(),
         {bytes("AB\x1c"
                "C")},
         "AB|"},
        {"at the end of a pipe", pipeToTerminal(), {bytes("AB"), nothing(ReadResult::End)}, "AB|"},
        // The break key typed at the screen's terminal while the keys come from a pipe.
        {"at the terminal, keys from a pipe",
         pipeToTerminal(),
         {bytes("A"), interruptedBy(breakKey), bytes("B")},
         "A|"},
    };
    expectKeysTaken(cases);
}

TEST(Session, BreakTypedAtATerminalCountsWhileTheProgramWrites) {
    FakeSessionIo io;
    io.handles = atTerminal();
    io.reads = {bytes("A\x1c")};
    platform::Session session(io, environment());
    // Asked between two texts: the terminal is read without waiting.
    EXPECT_TRUE(session.breakRequested());
    EXPECT_EQ(io.readTimeouts, std::vector<std::int64_t>{0});
    EXPECT_EQ(session.waitKey(), std::nullopt);

    // A pipe's break byte waits for its place among the keys: writing reads no keys.
    FakeSessionIo pipe;
    pipe.handles = pipeToTerminal();
    pipe.reads = {bytes("A\x1c")};
    platform::Session piped(pipe, environment());
    EXPECT_FALSE(piped.breakRequested());
    EXPECT_TRUE(pipe.readTimeouts.empty());
}

TEST(Session, PipeLooksAheadForABreakRightBehindTheKeyItTakes) {
    FakeSessionIo io;
    io.handles = pipeToTerminal();
    // The break byte comes in a read of its own, already there when B is taken.
    io.reads = {bytes("A\r"), bytes("\x1c")};
    platform::Session session(io, environment());
    EXPECT_EQ(session.waitKey(), (console::PcKey{'A', 0}));
    EXPECT_EQ(session.waitKey(), console::enterKey);
    // The run ends before the next text, not at the next key wait.
    EXPECT_TRUE(session.breakRequested());
    // Looking ahead never waits for a pipe: every read so far was one without waiting.
    for (const std::int64_t timeout : io.readTimeouts)
        EXPECT_EQ(timeout, 0);
}

TEST(Session, WriteThatWaitsKeepsTheKeysAndEventsThatCameMeanwhile) {
    using platform::io::WriteResult;
    Events resize;
    resize.resize = true;
    FakeSessionIo io;
    io.handles = atTerminal();
    // The terminal takes a little, then nothing while keys are typed and the window changes.
    io.screenWrites = {takesThen(3, WriteResult::Keys),
                       takesThen(0, WriteResult::Interrupted, resize)};
    io.reads = {bytes("AB"), nothing(ReadResult::End)};
    platform::Session session(io, environment());
    const console::ConsoleState state = screenWith("HELLO");
    session.present(state);
    // The write went on to its end: nothing of it was lost.
    EXPECT_NE(io.written("screen").find("HELLO"), std::string::npos);
    EXPECT_EQ(io.reads.size(), 1U);

    // The keys come in the order typed, after the screen is painted for the new window.
    io.rows = 15;
    io.calls.clear();
    io.writes.clear();
    EXPECT_EQ(takeAll(session), "AB|");
    ASSERT_FALSE(io.writes.empty());
    EXPECT_NE(io.writes.front().find("Please make this window"), std::string::npos);
}

TEST(Session, BreakWhileAWriteWaitsEndsTheWaitAndTheRestGoesFirstAfterIt) {
    using platform::io::WriteResult;
    const console::ConsoleState state = screenWith("HELLO");
    // What the screen and its end are, sent whole.
    FakeSessionIo whole;
    whole.handles = atTerminal();
    {
        platform::Session session(whole, environment());
        session.present(state);
        session.close(state);
    }
    struct Case {
        const char* name;
        Events events;      // what ends the wait
        std::string typed;  // or what is typed meanwhile
    };
    Events term;
    term.breakKey = true;
    const Case cases[] = {{"the break key typed", {}, "\x1c"}, {"SIGTERM", term, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionIo io;
        io.handles = atTerminal();
        io.screenWrites = {
            takesThen(4, c.typed.empty() ? WriteResult::Interrupted : WriteResult::Keys, c.events)};
        if (!c.typed.empty()) io.reads = {bytes(c.typed)};
        platform::Session session(io, environment());
        session.present(state);
        EXPECT_TRUE(session.breakRequested());
        // Nothing is lost or reordered: what was held back goes first at the end.
        session.close(state);
        EXPECT_EQ(io.written("screen"), whole.written("screen"));
    }
}

TEST(Session, HangUpIsABreakAndTheEndStillGivesTheScreenBack) {
    FakeSessionIo io;
    io.handles = terminalToFile();
    io.reads = {bytes("AB")};
    platform::Session session(io, environment());
    const console::ConsoleState state = screenWith("HELLO");
    session.present(state);
    EXPECT_EQ(session.waitKey(), (console::PcKey{'A', 0}));

    io.pending.hangUp = true;
    const std::size_t callsBefore = io.calls.size();
    EXPECT_TRUE(session.breakRequested());
    // B, typed before the hang-up, is dropped with it.
    EXPECT_EQ(session.waitKey(), std::nullopt);
    session.present(screenWith("HELLO AGAIN"));
    session.close(state);
    // A hang-up sent from outside may leave the terminal there: nothing more is drawn, but the
    // end gives the screen back (within its bound), and the text still goes to the file.
    const std::vector<std::string> after(io.calls.begin() + static_cast<long>(callsBefore),
                                         io.calls.end());
    EXPECT_EQ(after, (std::vector<std::string>{"events", "screen", "give back", "output"}));
    EXPECT_NE(io.written("screen").find(leaveAlternateScreen), std::string::npos);
}

TEST(Session, NothingIsWrittenToATerminalThatHasGone) {
    FakeSessionIo io;
    io.handles = atTerminal();
    io.reads = {bytes("A"), nothing(ReadResult::Failed)};
    platform::Session session(io, environment());
    const console::ConsoleState state = screenWith("HELLO");
    session.present(state);
    EXPECT_EQ(session.waitKey(), (console::PcKey{'A', 0}));
    EXPECT_EQ(session.waitKey(), std::nullopt);
    const std::size_t callsBefore = io.calls.size();
    session.close(state);
    const std::vector<std::string> after(io.calls.begin() + static_cast<long>(callsBefore),
                                         io.calls.end());
    EXPECT_EQ(std::count(after.begin(), after.end(), "screen"), 0);
    EXPECT_EQ(after.back(), "give back");
}

TEST(Session, ReadThatEndsIsAHangUpFromATerminalAndTheEndOfTheKeysFromAPipe) {
    struct Case {
        const char* name;
        Handles handles;
        ReadResult result;
        std::string taken;
    };
    // An Esc, then a read that returns nothing: a pipe's Esc is a key of its own, a hung-up
    // terminal's unfinished sequence is dropped with the keys.
    const Case cases[] = {
        {"terminal, end", atTerminal(), ReadResult::End, "|"},
        {"terminal, failure", atTerminal(), ReadResult::Failed, "|"},
        {"pipe, end", pipeToTerminal(), ReadResult::End, "e|"},
        {"pipe, failure", pipeToTerminal(), ReadResult::Failed, "e|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionIo io;
        io.handles = c.handles;
        io.reads = {bytes("\x1b"), nothing(c.result)};
        platform::Session session(io, environment());
        EXPECT_EQ(takeAll(session), c.taken);
        const std::size_t callsBefore = io.calls.size();
        session.present(screenWith("HELLO"));
        // Only a pipe's screen is still there to draw on.
        EXPECT_EQ(io.calls.size() > callsBefore, !c.handles.keysFromTerminal);
    }
}

TEST(Session, StopGivesTheTerminalBackThenRepaintsWhenContinued) {
    FakeSessionIo io;
    io.handles = atTerminal();
    platform::Session session(io, environment());
    console::ConsoleState state = screenWith("HELLO");
    session.present(state);

    console::writeBytes(state, " WORLD");
    io.pending.stop = true;
    session.present(state);
    // The screen is left first, then, once continued, entered and painted whole, once.
    ASSERT_EQ(io.callsFrom("events"),
              (std::vector<std::string>{"events", "screen", "suspend", "retake", "screen"}));
    EXPECT_NE(io.writes[io.calls.size() - 4].find(leaveAlternateScreen), std::string::npos);
    const std::string& repaint = io.writes.back();
    EXPECT_TRUE(repaint.starts_with(enterAlternateScreen)) << repaint;
    EXPECT_NE(repaint.find("HELLO WORLD"), std::string::npos);

    // Continued after a stop it did not see: the terminal is taken again, then painted.
    io.calls.clear();
    io.writes.clear();
    io.pending.resume = true;
    session.present(state);
    ASSERT_EQ(io.calls, (std::vector<std::string>{"events", "retake", "screen"}));
    EXPECT_TRUE(io.writes.back().starts_with(enterAlternateScreen));
}

TEST(Session, StopDuringAKeyWaitRepaintsBeforeTheWaitGoesOn) {
    Events stop;
    stop.stop = true;
    FakeSessionIo io;
    io.handles = atTerminal();
    io.reads = {interruptedBy(stop), bytes("A")};
    platform::Session session(io, environment());
    const console::ConsoleState state = screenWith("HELLO");
    session.present(state);
    io.calls.clear();
    EXPECT_EQ(session.waitKey(), (console::PcKey{'A', 0}));
    EXPECT_EQ(io.calls,
              (std::vector<std::string>{"events", "screen", "suspend", "retake", "screen"}));
}

TEST(Session, ResizeReadsTheWindowAndPaintsForIt) {
    FakeSessionIo io;
    io.handles = atTerminal();
    platform::Session session(io, environment());
    const console::ConsoleState state = screenWith("HELLO");
    session.present(state);

    io.rows = 15;
    io.pending.resize = true;
    session.present(state);
    EXPECT_NE(io.writes.back().find("Please make this window at least 80 columns by 16 rows."),
              std::string::npos);
    EXPECT_EQ(io.writes.back().find("HELLO"), std::string::npos);

    io.rows = 16;
    io.pending.resize = true;
    session.present(state);
    EXPECT_NE(io.writes.back().find("HELLO"), std::string::npos);
}

// TERM, COLORTERM and NO_COLOR as the environment record hands them in choose how the first
// rendition, light grey on black, is sent.
TEST(Session, TheEnvironmentRecordChoosesTheColours) {
    struct Case {
        const char* term;
        const char* colorTerm;
        bool noColor;
        const char* rendition;
        bool windowsConsole = false;
    };
    const Case cases[] = {
        {"xterm", "", false, "\x1b[0;37;40m"},
        {"xterm-256color", "", false, "\x1b[0;38;5;248;48;5;16m"},
        {"xterm-256color", "truecolor", false, "\x1b[0;38;2;170;170;170;48;2;0;0;0m"},
        {"xterm-256color", "truecolor", true, "\x1b[0m"},
        {"linux", "24bit", false, "\x1b[0;37;40m"},
        // A Windows console's TERM was set for another terminal; COLORTERM still declares.
        {"xterm-256color", "", false, "\x1b[0;37;40m", true},
        {"", "truecolor", false, "\x1b[0;38;2;170;170;170;48;2;0;0;0m", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("TERM=") + c.term + " COLORTERM=" + c.colorTerm +
                     (c.windowsConsole ? " on a Windows console" : ""));
        FakeSessionIo io;
        io.handles = atTerminal();
        io.handles.unsetTermIsDumb = !c.windowsConsole;
        platform::Environment env = environment(c.term);
        env.colorTerm = c.colorTerm;
        env.noColor = c.noColor;
        platform::Session session(io, env);
        session.present(screenWith("\fHELLO"));  // a clear, then text
        EXPECT_NE(io.written("screen").find(std::string(c.rendition) + "\x1b[2J"),
                  std::string::npos)
            << io.written("screen");
    }
}

TEST(Session, TerminalWithoutCursorAddressingIsPrintedAsOnATeletype) {
    struct Case {
        const char* term;
        bool unsetTermIsDumb;
        bool takesSequences;
        bool live;
    };
    const Case cases[] = {
        {"xterm", true, true, true},
        {"dumb", true, true, false},
        {"", true, true, false},  // TERM unset on POSIX
        {"", false, true, true},  // a Windows console, which sets no TERM
        // A console that turns out to understand no sequences.
        {"xterm", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("TERM=") + c.term + (c.takesSequences ? "" : ", no sequences"));
        FakeSessionIo io;
        io.handles = atTerminal();
        io.handles.unsetTermIsDumb = c.unsetTermIsDumb;
        io.takesSequences = c.takesSequences;
        platform::Session session(io, environment(c.term));
        session.present(screenWith("HELLO"));
        const std::string shown = io.written("screen");
        EXPECT_NE(shown.find("HELLO"), std::string::npos);
        EXPECT_EQ(shown.find('\x1b') != std::string::npos, c.live) << shown;
        // What a fatal signal writes back is prepared wherever TERM says the screen is drawn.
        EXPECT_EQ(!io.restoreBytes.empty(), c.live || !c.takesSequences);
    }
}

TEST(Session, FinalScreenGoesToStandardOutputAsTextWhenItIsNoTerminal) {
    struct Case {
        const char* name;
        Handles handles;
        bool text;
    };
    Handles closedOutput = terminalToFile();
    closedOutput.outputOpen = false;
    const Case cases[] = {
        {"typed at the terminal, written to a file", terminalToFile(), true},
        {"from a pipe to a file", pipeToFile(), true},
        {"standard output closed", closedOutput, false},
        {"typed at the terminal, shown there", atTerminal(), false},
        {"from a pipe, shown on the terminal", pipeToTerminal(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionIo io;
        io.handles = c.handles;
        platform::Session session(io, environment());
        console::ConsoleState state = screenWith("HELLO");
        session.present(state);
        console::writeBytes(state, "\rREPORT");
        session.close(state);

        std::string text;
        platform::appendScreenText(state, text);
        EXPECT_EQ(io.written("output"), c.text ? text : "");
        // The terminal's screen is finished and the terminal given back before the text, which
        // may wait; nothing is drawn where there is no screen.
        const std::vector<std::string> last(io.calls.end() - (c.text ? 3 : 2), io.calls.end());
        const std::string finish = c.handles.screenTerminal ? "screen" : "take";
        std::vector<std::string> expected{finish, "give back", "output"};
        if (!c.text) expected.pop_back();
        EXPECT_EQ(last, expected);
        EXPECT_EQ(io.written("screen").empty(), !c.handles.screenTerminal);
    }
}

TEST(Session, KeysAConsoleReportsAsEventsAreTakenInOrder) {
    Events typed;
    typed.keys = {console::PcKey{'Y', 0}, console::enterKey};
    Events typedThenBreak = typed;
    typedThenBreak.breakKey = true;
    FakeSessionIo io;
    io.handles = atTerminal();
    io.reads = {interruptedBy(typed), interruptedBy(typedThenBreak)};
    platform::Session session(io, environment());
    // The break among a console's keys drops those typed ahead with it.
    EXPECT_EQ(takeAll(session), "Y\r|");
}

TEST(Session, SequenceCutOffByTheWaitIsEscThenTypedKeysOnlyFromATerminal) {
    // JOHNX, ESC [, nothing for longer than the wait, then D: a terminal gives the Esc and "[D";
    // a pipe waits for no time, and the D ends the Left arrow (shown as its character, 0) that
    // it began.
    const KeysCase cases[] = {
        {"terminal",
         atTerminal(),
         {bytes("JOHNX\x1b["), nothing(ReadResult::Timeout), bytes("D"), nothing(ReadResult::End)},
         "JOHNXe[D|"},
        {"pipe",
         pipeToTerminal(),
         {bytes("JOHNX\x1b["), nothing(ReadResult::Timeout), bytes("D"), nothing(ReadResult::End)},
         std::string("JOHNX\0|", 7)},
        // At the end of a pipe's keys a partial sequence stays one ignored key.
        {"pipe, end",
         pipeToTerminal(),
         {bytes("AB\x1bO"), nothing(ReadResult::End)},
         std::string("AB\0|", 4)},
    };
    expectKeysTaken(cases);
}

TEST(Session, SshWithoutATerminalSaysSoOnStandardErrorFirst) {
    struct Case {
        const char* name;
        Handles handles;
        bool sshConnection;
        bool sshTerminal;
        bool notice;
    };
    const Case cases[] = {
        {"ssh host miaid", pipeToFile(), true, false, true},
        {"ssh host miaid, output to the terminal", pipeToTerminal(), true, false, true},
        {"ssh -t host miaid", atTerminal(), true, true, false},
        {"ssh -t host miaid <keys", pipeToTerminal(), true, true, false},
        // A terminal without SSH_TTY (one opened inside the session by hand): nothing to say.
        {"keys typed at a terminal", atTerminal(), true, false, false},
        {"scripted, no ssh", pipeToFile(), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionIo io;
        io.handles = c.handles;
        io.reads = {nothing(ReadResult::End)};
        platform::Environment env = environment();
        env.sshConnection = c.sshConnection;
        env.sshTerminal = c.sshTerminal;
        platform::Session session(io, env);
        session.present(screenWith("HELLO"));
        EXPECT_FALSE(session.waitKey().has_value());
        session.close(screenWith("HELLO"));
        const std::string errors = io.written("error");
        if (c.notice) {
            // Two lines that an 80-column terminal shows whole.
            EXPECT_EQ(errors,
                      "miaid: no terminal: answers are read from standard input\n"
                      "and the screen is written at the end (use ssh -t)\n");
            ASSERT_FALSE(io.calls.empty());
            EXPECT_EQ(io.calls.front(), "error");
        } else {
            EXPECT_EQ(errors, "");
        }
    }
}

// Keys typed at a POSIX terminal: its bytes, in which it can mark a paste.
Handles atByteTerminal() {
    Handles handles = atTerminal();
    handles.terminalBytes = true;
    return handles;
}

TEST(Session, PastesAreMarkedOnlyWhereTheKeysAreTheTerminalsBytes) {
    constexpr std::string_view pasteOn = "\x1b[?2004h";
    constexpr std::string_view pasteOff = "\x1b[?2004l";
    struct Case {
        const char* name;
        Handles handles;
        bool marked;
    };
    const Case cases[] = {
        {"typed at a terminal", atByteTerminal(), true},
        {"a console's key events", atTerminal(), false},
        {"keys from a pipe",
         [] {
             Handles h = pipeToTerminal();
             h.terminalBytes = true;
             return h;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionIo io;
        io.handles = c.handles;
        platform::Session session(io, environment());
        const console::ConsoleState state = screenWith("HELLO");
        session.present(state);
        EXPECT_EQ(io.written("screen").find(pasteOn) != std::string::npos, c.marked);
        // What a fatal signal writes turns it off again.
        EXPECT_EQ(io.restoreBytes.find(pasteOff) != std::string::npos, c.marked);
        session.close(state);
        EXPECT_EQ(io.written("screen").find(pasteOff) != std::string::npos, c.marked);
    }
}

TEST(Session, TheEndReadsAndDropsWhatIsStillComing) {
    Events breakKey;
    breakKey.breakKey = true;
    struct Case {
        const char* name;
        Handles handles;
        std::vector<testing_session::Read> reads;
        std::size_t readsLeft;       // what was left unread for the shell
        std::int64_t droppingForMs;  // from the close to the terminal given back
        bool takenOver = false;      // another program holds the terminal at the end
    };
    const std::string paste = "\x1b[200~\rJO\x1c";
    const Case cases[] = {
        {"a paste open: up to its end marker, then 150 ms of quiet",
         atByteTerminal(),
         {bytes(paste), bytes("echo 1\r"), bytes("echo 2\r\x1b[201~"), bytes("echo 3\r")},
         0,
         150},
        {"a paste whose end never comes: 5 s", atByteTerminal(), {bytes(paste)}, 0, 5000},
        {"no paste: until 150 ms pass with nothing",
         atByteTerminal(),
         {bytes("\rJO\x1c"), bytes("echo 1\r"), bytes("echo 2\r")},
         0,
         150},
        {"a break signal ends the dropping",
         atByteTerminal(),
         {bytes(paste), interruptedBy(breakKey), bytes("echo 1\r")},
         1,
         0},
        {"a hang-up: nothing to read",
         atByteTerminal(),
         {bytes("\rJO\x1c"), nothing(ReadResult::End), bytes("echo 1\r")},
         1,
         0},
        // A console's keys are flushed when it is given back; a pipe's are no terminal's.
        {"a pager took the terminal over: its keys are its own",
         atByteTerminal(),
         {bytes("\rJO\x1c"), bytes("q")},
         1,
         0,
         true},
        {"a console", atTerminal(), {bytes("\rJO\x1c"), bytes("echo 1\r")}, 1, 0},
        {"keys from a pipe", pipeToTerminal(), {bytes("\rJO\x1c")}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionIo io;
        io.handles = c.handles;
        io.reads.assign(c.reads.begin(), c.reads.end());
        platform::Session session(io, environment());
        const console::ConsoleState state = screenWith("JO");
        session.present(state);
        // From a terminal the break counts as it is read, before the keys typed with it.
        EXPECT_EQ(takeAll(session), c.handles.keysFromTerminal ? "|" : "\rJO|");
        session.discardPendingKeys();
        if (c.takenOver) io.holding = platform::io::Holder::Other;
        const std::int64_t closing = io.nowMs;
        EXPECT_EQ(session.close(state), 0);
        EXPECT_EQ(io.reads.size(), c.readsLeft);
        EXPECT_EQ(io.nowMs - closing, c.droppingForMs);
        // Modes that another program set are its own to give back.
        EXPECT_EQ(io.calls.back(), c.takenOver ? "screen" : "give back");
        // The break's own drop of keys typed ahead is left to the end where it reads them.
        EXPECT_EQ(std::count(io.calls.begin(), io.calls.end(), "drop"),
                  c.handles.keysFromTerminal && c.handles.terminalBytes ? 0 : 1);
    }
}

TEST(Session, AProgramThatSetsModesOfItsOwnHasTakenTheTerminalOver) {
    FakeSessionIo io;
    io.handles = terminalToFile();
    io.reads = {nothing(ReadResult::Timeout), bytes("A"), bytes("\x1c")};
    platform::Session session(io, environment());
    const console::ConsoleState state = screenWith("HELLO");
    session.present(state);
    // While a pager on the output may take the terminal, a long key wait looks at the modes
    // every 200 ms.
    EXPECT_EQ(session.waitKey(), (console::PcKey{'A', 0}));
    EXPECT_EQ(io.readTimeouts, (std::vector<std::int64_t>{200, 200}));
    // It has set modes of its own: they are noted, not fought, and what it wrote is painted
    // over, whole; then the key waits are the program's own again.
    io.holding = platform::io::Holder::Other;
    io.calls.clear();
    io.writes.clear();
    EXPECT_EQ(takeAll(session), "|");
    ASSERT_GE(io.calls.size(), 2U);
    EXPECT_EQ(io.calls[0], "note");
    EXPECT_EQ(io.calls[1], "screen");
    EXPECT_NE(io.writes[1].find("HELLO"), std::string::npos);
    // Its keys are its own: the break does not flush them.
    session.discardPendingKeys();
    EXPECT_EQ(std::count(io.calls.begin(), io.calls.end(), "drop"), 0);
    EXPECT_EQ(io.readTimeouts.back(), -1);
}

TEST(Session, APagerOnTheFinalTextEndsBeforeTheProgramDrawsItsEnd) {
    using platform::io::Holder;
    Events term;
    term.breakKey = true;
    Events stop;
    stop.stop = true;
    struct Case {
        const char* name;
        bool pagerFirst;      // the pager had the terminal before the program
        bool seenLate;        // it set its modes after the last key wait looked
        int outputFailure;    // what the final text meets
        std::int64_t endsMs;  // when the pager ends, giving back the modes it found
        std::size_t unread;   // keys typed for the pager and not read
        std::vector<Events> duringSleeps;
        std::vector<std::string> calls;  // from the final text on
        std::int64_t waitedMs;
        std::int64_t jobEndsMs = -1;  // when the other programs of the job have all ended
    };
    const std::vector<std::string> afterPager{"output", "close output", "screen", "give back"};
    const Case cases[] = {
        {"a pager that took the terminal over, until q",
         false,
         false,
         0,
         3000,
         0,
         {},
         afterPager,
         3000},
        {"one seen only at the end", false, true, 0, 3000, 0, {}, afterPager, 3000},
        // It found the program's modes and put them back; one that had the terminal first put
        // back the shell's, which are left as they are.
        {"a pager that had the terminal first, until q",
         true,
         false,
         0,
         3000,
         0,
         {},
         {"give back", "output", "close output", "screen"},
         3000},
        {"a pager gone before the end", false, false, EPIPE, -1, 0, {}, afterPager, 0},
        {"a pager gone after the text: keys lie unread",
         false,
         false,
         0,
         -1,
         3,
         {},
         afterPager,
         1000},
        {"a pager gone after the text, with the rest of the job",
         false,
         false,
         0,
         -1,
         0,
         {},
         afterPager,
         300,
         300},
        {"a pager-first one gone after the text, with the rest of the job",
         true,
         false,
         0,
         -1,
         0,
         {},
         {"give back", "output", "close output", "screen"},
         300,
         300},
        {"a signal that ends the run",
         false,
         false,
         0,
         -1,
         0,
         {{}, term},
         {"output", "close output", "events", "screen", "give back"},
         100},
        {"a stop: stopped with the pager",
         false,
         false,
         0,
         500,
         0,
         {stop},
         {"output", "close output", "events", "suspend", "retake", "screen", "give back"},
         500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionIo io;
        io.handles = terminalToFile();
        io.foundProgramModes = c.pagerFirst;
        io.reads = {bytes("A"), bytes("\x1c")};
        io.outputFailure = c.outputFailure;
        io.unread = c.unread;
        io.duringSleeps.assign(c.duringSleeps.begin(), c.duringSleeps.end());
        platform::Session session(io, environment());
        const console::ConsoleState state = screenWith("REPORT");
        session.present(state);
        if (!c.pagerFirst && !c.seenLate) io.holding = Holder::Other;
        EXPECT_EQ(takeAll(session), "A|");
        if (c.seenLate) io.holding = Holder::Other;
        io.calls.clear();
        io.writes.clear();
        const std::int64_t closing = io.nowMs;
        if (c.endsMs >= 0) {
            io.changesAtMs = closing + c.endsMs;
            io.laterHolding = c.pagerFirst ? Holder::Other : Holder::Program;
        }
        if (c.jobEndsMs >= 0) io.jobPartnersEndAtMs = closing + c.jobEndsMs;
        EXPECT_EQ(session.close(state), 0);
        EXPECT_EQ(io.callsFrom(c.pagerFirst ? "give back" : "output"), c.calls);
        EXPECT_EQ(io.nowMs - closing, c.waitedMs);
        // The program's end, drawn last: the alternate screen left, the report copied.
        EXPECT_NE(io.written("screen").find(leaveAlternateScreen), std::string::npos);
    }
}

TEST(Session, AFinalTextThatCannotBeWrittenFailsTheRun) {
    using platform::io::WriteResult;
    Events term;
    term.breakKey = true;
    Events resize;
    resize.resize = true;
    struct Case {
        const char* name;
        std::vector<testing_session::Write> writes;
        int failure;
        int status;
        std::string message;
        std::int64_t waitedMs;
    };
    const Case cases[] = {
        {"written", {}, 0, 0, "", 0},
        {"a full disk",
         {},
         ENOSPC,
         1,
         "miaid: the report could not be written: No space left on device\n",
         0},
        {"an I/O error",
         {},
         EIO,
         1,
         "miaid: the report could not be written: Input/output error\n",
         0},
        // The reader went away (miaid | head): it took what it wanted.
        {"the reader gone", {}, EPIPE, 0, "", 0},
        {"open only for reading",
         {},
         EBADF,
         1,
         "miaid: the report could not be written: Bad file descriptor\n",
         0},
        // A reader that reads nothing holds the end for 2 s at most.
        {"a reader that takes nothing",
         {takesThen(10, WriteResult::Timeout)},
         0,
         1,
         "miaid: the report could not be written: standard output did not take it within 2 s\n",
         2000},
        {"ended by a signal while it waits",
         {takesThen(10, WriteResult::Interrupted, term)},
         0,
         1,
         "miaid: the report could not be written: the run was ended before standard output took "
         "it\n",
         0},
        {"a resize while it waits", {takesThen(10, WriteResult::Interrupted, resize)}, 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionIo io;
        io.handles = terminalToFile();
        io.outputFailure = c.failure;
        io.outputWrites.assign(c.writes.begin(), c.writes.end());
        platform::Session session(io, environment());
        const console::ConsoleState state = screenWith("REPORT");
        session.present(state);
        const std::int64_t closing = io.nowMs;
        EXPECT_EQ(session.close(state), c.status);
        EXPECT_EQ(io.nowMs - closing, c.waitedMs);
        // The text is written once the terminal is given back, and so is the message.
        const std::vector<std::string> calls = io.callsFrom("give back");
        ASSERT_FALSE(calls.size() < 2);
        EXPECT_EQ(calls[1], "output");
        EXPECT_EQ(calls.back(), c.message.empty() ? "output" : "error");
        EXPECT_EQ(io.written("error"), c.message);
    }
}

}  // namespace
