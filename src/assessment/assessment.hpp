// The one record of a run: every answer and every computed value.
#pragma once

#include "console/console.hpp"

namespace assessment {

using console::Text;

// 1 for yes, 2 for no; held as a single because the model multiplies it.
using FindingCode = float;
inline constexpr FindingCode yes = 1;
inline constexpr FindingCode no = 2;

struct Finding {
    Text answerText;
    FindingCode code = no;
};

struct PatientDetails {
    Text name;
    Text sex;
    float age = 0;
    Text date;
    Text doctorClinic;
};

// The nine findings in the order they are asked.
struct Findings {
    Finding previousMi;
    Finding tWavesNormal;
    Finding tWaveInversion;
    Finding dyspnea;
    Finding stNormal;
    Finding stShift;
    Finding sternalPain;
    Finding painPrimary;
    Finding anginaHistory;
};

// One weighted term per finding.
struct WeightedTerms {
    float previousMi = 0;
    float tWavesNormal = 0;
    float tWaveInversion = 0;
    float dyspnea = 0;
    float stNormal = 0;
    float stShift = 0;
    float sternalPain = 0;
    float painPrimary = 0;
    float anginaHistory = 0;
};

struct Assessment {
    Text continueReply;
    PatientDetails patient;
    Findings findings;
    WeightedTerms weightedTerms;
    float constantTerm = 0;
    float linearScore = 0;
    float infarctionProbability = 0;
};

}  // namespace assessment
