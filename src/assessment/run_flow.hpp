// One run: the warning screen, the questions, the computation and the report, in this order.
#pragma once

#include "assessment/assessment.hpp"
#include "console/console.hpp"
#include "console/run_frame.hpp"

namespace assessment {

void showWarningScreen(console::Console& console);

// Runs one assessment on the console and says how the run ended; the screen is then final.
console::RunEnd runAssessment(console::Console& console);

}  // namespace assessment
