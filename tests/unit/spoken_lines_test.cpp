// The text for screen readers, from the line printer's paper: each line once the teletype has
// fed it (when the next line is printed, or the run ends), a prompt once the program waits, then
// only the answer.
#include "platform/web/spoken_lines.hpp"

#include <gtest/gtest.h>

#include "console/line_input.hpp"
#include "console/screen.hpp"
#include "test_console.hpp"

namespace {

using Said = std::vector<std::string>;

// A console printed on a teletype whose fed lines are heard, and a keyboard that types the
// given bytes, telling the spoken lines of each key wait and key as the page's session does.
struct Heard final : console::Keyboard {
    testing_console::TestConsole t;
    testing_console::TypedKeyboard typed;
    console::Console c{t.display, *this};
    platform::TeletypeState teletype;
    platform::SpokenLines spoken;
    Said said;

    explicit Heard(std::string_view keys = {}) : typed(keys) {
        teletype.keepsFedLines = true;
        t.display.onPresent = [this](const console::ConsoleState& state) {
            std::string bytes;
            platform::renderTeletype(teletype, state, bytes);
            platform::hearFedLines(spoken, teletype, said);
        };
    }
    std::optional<console::PcKey> waitKey() override {
        platform::hearKeyWait(spoken, teletype, said);
        const std::optional<console::PcKey> key = typed.waitKey();
        if (key) platform::hearKey(spoken, *key);
        return key;
    }
    bool breakRequested() override { return typed.breakRequested(); }
    void discardPendingKeys() override { typed.discardPendingKeys(); }
};

TEST(SpokenLines, FedLinesAreSaidTrimmedAndBlankOnesNot) {
    Heard h;
    console::printText(h.c, "   **** WARNING ****");
    console::endLine(h.c);
    console::endLine(h.c);
    console::endLine(h.c);
    console::printText(h.c, "   clinical");
    EXPECT_EQ(h.said, (Said{"**** WARNING ****"}));
    console::printText(h.c, " practice");
    console::endLine(h.c);
    console::printText(h.c, "X");
    EXPECT_EQ(h.said, (Said{"**** WARNING ****", "clinical practice"}));
}

TEST(SpokenLines, APromptIsSaidOnceAndItsAnswerAsEnteredWhenTheLineEnds) {
    // Typed, corrected with Backspace and the Left arrow, and ended with Enter; then an empty
    // answer, which says nothing more.
    Heard h("JOX\bY\x1b[DHN\r\r");
    console::inputText(h.c, "NAME      ", true);
    EXPECT_EQ(h.said, (Said{"NAME      ?"}));
    console::inputText(h.c, "SEX", true);
    console::printText(h.c, "X");
    EXPECT_EQ(h.said, (Said{"NAME      ?", "JOHN", "SEX?"}));
}

TEST(SpokenLines, CodePage437IsSaidAsItsGlyphs) {
    Heard h;
    console::printText(h.c, "\x03 \x80");
    console::endLine(h.c);
    console::printText(h.c, "X");
    EXPECT_EQ(h.said, (Said{"\u2665 \u00C7"}));
}

}  // namespace
