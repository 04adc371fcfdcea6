// The report screen: patient details, the findings in words, the risk class and the citation.
#pragma once

#include "assessment/assessment.hpp"
#include "console/console.hpp"

namespace assessment {

void showReport(console::Console& console, const Assessment& assessment);

}  // namespace assessment
