// The session of one run, the same on every platform: the console's display and keyboard, built
// around the system's I/O that it is handed (session_io.hpp), and the end of the run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "platform/environment.hpp"
#include "platform/session_io.hpp"
#include "platform/terminal/key_stream.hpp"
#include "platform/terminal/teletype_renderer.hpp"
#include "platform/terminal/terminal_renderer.hpp"

namespace platform {

enum class Screen : std::uint8_t { None, Live, Teletype };

struct SessionCore {
    explicit SessionCore(SessionIo& system) : io(system) {}

    SessionIo& io;
    bool keysFromTerminal = false;
    Screen screen = Screen::None;
    bool textAtEnd = false;     // the final screen goes to standard output as text
    bool hungUp = false;        // the terminal went away, or a hang-up was sent
    bool terminalGone = false;  // writing to it or reading it failed
    // The keys are a terminal's bytes: pastes are marked, and the rest of one still coming at
    // the end is read and dropped.
    bool readsPastes = false;
    // Standard output goes to another program while the keys are typed at the terminal: that
    // program (a pager) may share the terminal, having taken it before the program did...
    bool mayBeShared = false;
    bool pagerFirst = false;  // the terminal was found in another program's modes
    // ...or taking it over during the run: its modes are left to it.
    bool takenOver = false;
    // Follows every byte read for the paste markers: whether a paste is still coming.
    KeyDecoder paste;
    RendererState renderer;
    TeletypeState teletype;
    std::string out;
    // What the screen terminal has not taken yet, sent before anything else.
    std::string unsent;
    KeyStream keys;
    // Bytes read that the key queue had no room for yet, and keys read while a write waited:
    // a long paste is read a buffer at a time, not a key at a time.
    std::array<std::uint8_t, 4096> pending{};
    std::size_t pendingFirst = 0;
    std::size_t pendingCount = 0;
    // Events that came while a write waited, acted on at the next look.
    io::Events held;
    const console::ConsoleState* state = nullptr;  // the console's screen, once it was shown
};

// The console's two ports for one run.
class Session final : public console::Display, public console::Keyboard {
  public:
    // Takes over the terminal (or the pipes) for one run.
    Session(SessionIo& io, const Environment& environment);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() = default;

    void present(const console::ConsoleState& state) override;
    std::optional<console::PcKey> waitKey() override;
    bool breakRequested() override;
    void discardPendingKeys() override;

    // Shows the final screen as the end of the run leaves it, drops the keys still coming and
    // gives everything back. The exit status: 0, or 1 when the final text could not be written
    // to standard output (a message on standard error says why).
    int close(const console::ConsoleState& finalState);

  private:
    SessionCore core;
};

}  // namespace platform
