/*
 * Prints a finished assessment as one screen of text from top to bottom, so the order of the calls
 * is the layout. Fixed tables pair each finding with its two wordings, and showReport sets the
 * tables side by side. The assessment is only read and just the risk class is worked out here, so
 * the findings must be coded and the probability stored beforehand.
 */
#include "assessment/report.hpp"

#include <array>
#include <string_view>

#include "assessment/error_locations.hpp"
#include "assessment/probability_model.hpp"
#include "assessment/questionnaire.hpp"
#include "console/arithmetic.hpp"
#include "console/screen.hpp"
#include "console/text_operations.hpp"

namespace assessment {
namespace {

using console::Console;

// The member pointer lets a table built at compile time name a field of whichever Findings is
// passed later. The place number follows question order, not table order: anginaHistory is shown
// first but asked last, so its test is 410 + 8 = 418.
struct FindingText {
    Finding Findings::*finding;
    std::string_view yesText;
    std::string_view noText;
    console::ErrorLocation test;
};

// The left column lists symptoms, the right column ECG findings.
constexpr std::array<FindingText, 5> leftColumn{{
    {&Findings::anginaHistory, "HISTORY OF ANGINA", "NO HISTORY OF ANGINA",
     at::findingTextTests + 8},
    {&Findings::previousMi, "PREVIOUS M.I.", "NO PREVIOUS M.I.", at::findingTextTests + 0},
    {&Findings::sternalPain, "LOCALIZED CHEST PAIN", "CHEST PAIN NOT LOCALIZED (STERNUM)",
     at::findingTextTests + 6},
    {&Findings::painPrimary, "CHEST PAIN PRIMARY SYMPTOM", "CHEST PAIN NOT PRIMARY SYMPTOM",
     at::findingTextTests + 7},
    {&Findings::dyspnea, "DYSPNEA PRESENT", "NO DYSPNEA PRESENT", at::findingTextTests + 3},
}};

// Must stay exactly one entry shorter than leftColumn: showReport loops over this size, then
// prints the last left entry alone.
constexpr std::array<FindingText, 4> rightColumn{{
    {&Findings::tWavesNormal, "T WAVES NORMAL", "T WAVES ABNORMAL", at::findingTextTests + 1},
    {&Findings::tWaveInversion, "T WAVE INVERSION>= 1mm OR >.25 R WAVE", "NO MAJOR T WAVE CHANGE",
     at::findingTextTests + 2},
    {&Findings::stNormal, "ST SEGMENT NORMAL.", "ST SEGMENT ABNORMAL", at::findingTextTests + 4},
    {&Findings::stShift, "MAJOR ST SEGMENT ABNORMALITY PRESENT", "NO MAJOR ST SEGMENT ABNORMALITY",
     at::findingTextTests + 5},
}};

// The whole-run fuzz target searches the final screen for the last line word for word, so a change
// there must be made in both.
constexpr std::array<std::string_view, 3> citation{
    "<The Usefulness of a Predictive Instrument to ",
    "Reduce Inappropriate Admissions to the CCU,",
    "Vellmorand,et al,Ann Int Med,92(2)part 1:238-242,8/80>",
};

// The stored code decides, not the answer's text; any code but yes gives noText.
std::string_view textFor(Console& console, const Findings& findings, const FindingText& entry) {
    return answeredYes(console, findings.*entry.finding, entry.test) ? entry.yesText : entry.noText;
}

void printLine(Console& console, std::string_view text) {
    console::printText(console, text);
    console::endLine(console);
}

}  // namespace

void showReport(Console& console, const Assessment& assessment) {
    const PatientDetails& patient = assessment.patient;
    console::clearScreen(console);
    console::locateCursor(console, 1, 4, at::reportCursor);

    console::printText(console, "DATE: ");
    console::printText(console, patient.date);
    console::endLine(console);
    console::endLine(console);

    console::printText(console, "PATIENT: ");
    console::printText(console, patient.name);
    console::tabToColumn(console, 40);
    console::printText(console, "DOCTOR/CLINIC:");
    console::printText(console, patient.doctorClinic);
    console::endLine(console);
    console::endLine(console);

    console::printText(console, "AGE:");
    console::printNumber(console, patient.age, at::agePrint);
    // Has its own place number, so an error reported here can be told from one in printing the
    // age.
    console::arithmeticCheckpoint(console, at::agePrintCheck);
    if (console::textEquals(patient.sex, "M")) printLine(console, " MALE");
    if (console::textEquals(patient.sex, "F")) printLine(console, " FEMALE");
    // After M or F the line has already ended, so this leaves a blank one. With any other sex it
    // ends the age line itself, and the headings stand one row higher.
    console::endLine(console);

    console::printText(console, "   SYMPTOMS");
    console::tabToColumn(console, 44);
    printLine(console, "ECG FINDINGS");
    console::printText(console, "   ========");
    console::tabToColumn(console, 44);
    printLine(console, "============");

    const Findings& findings = assessment.findings;
    for (std::size_t row = 0; row < rightColumn.size(); ++row) {
        console::printText(console, textFor(console, findings, leftColumn[row]));
        // The longest left text has 34 characters and so ends before column 40; the longest right
        // text has 37 and ends at column 76.
        console::tabToColumn(console, 40);
        printLine(console, textFor(console, findings, rightColumn[row]));
    }
    printLine(console, textFor(console, findings, leftColumn.back()));
    for (int i = 0; i < 3; ++i)
        console::endLine(console);

    printLine(console, "   BASED ON THE ABOVE DATA THE PROBABILITY FOR AN ACUTE");
    console::printText(console, "   MYOCARDIAL INFARCTION IS ");
    // Classified once, so that colour and wording agree. The comparisons can raise a run-time
    // error, by then with the sentence before them already printed.
    const RiskCategory category = classifyRisk(console, assessment.infarctionProbability);
    if (category == RiskCategory::High) {
        console::setForeground(console, console::PcColour::blinkingRed, at::highColour);
        printLine(console, riskText(category));
        // Without this the citation would be printed in blinking red too.
        console::setForeground(console, console::PcColour::brown, at::reportColour);
    } else {
        printLine(console, riskText(category));
    }
    for (int i = 0; i < 3; ++i)
        console::endLine(console);

    for (const std::string_view line : citation)
        printLine(console, line);
}

}  // namespace assessment
