// The logistic model: nine findings and a constant give the probability of an acute infarction.
#pragma once

#include <cstdint>
#include <string_view>

#include "assessment/assessment.hpp"
#include "console/console.hpp"

namespace assessment {

enum class RiskCategory : std::uint8_t { High, ModeratelyHigh, LessThanFiftyFifty, Unlikely };

// Writes the weighted terms, the constant term, the linear score and the probability.
void computeProbability(console::Console& console, Assessment& assessment);
RiskCategory classifyRisk(console::Console& console, float infarctionProbability);
std::string_view riskText(RiskCategory category);

}  // namespace assessment
