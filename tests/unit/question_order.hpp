// The nine findings in the order the questions ask them, for tests that fill or read them all.
#pragma once

#include <array>

#include "assessment/assessment.hpp"

namespace testing_assessment {

using assessment::Finding;
using assessment::Findings;

inline constexpr std::array<Finding Findings::*, 9> questionOrder{
    &Findings::previousMi,  &Findings::tWavesNormal, &Findings::tWaveInversion,
    &Findings::dyspnea,     &Findings::stNormal,     &Findings::stShift,
    &Findings::sternalPain, &Findings::painPrimary,  &Findings::anginaHistory,
};

}  // namespace testing_assessment
