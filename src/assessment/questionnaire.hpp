// The questions: five patient details, then the clinical findings.
#pragma once

#include "assessment/assessment.hpp"
#include "console/console.hpp"
#include "console/run_frame.hpp"

namespace assessment {

// Waits on the warning screen for Enter, clears the screen and asks the patient details.
void askPatientDetails(console::Console& console, Assessment& assessment);
// Asks the findings, skipping the two that the answer before them makes needless.
void askFindings(console::Console& console, Assessment& assessment);
// 1 when the answer begins with a capital Y, else 2.
FindingCode codeAnswer(console::Console& console, const Text& answer);
// Whether the finding's code is that of yes, tested at `at`.
bool answeredYes(console::Console& console, const Finding& finding, console::ErrorLocation at);

}  // namespace assessment
