// The questions as the user sees and answers them: prompts and columns, the two skip rules, how
// an answer is coded, and the store of the age.
#include "assessment/questionnaire.hpp"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assessment/run_flow.hpp"
#include "question_order.hpp"
#include "test_console.hpp"

namespace {

using assessment::Assessment;
using assessment::Finding;
using assessment::Findings;
using console::RunEnd;
using testing_console::runEndOf;
using testing_console::TestConsole;

// Typed lines, each ended with Enter.
std::string typed(std::initializer_list<std::string_view> lines) {
    std::string bytes;
    for (const std::string_view line : lines) {
        bytes += line;
        bytes += '\n';
    }
    return bytes;
}

using testing_assessment::questionOrder;

// The codes in question order, as digits: "112112111".
std::string codesOf(const Assessment& a) {
    std::string codes;
    for (const auto finding : questionOrder)
        codes += (a.findings.*finding).code == 1   ? '1'
                 : (a.findings.*finding).code == 2 ? '2'
                                                   : '?';
    return codes;
}

// The nine prompts as they stand on the screen, the "? " of the sternum question included.
const std::string previousMi = "HISTORY OF PREVIOUS M.I.? ( YES OR NO ) ";
const std::string tWavesNormal = "T WAVES NORMAL?                         ";
const std::string tWaveInversion = "T WAVES INVERTED >= 1mm OR >.25 R WAVE? ";
const std::string dyspnea = "DYSPNEA?                                ";
const std::string stNormal = "ST SEGMENT NORMAL?                      ";
const std::string stShift = "ST SEGMENT ELEVATED OR DEPRESSED >= 1mm?";
const std::string sternalPain = "CHEST PAIN LOCATION LOWER OR MID STERNUM? ";
const std::string painPrimary = "CHEST PAIN MOST IMPORTANT COMPLAINT?    ";
const std::string anginaHistory = "HISTORY OF ANGINA?                      ";

TEST(Questionnaire, DetailsPromptsAnswersFromColumn32ThenThreeBlankRows) {
    TestConsole t(typed({"GO ON", "JOHN SMITH", "M", "45", "1/2/86", "DR JONES"}));
    Assessment a;
    assessment::askPatientDetails(t.console, a);

    EXPECT_EQ(t.row(1), "NAME                         ? JOHN SMITH");
    EXPECT_EQ(t.row(2), "SEX    (M OR F)              ? M");
    EXPECT_EQ(t.row(3), "AGE (IN YEARS)               ? 45");
    EXPECT_EQ(t.row(4), "DATE  (ANY FORMAT)           ? 1/2/86");
    EXPECT_EQ(t.row(5), "DOCTOR/CLINIC                ? DR JONES");
    for (int row = 1; row <= 5; ++row)
        EXPECT_NE(t.cell(row, 32).character, ' ') << "row " << row;
    for (int row = 6; row <= 25; ++row)
        EXPECT_EQ(t.row(row), "") << "row " << row;
    EXPECT_EQ(t.console.screen.cursorRow, 9);
    EXPECT_EQ(t.console.screen.cursorColumn, 1);

    EXPECT_EQ(a.continueReply, "GO ON");
    EXPECT_EQ(a.patient.name, "JOHN SMITH");
    EXPECT_EQ(a.patient.sex, "M");
    EXPECT_EQ(a.patient.age, 45.0f);
    EXPECT_EQ(a.patient.date, "1/2/86");
    EXPECT_EQ(a.patient.doctorClinic, "DR JONES");
}

TEST(Questionnaire, DetailsAreStoredAsTyped) {
    TestConsole t(typed({"", "  smith, john", "male", "45 years", "\"12, MAY\"", ""}));
    Assessment a;
    assessment::askPatientDetails(t.console, a);
    EXPECT_EQ(a.continueReply, "");
    EXPECT_EQ(a.patient.name, "smith");
    EXPECT_EQ(a.patient.sex, "male");
    EXPECT_EQ(a.patient.age, 45.0f);
    EXPECT_EQ(a.patient.date, "12, MAY");
    EXPECT_EQ(a.patient.doctorClinic, "");
}

// The warning screen's pause echoes what is typed right after its prompt.
TEST(Questionnaire, PauseOnTheWarningScreenTypesAfterThePrompt) {
    TestConsole t("GO ON");  // the input ends before Enter: the run ends at the key wait
    EXPECT_EQ(assessment::runAssessment(t.console), RunEnd::Break);
    EXPECT_EQ(t.row(14), std::string(27, ' ') + "Press 'RETURN' to go on.GO ON");
    EXPECT_EQ(t.cell(14, 52).character, 'G');
    EXPECT_EQ(t.console.screen.cursorRow, 14);
    EXPECT_EQ(t.console.screen.cursorColumn, 57);
}

TEST(Questionnaire, EveryFindingPromptAndItsAnswerColumn) {
    TestConsole t(typed({"N", "N", "N", "N", "N", "N", "N", "N", "N"}));
    Assessment a;
    assessment::askFindings(t.console, a);
    const std::string prompts[] = {previousMi, tWavesNormal, tWaveInversion, dyspnea,      stNormal,
                                   stShift,    sternalPain,  painPrimary,    anginaHistory};
    for (int row = 1; row <= 9; ++row) {
        const std::string& prompt = prompts[row - 1];
        EXPECT_EQ(t.row(row), prompt + "N") << "row " << row;
        const int answerColumn = row == 7 ? 43 : 41;
        EXPECT_EQ(prompt.size(), static_cast<std::size_t>(answerColumn - 1));
        EXPECT_EQ(t.cell(row, answerColumn).character, 'N') << "row " << row;
    }
    EXPECT_EQ(t.row(10), "");
    EXPECT_EQ(codesOf(a), "222222222");
}

// A yes to T waves normal skips the inversion question, a yes to ST segment normal the shift
// question; the next question then takes the skipped one's row.
TEST(Questionnaire, SkipRules) {
    const struct {
        const char* name;
        std::string keys;
        std::vector<std::string> shown;
        const char* codes;
    } cases[] = {
        {"every question shown answered yes",
         typed({"Y", "Y", "Y", "Y", "Y", "Y", "Y"}),
         {previousMi, tWavesNormal, dyspnea, stNormal, sternalPain, painPrimary, anginaHistory},
         "112112111"},
        {"every question answered no",
         typed({"N", "N", "N", "N", "N", "N", "N", "N", "N"}),
         {previousMi, tWavesNormal, tWaveInversion, dyspnea, stNormal, stShift, sternalPain,
          painPrimary, anginaHistory},
         "222222222"},
        {"T waves normal, ST segment not",
         typed({"N", "YES", "N", "NO", "Y", "N", "N", "N"}),
         {previousMi, tWavesNormal, dyspnea, stNormal, stShift, sternalPain, painPrimary,
          anginaHistory},
         "212221222"},
        {"ST segment normal, T waves not",
         typed({"N", "N", "Y", "N", "Yes", "N", "N", "N"}),
         {previousMi, tWavesNormal, tWaveInversion, dyspnea, stNormal, sternalPain, painPrimary,
          anginaHistory},
         "221212222"},
        {"a lower-case yes does not skip",
         typed({"N", "y", "Y", "N", "yes", "Y", "N", "N", "N"}),
         {previousMi, tWavesNormal, tWaveInversion, dyspnea, stNormal, stShift, sternalPain,
          painPrimary, anginaHistory},
         "221221222"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestConsole t(c.keys);
        Assessment a;
        assessment::askFindings(t.console, a);
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            EXPECT_EQ(t.row(row).substr(0, c.shown[i].size()), c.shown[i]) << "row " << row;
        }
        EXPECT_EQ(t.row(static_cast<int>(c.shown.size()) + 1), "");
        EXPECT_EQ(codesOf(a), c.codes);
        if (c.codes[1] == '1') {
            EXPECT_EQ(a.findings.tWaveInversion.answerText, "");
        }
        if (c.codes[4] == '1') {
            EXPECT_EQ(a.findings.stShift.answerText, "");
        }
    }
}

// Typing Y or N in every order that nine answers allow reaches exactly the 288 sets of codes the
// model is built for, with seven to nine questions shown.
TEST(Questionnaire, AnswersReachExactlyThe288CodeSets) {
    std::set<std::string> reached;
    for (int bits = 0; bits < 512; ++bits) {
        std::string keys;
        for (int i = 0; i < 9; ++i)
            keys += ((bits >> i) & 1) != 0 ? "Y\n" : "N\n";
        TestConsole t(keys);
        Assessment a;
        assessment::askFindings(t.console, a);
        const std::string codes = codesOf(a);
        reached.insert(codes);
        int shown = 0;
        while (shown < 25 && !t.row(shown + 1).empty())
            ++shown;
        const int skipped = (codes[1] == '1' ? 1 : 0) + (codes[4] == '1' ? 1 : 0);
        EXPECT_EQ(shown, 9 - skipped) << codes;
    }
    EXPECT_EQ(reached.size(), 288u);
    for (const std::string& codes : reached) {
        EXPECT_FALSE(codes[1] == '1' && codes[2] == '1') << codes;
        EXPECT_FALSE(codes[4] == '1' && codes[5] == '1') << codes;
    }
}

// The answer's first character, byte for byte against a capital Y: no case folding and no
// trimming of its own.
TEST(CodeAnswer, FirstCharacterMustBeCapitalY) {
    const struct {
        const char* answer;
        assessment::FindingCode code;
    } cases[] = {
        {"Y", 1}, {"YES", 1},   {"Yes", 1},  {"YUP", 1}, {"Y ", 1},
        {"y", 2}, {"yes", 2},   {"", 2},     {"NO", 2},  {"N", 2},
        {"X", 2}, {"MAYBE", 2}, {" YES", 2}, {"\"Y", 2}, {"OK Y", 2},
    };
    for (const auto& c : cases) {
        TestConsole t;
        EXPECT_EQ(assessment::codeAnswer(t.console, c.answer), c.code) << '"' << c.answer << '"';
    }
}

// What the line input hands over is what is coded: leading blanks dropped, the text ended at a
// comma, quotes removed.
TEST(CodeAnswer, TypedAnswers) {
    const struct {
        const char* line;
        const char* answerText;
        assessment::FindingCode code;
    } cases[] = {
        {" YES", "YES", 1},
        {"YES, SLIGHTLY", "YES", 1},
        {"   Y", "Y", 1},
        {"\"YES\"", "YES", 1},
        {"", "", 2},
        {"y", "y", 2},
        {", YES", "", 2},
        {"NO, YES", "NO", 2},
        {"\" YES\"", " YES", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TestConsole t(typed({c.line}));
        Assessment a;
        // The input ends after the first answer: the run ends at the next question's key wait.
        EXPECT_EQ(runEndOf([&] { assessment::askFindings(t.console, a); }), RunEnd::Break);
        EXPECT_EQ(a.findings.previousMi.answerText, c.answerText);
        EXPECT_EQ(a.findings.previousMi.code, c.code);
    }
}

// An age too large for a single ends the run at its store, with the report line one empty row
// below the answer, in light grey; the date is never asked.
TEST(Questionnaire, AgeTooLargeForASingleIsError6BeforeTheDate) {
    std::string location;
    for (const char* age : {"1E39", "-1E39", "-5E40", "3.4028236E38"}) {
        SCOPED_TRACE(age);
        TestConsole t(typed({"", "JOHN", "M", age, "1/2/86", "DR JONES", "Y"}));
        EXPECT_EQ(assessment::runAssessment(t.console), RunEnd::RunTimeError);
        EXPECT_EQ(t.row(3), "AGE (IN YEARS)               ? " + std::string(age));
        EXPECT_EQ(t.row(4), "");
        const std::string report = t.row(5);
        const std::string start = "Error 6  at pgm-ctr: ";
        ASSERT_EQ(report.substr(0, start.size()), start);
        const std::string number = report.substr(start.size());
        EXPECT_FALSE(number.empty());
        EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << report;
        if (location.empty()) location = number;
        EXPECT_EQ(number, location) << "the same place has the same number";
        for (int column = 1; column <= static_cast<int>(report.size()) + 1; ++column)
            EXPECT_EQ(t.cell(5, column).attribute, 0x07) << "column " << column;
        EXPECT_EQ(t.cell(3, 1).attribute, 0x06);
        for (int row = 6; row <= 25; ++row)
            EXPECT_EQ(t.row(row), "") << "row " << row;
        EXPECT_EQ(t.console.screen.cursorRow, 5);
        EXPECT_EQ(t.console.screen.cursorColumn, static_cast<int>(report.size()) + 2);
    }
}

TEST(Questionnaire, AgeStoredAsASingle) {
    const struct {
        const char* typed;
        float age;
    } cases[] = {
        {"45", 45.0f},
        {"3.4028234E38", std::numeric_limits<float>::max()},
        {"3.40282356E38", std::numeric_limits<float>::max()},  // just below the overflow bound
        {"45.3", 45.3f},
        {"FORTY", 0.0f},
        {"-7", -7.0f},
    };
    for (const auto& c : cases) {
        TestConsole t(typed({"", "JOHN", "M", c.typed, "1/2/86", "DR JONES"}));
        Assessment a;
        assessment::askPatientDetails(t.console, a);
        EXPECT_EQ(a.patient.age, c.age) << c.typed;
        EXPECT_EQ(t.row(4), "DATE  (ANY FORMAT)           ? 1/2/86") << c.typed;
    }
}

}  // namespace
