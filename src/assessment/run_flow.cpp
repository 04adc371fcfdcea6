/*
 * Takes one run from the warning to the report and returns how it ended. A single Assessment
 * carries the answers through the model to the report, so the stages must keep their order.
 */
#include "assessment/run_flow.hpp"

#include <new>

#include "assessment/error_locations.hpp"
#include "assessment/probability_model.hpp"
#include "assessment/questionnaire.hpp"
#include "assessment/report.hpp"
#include "console/screen.hpp"

namespace assessment {

using console::Console;

// Only draws; the wait for Enter is the first step of askPatientDetails.
void showWarningScreen(Console& console) {
    console::locateCursor(console, 4, 31, at::warningTitleCursor);
    console::setForeground(console, console::PcColour::blinkingRed, at::warningTitleColour);
    console::printText(console, "**** WARNING ****");
    console::endLine(console);
    console::endLine(console);
    // Brown stays for the rest of the run; only the word HIGH of the report differs.
    console::setForeground(console, console::PcColour::brown, at::warningTextColour);
    console::tabToColumn(console, 4);
    console::printText(console, "This program is not meant as a substitute for sound");
    console::endLine(console);
    console::tabToColumn(console, 4);
    console::printText(console, "clinical practice and judgement.  It's meant as an aid.");
    console::endLine(console);
    console::locateCursor(console, 14, 28, at::warningPromptCursor);
    console::printText(console, "Press 'RETURN' to go on.");
}

// Even a normal end arrives as a thrown RunEnded: no return follows endRun or runTimeError, so
// both must throw.
console::RunEnd runAssessment(Console& console) {
    try {
        // Declared inside the try, so its texts are destroyed before a handler runs.
        Assessment assessment;
        console::startRun(console);
        console::clearScreen(console);
        showWarningScreen(console);
        askPatientDetails(console, assessment);
        askFindings(console, assessment);
        computeProbability(console, assessment);
        showReport(console, assessment);
        console::endRun(console);
    } catch (const console::RunEnded& ended) {
        return ended.how;
    } catch (const std::bad_alloc&) {
        // No room was left for a text: the run ends with its report line.
        try {
            // Needs a try of its own, because the RunEnded handler above does not catch what is
            // thrown inside this one.
            console::runTimeError(console, console::outOfTextSpace, at::textSpace);
        } catch (const console::RunEnded& ended) {
            return ended.how;
        }
    }
}

}  // namespace assessment
