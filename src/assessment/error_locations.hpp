// The fixed place number of every statement that can raise a run-time error, reported after
// "pgm-ctr:". Numbered in program order, one block per stage.
#pragma once

#include "console/run_frame.hpp"

namespace assessment::at {

using console::ErrorLocation;

// Text storage, wherever a text is stored.
inline constexpr ErrorLocation textSpace = 10;

// Warning screen.
inline constexpr ErrorLocation warningTitleCursor = 100;
inline constexpr ErrorLocation warningTitleColour = 101;
inline constexpr ErrorLocation warningTextColour = 102;
inline constexpr ErrorLocation warningPromptCursor = 103;

// Questionnaire.
inline constexpr ErrorLocation ageStore = 200;
inline constexpr ErrorLocation firstAnswerCharacter = 201;
inline constexpr ErrorLocation tWavesNormalTest = 202;
inline constexpr ErrorLocation stNormalTest = 203;
inline constexpr ErrorLocation findingCodeStores = 210;  // + the finding's place in question order

// Probability model.
inline constexpr ErrorLocation weightedTermStores = 300;  // + the term's place in forming order
inline constexpr ErrorLocation constantTermStore = 310;
inline constexpr ErrorLocation linearScoreStore = 311;
inline constexpr ErrorLocation probabilityStore = 312;
inline constexpr ErrorLocation riskLimitTests = 320;  // + the comparison's place, 0 to 5

// Report.
inline constexpr ErrorLocation reportCursor = 400;
inline constexpr ErrorLocation agePrint = 401;
inline constexpr ErrorLocation agePrintCheck = 402;
inline constexpr ErrorLocation highColour = 403;
inline constexpr ErrorLocation reportColour = 404;
inline constexpr ErrorLocation findingTextTests = 410;  // + the finding's place in question order

}  // namespace assessment::at
