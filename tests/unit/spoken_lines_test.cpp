// The text for screen readers, read from the teletype's bytes: each line once it is complete,
// a prompt once the program waits, then only the answer when its line ends.
#include "platform/web/spoken_lines.hpp"

#include <gtest/gtest.h>

namespace {

using Said = std::vector<std::string>;

TEST(SpokenLines, CompleteLinesAreSaidTrimmedAndBlankOnesNot) {
    platform::SpokenLines lines;
    Said said;
    hearPrinted(lines, "   **** WARNING ****\r\n\r\n\r\n   clinical", said);
    EXPECT_EQ(said, (Said{"**** WARNING ****"}));
    hearPrinted(lines, " practice\r\n", said);
    EXPECT_EQ(said, (Said{"**** WARNING ****", "clinical practice"}));
}

TEST(SpokenLines, APromptIsSaidOnceAndItsAnswerWhenTheLineEnds) {
    platform::SpokenLines lines;
    Said said;
    hearPrinted(lines, "NAME      ? ", said);
    hearPrompt(lines, said);
    EXPECT_EQ(said, (Said{"NAME      ?"}));
    // Typed, corrected with Backspace (BS blank BS), and ended with Enter.
    hearPrinted(lines, "JOX", said);
    hearPrinted(lines, "\b \bHN", said);
    hearPrinted(lines, "\r\n", said);
    EXPECT_EQ(said, (Said{"NAME      ?", "JOHN"}));
    // An empty answer says nothing more.
    hearPrinted(lines, "SEX ? ", said);
    hearPrompt(lines, said);
    hearPrinted(lines, "\r\n", said);
    EXPECT_EQ(said.back(), "SEX ?");
    EXPECT_EQ(said.size(), 3u);
}

TEST(SpokenLines, AnAnswerErasedIntoThePromptIsSaidFromWhereItStarts) {
    platform::SpokenLines lines;
    Said said;
    hearPrinted(lines, "AB", said);
    hearPrompt(lines, said);
    hearPrinted(lines, "\b \bXY\r\n", said);
    EXPECT_EQ(said, (Said{"AB", "XY"}));
}

TEST(SpokenLines, AGlyphSplitBetweenTwoPrintsIsOneCharacter) {
    platform::SpokenLines lines;
    Said said;
    hearPrinted(lines, "\xE2\x99", said);
    hearPrinted(lines, "\xA5 \xC3\x87\r\n", said);
    EXPECT_EQ(said, (Said{"\u2665 \u00C7"}));
}

}  // namespace
