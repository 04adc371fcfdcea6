/*
 * Turns the nine finding codes into a probability and then into one of four risk classes. Each
 * code, 1 or 2, is multiplied by its coefficient, the products and a negative constant are summed
 * to a score s, and the probability is 1 / (1 + e^s), so a larger score means a smaller
 * probability. One table fixes the order of forming and storing the terms, the other the order of
 * adding them. The findings must be coded before computeProbability runs, and classifyRisk works
 * on the probability it stored.
 */
#include "assessment/probability_model.hpp"

#include <array>

#include "assessment/error_locations.hpp"
#include "console/arithmetic.hpp"

namespace assessment {
namespace {

using console::Console;
using console::WorkingReal;

struct Term {
    Finding Findings::*finding;
    float WeightedTerms::*weightedTerm;
    double coefficient;
};

// In the order the terms are formed.
constexpr std::array<Term, 9> terms{{
    {&Findings::previousMi, &WeightedTerms::previousMi, 1.56},
    {&Findings::tWaveInversion, &WeightedTerms::tWaveInversion, 1.61},
    {&Findings::dyspnea, &WeightedTerms::dyspnea, 1.1},
    {&Findings::stNormal, &WeightedTerms::stNormal, 1.68},
    {&Findings::sternalPain, &WeightedTerms::sternalPain, 1.58},
    {&Findings::painPrimary, &WeightedTerms::painPrimary, 0.96},
    {&Findings::anginaHistory, &WeightedTerms::anginaHistory, 0.86},
    {&Findings::stShift, &WeightedTerms::stShift, 1.41},
    {&Findings::tWavesNormal, &WeightedTerms::tWavesNormal, 0.45},
}};

// In the order they are added; the constant term comes last.
constexpr std::array<float WeightedTerms::*, 9> summands{
    &WeightedTerms::tWaveInversion, &WeightedTerms::previousMi,  &WeightedTerms::dyspnea,
    &WeightedTerms::stNormal,       &WeightedTerms::sternalPain, &WeightedTerms::painPrimary,
    &WeightedTerms::anginaHistory,  &WeightedTerms::stShift,     &WeightedTerms::tWavesNormal,
};

constexpr double constant = 17.13;

}  // namespace

// With every code at 2 the products sum to 22.42, the score is 5.29 and the probability about
// 0.005; with every code at 1 the sum is 11.21, the score -5.92 and the probability about 0.997.
void computeProbability(Console& console, Assessment& assessment) {
    WeightedTerms& weighted = assessment.weightedTerms;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const Term& term = terms[i];
        const WorkingReal product =
            static_cast<WorkingReal>(term.coefficient) * (assessment.findings.*term.finding).code;
        // The row index selects the reported place, 300 to 308, so reordering the rows of the
        // table also moves the places.
        weighted.*term.weightedTerm = console::storeChecked(
            console, product, at::weightedTermStores + static_cast<console::ErrorLocation>(i));
    }
    assessment.constantTerm =
        console::storeChecked(console, -static_cast<WorkingReal>(constant), at::constantTermStore);

    // The running sum stays a WorkingReal although its terms were already rounded to singles;
    // another order of adding could change its last bits.
    WorkingReal sum = 0;
    for (const auto summand : summands)
        sum += weighted.*summand;
    sum += assessment.constantTerm;
    assessment.linearScore = console::storeChecked(console, sum, at::linearScoreStore);

    const WorkingReal probability = 1 / (1 + console::exponential(assessment.linearScore));
    assessment.infarctionProbability =
        console::storeChecked(console, probability, at::probabilityStore);
}

RiskCategory classifyRisk(Console& console, float infarctionProbability) {
    using std::partial_ordering;
    // No single equals 0.7, 0.6 or 0.4, so the percentage never lands on a limit: the single
    // nearest 0.7 lies just below it and is classed ModeratelyHigh.
    const WorkingReal percent = WorkingReal{100} * infarctionProbability;
    const auto above = [&](WorkingReal limit, console::ErrorLocation place) {
        return console::comparesAs(console, percent, partial_ordering::greater, limit,
                                   at::riskLimitTests + place);
    };
    const auto below = [&](WorkingReal limit, console::ErrorLocation place) {
        return console::comparesAs(console, percent, partial_ordering::less, limit,
                                   at::riskLimitTests + place);
    };
    // Four independent tests; for any probability a single can hold, exactly one of them holds.
    RiskCategory category = RiskCategory::Unlikely;
    if (above(70, 0)) category = RiskCategory::High;
    // The second comparison runs only when the first holds, so 65 passes both here while 30 never
    // reaches place 2.
    if (above(60, 1) && below(70, 2)) category = RiskCategory::ModeratelyHigh;
    if (below(60, 3) && above(40, 4)) category = RiskCategory::LessThanFiftyFifty;
    if (below(40, 5)) category = RiskCategory::Unlikely;
    return category;
}

std::string_view riskText(RiskCategory category) {
    switch (category) {
        case RiskCategory::High:
            return "HIGH";
        case RiskCategory::ModeratelyHigh:
            return "MODERATELY HIGH";
        case RiskCategory::LessThanFiftyFifty:
            return "LESS THAN 50/50.";
        case RiskCategory::Unlikely:
            break;
    }
    return "UNLIKELY ACCORDING TO YOUR INPUT.";
}

}  // namespace assessment
