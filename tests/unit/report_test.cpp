// The report screen: its layout, the finding texts in two columns, the sex word, the class word
// and its colour, long details that push the report down, and how a run ends on it.
#include "assessment/report.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "assessment/probability_model.hpp"
#include "assessment/run_flow.hpp"
#include "console/screen.hpp"
#include "question_order.hpp"
#include "test_console.hpp"

namespace {

using assessment::Assessment;
using assessment::Finding;
using assessment::Findings;
using console::RunEnd;
using testing_console::TestConsole;

using testing_assessment::questionOrder;

// An assessment with these codes (digits in question order) and its probability computed.
Assessment assessmentWith(std::string_view codes, std::string_view sex = "M") {
    Assessment a;
    a.patient = {"JOHN SMITH", std::string(sex), 45, "1/2/86", "DR JONES"};
    for (std::size_t i = 0; i < questionOrder.size(); ++i)
        (a.findings.*questionOrder[i]).code = codes[i] == '1' ? 1.0f : 2.0f;
    TestConsole scratch;
    assessment::computeProbability(scratch.console, a);
    return a;
}

// Shows the report as the run does, in brown on a screen full of other text.
void showReport(TestConsole& t, const Assessment& a) {
    testing_console::fillScreen(t.console.screen, 'x');
    console::setForeground(t.console, console::PcColour::brown, 0);
    EXPECT_FALSE(testing_console::runEndOf([&] { assessment::showReport(t.console, a); }));
}

// The lines typed for these codes: a skipped question gets none.
std::string answersFor(std::string_view codes) {
    std::string keys;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const bool skipped = (i == 2 && codes[1] == '1') || (i == 5 && codes[4] == '1');
        if (!skipped) keys += codes[i] == '1' ? "Y\n" : "N\n";
    }
    return keys;
}

const std::string details = "\nJOHN SMITH\nM\n45\n1/2/86\nDR JONES\n";

std::string pad(std::string_view text, std::size_t width) {
    std::string padded(text);
    padded.resize(width, ' ');
    return padded;
}

std::vector<std::string> screenRows(const TestConsole& t) {
    std::vector<std::string> rows;
    for (int row = 1; row <= console::screenRows; ++row)
        rows.push_back(t.row(row));
    return rows;
}

// Every question shown answered yes, sex M: the last line end has scrolled the date line out.
TEST(Report, WholeScreenWithASexWord) {
    TestConsole t;
    showReport(t, assessmentWith("112112111"));
    const std::vector<std::string> expected = {
        "",
        "PATIENT: JOHN SMITH                    DOCTOR/CLINIC:DR JONES",
        "",
        "AGE: 45  MALE",
        "",
        "   SYMPTOMS                                ECG FINDINGS",
        "   ========                                ============",
        "HISTORY OF ANGINA                      T WAVES NORMAL",
        "PREVIOUS M.I.                          NO MAJOR T WAVE CHANGE",
        "LOCALIZED CHEST PAIN                   ST SEGMENT NORMAL.",
        "CHEST PAIN PRIMARY SYMPTOM             NO MAJOR ST SEGMENT ABNORMALITY",
        "DYSPNEA PRESENT",
        "",
        "",
        "",
        "   BASED ON THE ABOVE DATA THE PROBABILITY FOR AN ACUTE",
        "   MYOCARDIAL INFARCTION IS HIGH",
        "",
        "",
        "",
        "<The Usefulness of a Predictive Instrument to",
        "Reduce Inappropriate Admissions to the CCU,",
        "Vellmorand,et al,Ann Int Med,92(2)part 1:238-242,8/80>",
        "",
        "",
    };
    EXPECT_EQ(screenRows(t), expected);
    EXPECT_EQ(t.screenText().substr(0, 16), "   DATE: 1/2/86\n");
    EXPECT_EQ(t.console.screen.scrolledOff.count, 1);
    EXPECT_EQ(t.console.screen.cursorRow, 24);
    EXPECT_EQ(t.console.screen.cursorColumn, 1);
}

// Only exactly "M" or "F" gives a sex word; otherwise the report is one row shorter, nothing
// scrolls, and the date line stays on row 1.
TEST(Report, SexWord) {
    const struct {
        const char* sex;
        const char* ageRow;
    } cases[] = {
        {"M", "AGE: 45  MALE"}, {"F", "AGE: 45  FEMALE"}, {"m", "AGE: 45"},
        {"f", "AGE: 45"},       {"MALE", "AGE: 45"},      {"FEMALE", "AGE: 45"},
        {"", "AGE: 45"},        {"M ", "AGE: 45"},        {"MF", "AGE: 45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("sex \"") + c.sex + "\"");
        TestConsole t;
        showReport(t, assessmentWith("222222222", c.sex));
        const bool word = std::string_view(c.ageRow) != "AGE: 45";
        // With a sex word the blank row after the age is there, and the last line end scrolls
        // the window once; without one neither happens. The rows below end up in the same place.
        EXPECT_EQ(t.console.screen.scrolledOff.count, word ? 1 : 0);
        EXPECT_EQ(t.row(1), word ? "" : "   DATE: 1/2/86");
        EXPECT_EQ(t.row(word ? 4 : 5), c.ageRow);
        EXPECT_EQ(t.row(5), word ? "" : c.ageRow);
        EXPECT_EQ(t.row(6), "   SYMPTOMS                                ECG FINDINGS");
        EXPECT_EQ(t.row(21), "<The Usefulness of a Predictive Instrument to");
        EXPECT_EQ(t.row(23), "Vellmorand,et al,Ann Int Med,92(2)part 1:238-242,8/80>");
        EXPECT_EQ(t.row(24), "");
        EXPECT_EQ(t.console.screen.cursorRow, 24);
        EXPECT_EQ(t.console.screen.cursorColumn, 1);
    }
}

// Each finding shows its own text for code 1 and for code 2 in its own place: rows 9 to 13 of
// the report (8 to 12 here, where no sex word is shown), left from column 1, right from 40.
TEST(Report, FindingTextsInTwoColumns) {
    const struct {
        std::size_t question;  // place in question order
        int row;
        bool right;
        const char* yesText;
        const char* noText;
    } entries[] = {
        {8, 8, false, "HISTORY OF ANGINA", "NO HISTORY OF ANGINA"},
        {1, 8, true, "T WAVES NORMAL", "T WAVES ABNORMAL"},
        {0, 9, false, "PREVIOUS M.I.", "NO PREVIOUS M.I."},
        {2, 9, true, "T WAVE INVERSION>= 1mm OR >.25 R WAVE", "NO MAJOR T WAVE CHANGE"},
        {6, 10, false, "LOCALIZED CHEST PAIN", "CHEST PAIN NOT LOCALIZED (STERNUM)"},
        {4, 10, true, "ST SEGMENT NORMAL.", "ST SEGMENT ABNORMAL"},
        {7, 11, false, "CHEST PAIN PRIMARY SYMPTOM", "CHEST PAIN NOT PRIMARY SYMPTOM"},
        {5, 11, true, "MAJOR ST SEGMENT ABNORMALITY PRESENT", "NO MAJOR ST SEGMENT ABNORMALITY"},
        {3, 12, false, "DYSPNEA PRESENT", "NO DYSPNEA PRESENT"},
    };
    // Every finding no, then each one alone yes.
    for (int yesQuestion = -1; yesQuestion < 9; ++yesQuestion) {
        std::string codes(9, '2');
        if (yesQuestion >= 0) codes[static_cast<std::size_t>(yesQuestion)] = '1';
        SCOPED_TRACE(codes);
        TestConsole t;
        showReport(t, assessmentWith(codes, "none"));
        std::array<std::string, 13> left{};
        std::array<std::string, 13> right{};
        for (const auto& e : entries) {
            const bool yes = static_cast<int>(e.question) == yesQuestion;
            (e.right ? right : left)[static_cast<std::size_t>(e.row)] = yes ? e.yesText : e.noText;
        }
        for (int row = 8; row <= 12; ++row) {
            const auto r = static_cast<std::size_t>(row);
            const std::string expected = right[r].empty() ? left[r] : pad(left[r], 39) + right[r];
            EXPECT_EQ(t.row(row), expected) << "row " << row;
        }
    }
}

// "HIGH" is the only text in blinking red; everything else, the blank rows and the scrolled-in
// row included, stays brown. Exactly one class word is shown.
TEST(Report, ClassWordAndColoursOfAWholeRun) {
    const struct {
        const char* codes;
        const char* word;
    } cases[] = {
        {"112112111", "HIGH"},
        {"221121122", "MODERATELY HIGH"},
        {"122212121", "LESS THAN 50/50."},
        {"222222222", "UNLIKELY ACCORDING TO YOUR INPUT."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        TestConsole t(details + answersFor(c.codes));
        ASSERT_EQ(assessment::runAssessment(t.console), RunEnd::Normal);
        EXPECT_EQ(t.row(17), std::string("   MYOCARDIAL INFARCTION IS ") + c.word);
        const bool high = std::string_view(c.word) == "HIGH";
        for (int row = 1; row <= console::screenRows; ++row) {
            for (int column = 1; column <= console::screenColumns; ++column) {
                const bool inWord = high && row == 17 && column >= 29 && column <= 32;
                ASSERT_EQ(t.cell(row, column).attribute, inWord ? 0x84 : 0x06)
                    << "row " << row << " column " << column;
            }
        }
        EXPECT_EQ(t.console.screen.attribute, 0x06);
        EXPECT_EQ(t.console.screen.cursorRow, 24);
        EXPECT_EQ(t.console.screen.cursorColumn, 1);
        EXPECT_TRUE(t.console.screen.cursorVisible);
    }
}

// A name of up to 30 characters keeps the doctor/clinic label on its row; a longer name, or a
// doctor/clinic text that reaches column 80, moves the rest of the report down one row.
TEST(Report, LongDetailsMoveTheReportDown) {
    const std::string name30(30, 'N');
    const std::string name31(31, 'N');
    const std::string doctor26(26, 'D');
    const std::string doctor27(27, 'D');
    const std::string doctor28(28, 'D');
    const struct {
        const char* name;
        std::string patient;
        std::string doctor;
        std::vector<std::string> rows;  // rows 3 on, before the final scroll
    } cases[] = {
        {"30-character name",
         name30,
         "DR JONES",
         {"PATIENT: " + name30 + "DOCTOR/CLINIC:DR JONES", "", "AGE: 45  MALE"}},
        {"31-character name",
         name31,
         "DR JONES",
         {"PATIENT: " + name31, std::string(39, ' ') + "DOCTOR/CLINIC:DR JONES", "",
          "AGE: 45  MALE"}},
        {"26-character doctor",
         "JOHN SMITH",
         doctor26,
         {pad("PATIENT: JOHN SMITH", 39) + "DOCTOR/CLINIC:" + doctor26, "", "AGE: 45  MALE"}},
        {"27-character doctor",
         "JOHN SMITH",
         doctor27,
         {pad("PATIENT: JOHN SMITH", 39) + "DOCTOR/CLINIC:" + doctor27, "", "", "AGE: 45  MALE"}},
        {"28-character doctor",
         "JOHN SMITH",
         doctor28,
         {pad("PATIENT: JOHN SMITH", 39) + "DOCTOR/CLINIC:", doctor28, "", "AGE: 45  MALE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Assessment a = assessmentWith("112112111");
        a.patient.name = c.patient;
        a.patient.doctorClinic = c.doctor;
        TestConsole t;
        showReport(t, a);
        const int extra = static_cast<int>(c.rows.size()) - 3;
        // The final line end scrolls the window once, plus once for every extra row.
        const int scrolled = 1 + extra;
        EXPECT_EQ(t.console.screen.scrolledOff.count, scrolled);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const int row = 3 + static_cast<int>(i) - scrolled;
            if (row < 1) continue;  // scrolled out; the screen text below shows it
            EXPECT_EQ(t.row(row), c.rows[i]) << "report row " << 3 + i;
        }
        EXPECT_EQ(t.row(23), "Vellmorand,et al,Ann Int Med,92(2)part 1:238-242,8/80>");
        EXPECT_EQ(t.row(17), "   MYOCARDIAL INFARCTION IS HIGH");
        // The screen text keeps what scrolled out, so the top of the report is still there.
        const std::string text = t.screenText();
        EXPECT_EQ(text.substr(0, 17), "   DATE: 1/2/86\n\n");
    }
}

// The age as the number format writes it: a sign position, the digits and a trailing blank.
TEST(Report, AgeRow) {
    const struct {
        float age;
        const char* sex;
        const char* row;
    } cases[] = {
        {45, "M", "AGE: 45  MALE"},
        {0, "F", "AGE: 0  FEMALE"},
        {-7, "M", "AGE:-7  MALE"},
        {45.5f, "F", "AGE: 45.5  FEMALE"},
        {120, "", "AGE: 120"},
        {std::numeric_limits<float>::max(), "M", "AGE: 3.402823466385289E+038  MALE"},
    };
    for (const auto& c : cases) {
        Assessment a = assessmentWith("112112111", c.sex);
        a.patient.age = c.age;
        TestConsole t;
        showReport(t, a);
        const bool word = std::string_view(c.sex) == "M" || std::string_view(c.sex) == "F";
        EXPECT_EQ(t.row(word ? 4 : 5), c.row) << c.row;
    }
}

// A break typed right after the last answer is acted on at the report's first text: the screen
// has been cleared and the cursor placed, and nothing more is written.
TEST(Report, BreakPendingWhenTheReportBegins) {
    TestConsole t(details + answersFor("112112111") + "\x1c");
    EXPECT_EQ(assessment::runAssessment(t.console), RunEnd::Break);
    for (int row = 1; row <= console::screenRows; ++row)
        EXPECT_EQ(t.row(row), "") << "row " << row;
    EXPECT_EQ(t.console.screen.cursorRow, 1);
    EXPECT_EQ(t.console.screen.cursorColumn, 4);
    EXPECT_TRUE(t.console.screen.cursorVisible);
    EXPECT_EQ(t.screenText(), std::string(25, '\n'));
}

}  // namespace
