// The session of one run in a browser page. The console's screen is drawn into the page's
// cells (page_cells), the lines a teletype would print are read to screen readers
// (spoken_lines), and keys come from the page's key queue (page.js). Only the key wait gives
// the browser back its thread: it returns a promise that the next key resolves, and ASYNCIFY
// keeps the program's synchronous shape around it.
#include <emscripten.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/terminal/screen_text.hpp"
#include "platform/terminal/teletype_renderer.hpp"
#include "platform/web/page_cells.hpp"
#include "platform/web/spoken_lines.hpp"

// The page's side, in page.js. A key travels as the PC keyboard's character code plus 256 times
// its extended code; noKey and breakKey stand for no key queued and the break key.
EM_JS(void, pageBegin, (), { Module.miaidPage.begin(); });
EM_JS(void, pageShow,
      (const std::uint32_t* places, int count, const char* glyphs, int row, int column,
       int cursorShown),
      {
          Module.miaidPage.show(HEAPU32.subarray(places >> 2, (places >> 2) + 2 * count),
                                UTF8ToString(glyphs), row, column, cursorShown);
      });
EM_JS(void, pageSay, (const char* text), { Module.miaidPage.say(UTF8ToString(text)); });
EM_JS(int, pageTakeKey, (), { return Module.miaidPage.takeKey(); });
EM_ASYNC_JS(int, pageNextKey, (), { return await Module.miaidPage.nextKey(); });
EM_JS(int, pageBreakPressed, (), { return Module.miaidPage.breakPressed(); });
EM_JS(void, pageDiscardKeys, (), { Module.miaidPage.discardKeys(); });
EM_JS(void, pageEnd, (const char* text), { Module.miaidPage.end(UTF8ToString(text)); });

namespace platform {
namespace {

constexpr int noKey = -2;
constexpr int breakKey = -1;

struct WebSession {
    PageCells cells;
    CellUpdate update;
    TeletypeState teletype;
    SpokenLines spoken;
    std::string printed;
    std::vector<std::string> said;
    bool promptAhead = true;  // the next key wait is the first of a line input
};

WebSession session;

void sayWhatWasHeard() {
    for (const std::string& text : session.said)
        pageSay(text.c_str());
    session.said.clear();
}

void show(const console::ConsoleState& state) {
    collectCellUpdate(session.cells, state, session.update);
    const auto count = static_cast<int>(session.update.places.size() / 2);
    pageShow(session.update.places.data(), count, session.update.glyphs.c_str(), state.cursorRow,
             state.cursorColumn, state.cursorVisible ? 1 : 0);
}

class WebDisplay final : public console::Display {
  public:
    void present(const console::ConsoleState& state) override {
        show(state);
        session.printed.clear();
        renderTeletype(session.teletype, state, session.printed);
        hearPrinted(session.spoken, session.printed, session.said);
        sayWhatWasHeard();
    }
};

class WebKeyboard final : public console::Keyboard {
  public:
    std::optional<console::PcKey> waitKey() override {
        if (session.promptAhead) {
            hearPrompt(session.spoken, session.said);
            sayWhatWasHeard();
            session.promptAhead = false;
        }
        int key = pageTakeKey();
        if (key == noKey) key = pageNextKey();
        if (key == breakKey) return std::nullopt;
        const console::PcKey pcKey{static_cast<std::uint8_t>(key & 0xFF),
                                   static_cast<std::uint8_t>(key >> 8)};
        if (pcKey == console::enterKey) session.promptAhead = true;
        return pcKey;
    }

    bool breakRequested() override { return pageBreakPressed() != 0; }

    void discardPendingKeys() override { pageDiscardKeys(); }
};

WebDisplay display;
WebKeyboard keyboard;

}  // namespace

Session openSession() {
    session = WebSession{};
    pageBegin();
    return Session{display, keyboard};
}

void closeSession(const console::ConsoleState& finalState) {
    show(finalState);
    session.printed.clear();
    finishTeletype(session.teletype, finalState, session.printed);
    hearPrinted(session.spoken, session.printed, session.said);
    sayWhatWasHeard();
    // The whole run as text, the rows that scrolled off included, for the printed copy.
    std::string text;
    appendScreenText(finalState, text);
    pageEnd(text.c_str());
}

}  // namespace platform
