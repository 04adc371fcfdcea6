/*
 * Collects the patient details and the nine coded findings into the Assessment that the model and
 * the report read later. The findings are driven by a table: each row names the finding to fill,
 * its prompt and, for two rows, an earlier finding whose yes makes the question needless. An
 * answer is kept as typed and also reduced to a code, and a skipped question is coded as no.
 * Rounding and comparing go through checked operations, which end the run at the given place if a
 * fault is pending.
 */
#include "assessment/questionnaire.hpp"

#include <array>
#include <string_view>

#include "assessment/error_locations.hpp"
#include "console/arithmetic.hpp"
#include "console/line_input.hpp"
#include "console/screen.hpp"
#include "console/text_operations.hpp"

namespace assessment {
namespace {

using console::Console;

struct Question {
    Finding Findings::*finding;
    std::string_view prompt;  // 40 characters
    bool addQuestionMark;
    // The question is not asked when this finding was answered yes.
    Finding Findings::*skippedAfterYes;
    // Read only when skippedAfterYes is set; the rows without a skip condition carry 0.
    console::ErrorLocation skipTest;
};

// A row that can be skipped must come after the finding it depends on, because the test reads the
// code stored earlier in the same pass.
constexpr std::array<Question, 9> questions{{
    {&Findings::previousMi, "HISTORY OF PREVIOUS M.I.? ( YES OR NO ) ", false, nullptr, 0},
    {&Findings::tWavesNormal, "T WAVES NORMAL?                         ", false, nullptr, 0},
    {&Findings::tWaveInversion, "T WAVES INVERTED >= 1mm OR >.25 R WAVE? ", false,
     &Findings::tWavesNormal, at::tWavesNormalTest},
    {&Findings::dyspnea, "DYSPNEA?                                ", false, nullptr, 0},
    {&Findings::stNormal, "ST SEGMENT NORMAL?                      ", false, nullptr, 0},
    {&Findings::stShift, "ST SEGMENT ELEVATED OR DEPRESSED >= 1mm?", false, &Findings::stNormal,
     at::stNormalTest},
    {&Findings::sternalPain, "CHEST PAIN LOCATION LOWER OR MID STERNUM", true, nullptr, 0},
    {&Findings::painPrimary, "CHEST PAIN MOST IMPORTANT COMPLAINT?    ", false, nullptr, 0},
    {&Findings::anginaHistory, "HISTORY OF ANGINA?                      ", false, nullptr, 0},
}};

}  // namespace

// Only the first character counts: "YES" and "Y" give 1, while "NO" and a lower-case "yes" give 2.
FindingCode codeAnswer(Console& console, const Text& answer) {
    return console::textEquals(console::firstChars(console, answer, 1, at::firstAnswerCharacter),
                               "Y")
               ? yes
               : no;
}

// Exact equality is sound here, since the codes 1 and 2 have exact single values.
bool answeredYes(Console& console, const Finding& finding, console::ErrorLocation at) {
    return console::comparesAs(console, finding.code, std::partial_ordering::equivalent, yes, at);
}

void askPatientDetails(Console& console, Assessment& assessment) {
    // This reply answers the prompt left on the warning screen; it is stored but not tested, so
    // its content does not change the flow.
    assessment.continueReply = console::inputText(console, "", false);
    console::clearScreen(console);

    PatientDetails& patient = assessment.patient;
    patient.name = console::inputText(console, "NAME                         ", true);
    patient.sex = console::inputText(console, "SEX    (M OR F)              ", true);
    const console::WorkingReal age =
        console::inputNumber(console, "AGE (IN YEARS)               ", true);
    // The number arrives as a WorkingReal, and one too large for a single ends the run here.
    patient.age = console::storeChecked(console, age, at::ageStore);
    patient.date = console::inputText(console, "DATE  (ANY FORMAT)           ", true);
    patient.doctorClinic = console::inputText(console, "DOCTOR/CLINIC                ", true);

    for (int i = 0; i < 3; ++i)
        console::endLine(console);
}

void askFindings(Console& console, Assessment& assessment) {
    Findings& findings = assessment.findings;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const Question& question = questions[i];
        Finding& finding = findings.*question.finding;
        // Starting from no gives a skipped finding a definite code: after T waves normal is
        // answered yes, the inversion finding gets 2 and its answer text stays empty.
        FindingCode code = no;
        // The null test must come first, because applying a null member pointer is undefined.
        if (question.skippedAfterYes == nullptr ||
            !answeredYes(console, findings.*question.skippedAfterYes, question.skipTest)) {
            finding.answerText =
                console::inputText(console, question.prompt, question.addQuestionMark);
            code = codeAnswer(console, finding.answerText);
        }
        finding.code = console::storeChecked(
            console, code, at::findingCodeStores + static_cast<console::ErrorLocation>(i));
    }
}

}  // namespace assessment
