// What the session core asks of the system beneath it: the handles, the terminal's modes and
// signals, reading keys, writing, the window size. The core (session.cpp) is handed one
// SessionIo and is the same on every platform: the program hands it the system's own, SystemIo
// (platform.hpp), which POSIX and Windows each implement in a file of their own; the unit tests
// hand it a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/console.hpp"

namespace platform {
namespace io {

// Where the keys come from and where a screen can be drawn.
struct Handles {
    bool keysFromTerminal = false;  // standard input is a terminal: keys typed by the user
    bool outputIsTerminal = false;  // standard output is a terminal
    // A terminal to draw on: standard output, or the controlling terminal when only the keys
    // come from one (the run's text then goes to standard output at the end).
    bool screenTerminal = false;
    // Where TERM is unset a POSIX terminal is taken for one without cursor addressing; a
    // Windows console sets no TERM and understands the sequences.
    bool unsetTermIsDumb = false;
    // The keys typed at the terminal come as the bytes it sends (POSIX), so that it can mark a
    // paste among them; a console's keys come as events (Windows).
    bool terminalBytes = false;
    // Standard output is open, for writing or not: closed, it asks for no final text.
    bool outputOpen = true;
};

// What happened since the last look.
struct Events {
    bool hangUp = false;    // the terminal went away
    bool breakKey = false;  // the break key, or a signal that stands for it
    bool stop = false;      // a stop asked for from outside
    bool resume = false;    // continued after a stop the program did not see
    bool resize = false;    // the window changed its size
    // Keys that a console reports as events (Windows), in the order typed; a terminal's and a
    // pipe's keys come as bytes, from readKeys.
    std::vector<console::PcKey> keys;
};

// Adds `from` to `into`: its flags, and its keys after those held.
inline void mergeEvents(Events& into, const Events& from) {
    into.hangUp = into.hangUp || from.hangUp;
    into.breakKey = into.breakKey || from.breakKey;
    into.stop = into.stop || from.stop;
    into.resume = into.resume || from.resume;
    into.resize = into.resize || from.resize;
    if (!from.keys.empty()) into.keys.insert(into.keys.end(), from.keys.begin(), from.keys.end());
}

inline bool anyEvent(const Events& events) {
    return events.hangUp || events.breakKey || events.stop || events.resume || events.resize ||
           !events.keys.empty();
}

enum class ReadResult : std::uint8_t { Bytes, Timeout, Interrupted, End, Failed };

// How a write ended.
enum class WriteResult : std::uint8_t {
    All,          // every byte was written
    Keys,         // keys wait to be read at the terminal, which took nothing more meanwhile
    Interrupted,  // a signal came, or the break key at the screen's terminal: look at the events
    Timeout,      // the time ran out with bytes still unwritten
    Failed,       // the other side has gone
};

// Whose modes the keys' terminal is in, by the modes themselves.
enum class Holder : std::uint8_t {
    Program,  // the program's own, for the run
    Found,    // those found at the start
    Noted,    // another program's, as noted the last time they were seen
    Other,    // another program's, in the foreground
    Unknown,  // no modes were taken, they cannot be read, or the program is in the background
};

// The keys: typed at the terminal, or sent down a pipe.
class KeysIo {
  public:
    // Waits up to timeoutMs (forever when negative; not at all when 0) for keys, a break key on
    // the terminal or an event, then reads what is there without waiting again. Interrupted:
    // look at the events and ask again.
    virtual ReadResult readKeys(std::uint8_t* buffer, std::size_t size, std::size_t& count,
                                std::int64_t timeoutMs) = 0;
    // Drops the keys the terminal holds unread.
    virtual void dropTypedAhead() = 0;
    // How many bytes typed at the keys' terminal nobody has read yet; read by no one here.
    virtual std::size_t keysUnread() = 0;

  protected:
    ~KeysIo() = default;
};

// The terminal the screen is drawn on.
class ScreenIo {
  public:
    // Once the terminal is taken: whether the screen terminal understands cursor addressing. A
    // terminal understands what TERM promises; a Windows console may turn out not to.
    virtual bool screenTakesSequences() = 0;
    // Writes to the screen terminal what it takes, `written` saying how much. While it takes
    // nothing it waits up to timeoutMs (forever when negative) for room, for a signal, and, with
    // watchKeys, for keys typed at it; it never leaves a flag changed on a descriptor that
    // another program shares.
    virtual WriteResult writeScreen(std::string_view bytes, std::size_t& written,
                                    std::int64_t timeoutMs, bool watchKeys) = 0;
    // The screen terminal's window; false, with nothing written, when it cannot be known.
    virtual bool screenSize(int& rows, int& columns) = 0;

  protected:
    ~ScreenIo() = default;
};

// The terminal's modes, whoever holds them, and the program's place on the terminal (the
// foreground, a stop).
class ModesIo {
  public:
    // Takes the terminal over for the run: keys one by one with no echo and no signal keys, the
    // handlers for the signals that end, stop or resize the run, and what a fatal signal gives
    // back (`restoreBytes` written to the screen, then the modes as found). Nothing can end the
    // program between the first change to the terminal and the moment its restoring is in
    // place. True when the modes it found were a program's, not a shell's: keys one by one,
    // not edited as lines (a pager on the program's output that started first).
    virtual bool takeTerminal(const Handles& handles, std::string_view restoreBytes) = 0;
    // Whose modes the terminal is in now.
    virtual Holder holder() = 0;
    // Notes the modes the terminal is in now as another program's.
    virtual void noteHolder() = 0;
    // Notes the other programs of the run's job, those that do not wait for it (a pager on its
    // output, and whatever feeds the pager), so that jobPartnersEnded() can tell when they have
    // all ended. Where the system cannot tell, none are noted.
    virtual void noteJobPartners() = 0;
    // Whether the programs noted have all ended; false when none were noted.
    virtual bool jobPartnersEnded() = 0;
    // Gives the terminal back now in the modes it was found in, without waiting for output that
    // a terminal may never read, in the background too; once only. Keys left unread are
    // dropped, so that nothing typed for the program reaches the shell.
    virtual void giveTerminalBack() = 0;
    // Whether the program is in the terminal's foreground, where the screen is its own to
    // leave; true without a terminal.
    virtual bool inForeground() = 0;
    // A stop asked for from outside: the modes are given back first when the program holds the
    // terminal in the foreground, never when it runs in the background. Returns once the program
    // is continued.
    virtual void suspend() = 0;
    // After a continue: waits for the foreground when needed, then, with `modes`, sets the
    // program's modes again.
    virtual void retakeTerminal(bool modes) = 0;

  protected:
    ~ModesIo() = default;
};

// Standard output, where the final text goes, and standard error, where a notice goes.
class OutputIo {
  public:
    // Writes to standard output what it takes, as writeScreen does; Failed sets `error` to the
    // errno value of the failure (EPIPE when the reader has gone).
    virtual WriteResult writeOutput(std::string_view bytes, std::size_t& written,
                                    std::int64_t timeoutMs, int& error) = 0;
    // Closes standard output, and standard error where it is the same pipe: their reader (a
    // pager) sees the end of its input.
    virtual void closeOutput() = 0;
    // Writes to standard error, giving up on one that takes nothing for a second.
    virtual void writeError(std::string_view bytes) = 0;

  protected:
    ~OutputIo() = default;
};

}  // namespace io

// The system beneath one session, handed to the core: its keys, its screen, the terminal's
// modes and its output, and what they share: the handles, the events and the clock. Every call
// returns at once unless it says it waits.
class SessionIo : public io::KeysIo, public io::ScreenIo, public io::ModesIo, public io::OutputIo {
  public:
    using Handles = io::Handles;
    using Events = io::Events;
    using ReadResult = io::ReadResult;
    using WriteResult = io::WriteResult;
    using Holder = io::Holder;

    virtual ~SessionIo() = default;

    // Looks at the standard handles, and opens the controlling terminal when the keys are typed
    // at one while standard output goes elsewhere.
    virtual Handles openHandles() = 0;
    // Adds to `events` what happened since the last look: sets its flags and puts the keys a
    // console reported meanwhile after those it holds. Nothing in it is cleared, so that
    // events held from before stay.
    virtual void collectEvents(Events& events) = 0;
    // Sleeps up to timeoutMs, less when a signal comes.
    virtual void waitForEvents(std::int64_t timeoutMs) = 0;
    virtual std::int64_t monotonicMs() = 0;
};

}  // namespace platform
