/*
 * Runs one console session in the page by passing each state along two paths. The changed cells
 * are drawn first; then the teletype prints the same state, and the lines it feeds become speech.
 * A key wait speaks the pending prompt before it takes a key. Texts gather in said until sayHeard
 * sends and clears them.
 */
#include "platform/web/web_session.hpp"

#include <emscripten.h>

#include <cstdint>

#include "platform/terminal/screen_text.hpp"

// The page's side, in page.js. A key travels as the PC keyboard's character code plus 256 times
// its extended code; noKey and breakKey stand for no key queued and the break key.
EM_JS(void, pageBegin, (), { Module.miaidPage.begin(); });
// The pointer is a byte address, so it is divided by 4 to index 32-bit numbers: address 4096 and 3
// cells give entries 1024 to 1029. The subarray is a view of the program's memory, not a copy, and
// holds these cells only until the next update is collected.
EM_JS(void, pageShow,
      (const std::uint32_t* places, int count, const char* glyphs, int row, int column,
       int cursorShown),
      {
          Module.miaidPage.show(HEAPU32.subarray(places >> 2, (places >> 2) + 2 * count),
                                UTF8ToString(glyphs), row, column, cursorShown);
      });
EM_JS(void, pageSay, (const char* text), { Module.miaidPage.say(UTF8ToString(text)); });
EM_JS(void, pageAnswer, (const char* text, int length),
      { Module.miaidPage.answer(UTF8ToString(text, length)); });
EM_JS(int, pageTakeKey, (), { return Module.miaidPage.takeKey(); });
EM_ASYNC_JS(int, pageNextKey, (), { return await Module.miaidPage.nextKey(); });
EM_JS(int, pageBreakPressed, (), { return Module.miaidPage.breakPressed(); });
EM_JS(void, pageDiscardKeys, (), { Module.miaidPage.discardKeys(); });
EM_JS(void, pageEnd, (const char* text), { Module.miaidPage.end(UTF8ToString(text)); });

namespace platform {
namespace {

constexpr int noKey = -2;
constexpr int breakKey = -1;

}  // namespace

WebSession::WebSession() {
    teletype.keepsFedLines = true;
    pageBegin();
}

void WebSession::sayHeard() {
    for (const std::string& text : said)
        pageSay(text.c_str());
    said.clear();
}

void WebSession::show(const console::ConsoleState& state) {
    collectCellUpdate(cells, state, update);
    const auto count = static_cast<int>(update.places.size() / 2);
    pageShow(update.places.data(), count, update.glyphs.c_str(), state.cursorRow,
             state.cursorColumn, state.cursorVisible ? 1 : 0);
}

void WebSession::present(const console::ConsoleState& state) {
    show(state);
    printed.clear();
    renderTeletype(teletype, state, printed);
    hearFedLines(spoken, teletype, said);
    sayHeard();
}

std::optional<console::PcKey> WebSession::waitKey() {
    hearKeyWait(spoken, teletype, said);
    sayHeard();
    // The line belongs to the caller of followAnswers and must outlive every later wait; until
    // that call nothing is sent.
    if (answer != nullptr) pageAnswer(answer->characters.data(), answer->length);
    int key = pageTakeKey();
    // A queued key is taken at once; only an empty queue suspends the program.
    if (key == noKey) key = pageNextKey();
    // Must come before the split below, which would turn -1 into character 255 with extended code
    // 255.
    if (key == breakKey) return std::nullopt;
    // For example, 18432 is 72 * 256 + 0: character 0, extended code 72.
    const console::PcKey pcKey{static_cast<std::uint8_t>(key & 0xFF),
                               static_cast<std::uint8_t>(key >> 8)};
    hearKey(spoken, pcKey);
    return pcKey;
}

bool WebSession::breakRequested() {
    return pageBreakPressed() != 0;
}

void WebSession::discardPendingKeys() {
    pageDiscardKeys();
}

void WebSession::close(const console::ConsoleState& finalState) {
    show(finalState);
    printed.clear();
    // Finishing can feed further lines, so they are heard and said before the page is told of the
    // end.
    finishTeletype(teletype, finalState, printed);
    hearFedLines(spoken, teletype, said);
    sayHeard();
    // The whole run as text, the rows that scrolled off included, for the printed copy.
    std::string text;
    appendScreenText(finalState, text);
    pageEnd(text.c_str());
}

}  // namespace platform
