// The session of one run in a browser page. The console's screen is drawn into the page's
// cells (page_cells), the lines a teletype would print are read to screen readers
// (spoken_lines, from the teletype's paper), and keys come from the page's key queue (page.js).
// Only the key wait gives the browser back its thread: it returns a promise that the next key
// resolves, and ASYNCIFY keeps the program's synchronous shape around it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "platform/terminal/teletype_renderer.hpp"
#include "platform/web/page_cells.hpp"
#include "platform/web/spoken_lines.hpp"

namespace platform {

class WebSession final : public console::Display, public console::Keyboard {
  public:
    // Takes the page's screen and keys for one run.
    WebSession();
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;
    ~WebSession() = default;

    void present(const console::ConsoleState& state) override;
    std::optional<console::PcKey> waitKey() override;
    bool breakRequested() override;
    void discardPendingKeys() override;

    // The line editor's buffer, which the page shows as the answer being typed at every key
    // wait, for screen readers to read back.
    void followAnswers(const console::InputLine& line) { answer = &line; }
    // Shows the final screen, says the rest, and tells the page that the run has ended.
    void close(const console::ConsoleState& finalState);

  private:
    void show(const console::ConsoleState& state);
    void sayHeard();

    PageCells cells;
    CellUpdate update;
    TeletypeState teletype;
    SpokenLines spoken;
    std::string printed;  // the teletype's bytes, which the page has no use for
    std::vector<std::string> said;
    const console::InputLine* answer = nullptr;
};

}  // namespace platform
