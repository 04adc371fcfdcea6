// The logistic model over every set of codes the questionnaire can produce, compared bit for bit.
#include "assessment/probability_model.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "question_order.hpp"
#include "test_console.hpp"

#ifndef MIAID_GOLDEN_DIR
#error "MIAID_GOLDEN_DIR names the folder of the golden files (set in tests/golden/golden.cmake)"
#endif

namespace {

using assessment::Assessment;
using assessment::Finding;
using assessment::Findings;
using assessment::RiskCategory;

using testing_assessment::questionOrder;

using Codes = std::array<int, 9>;  // 1 or 2 each, in question order

// A question the questionnaire skips is coded 2: a yes to T waves normal rules out an
// inversion, a yes to ST segment normal rules out a shift.
bool reachable(const Codes& codes) {
    // Index 1 and 2 are the T wave pair, 4 and 5 the ST segment pair. Each pair loses one of its
    // four combinations, the one with both coded 1, so three remain.
    return !(codes[1] == 1 && codes[2] == 1) && !(codes[4] == 1 && codes[5] == 1);
}

// Every reachable set of codes, in lexicographic order of the codes in question order.
std::vector<Codes> reachableCodes() {
    std::vector<Codes> all;
    // Counting bits upward with the first question in the highest bit is what makes the order
    // lexicographic, and the rows of the committed table depend on that order. The first value
    // kept is 72, binary 001001000, which gives 1 1 2 1 1 2 1 1 1.
    for (int bits = 0; bits < 512; ++bits) {
        Codes codes{};
        for (int i = 0; i < 9; ++i)
            codes[static_cast<std::size_t>(i)] = ((bits >> (8 - i)) & 1) + 1;
        if (reachable(codes)) all.push_back(codes);
    }
    return all;
}

// Expects nine numbers separated by blanks. A number missing from the text leaves its code at 0,
// which is neither a yes nor a no, and nothing reports it.
Codes parseCodes(const std::string& text) {
    Codes codes{};
    std::istringstream in(text);
    for (int& code : codes)
        in >> code;
    return codes;
}

struct ModelResult {
    float y = 0;
    float p = 0;
    RiskCategory category = RiskCategory::Unlikely;
};

// Runs the model without the questionnaire: the codes go straight into a new Assessment on a new
// console, so no result depends on an earlier one. The class comes from a separate call that is
// given the probability just computed.
ModelResult evaluate(const Codes& codes) {
    testing_console::TestConsole t;
    Assessment a;
    // Position i means the same question in Codes and in questionOrder, so the two must keep the
    // same order and length.
    for (std::size_t i = 0; i < codes.size(); ++i)
        (a.findings.*questionOrder[i]).code = static_cast<float>(codes[i]);
    assessment::computeProbability(t.console, a);
    return {a.linearScore, a.infarctionProbability,
            assessment::classifyRisk(t.console, a.infarctionProbability)};
}

// These names are written into the rows compared with the committed table, so a changed spelling
// makes those rows differ. Unlikely leaves the switch for the final return, which gives every path
// a value without a default case.
const char* categoryName(RiskCategory category) {
    switch (category) {
        case RiskCategory::High:
            return "High";
        case RiskCategory::ModeratelyHigh:
            return "ModeratelyHigh";
        case RiskCategory::LessThanFiftyFifty:
            return "LessThanFiftyFifty";
        case RiskCategory::Unlikely:
            break;
    }
    return "Unlikely";
}

// Without a format or precision, to_chars writes the fewest digits that read back as the same
// float. It adds no terminating zero, so the string is built from the start and end pointers.
std::string shortest(float value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {buffer.data(), result.ptr};
}

// Eight hex digits and the terminating zero fill the nine characters exactly. 1.0f gives 3f800000.
std::string hexBits(float value) {
    std::array<char, 9> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%08x", std::bit_cast<std::uint32_t>(value));
    return buffer.data();
}

// Widening to double before the multiplication keeps the product from being rounded to single, so
// 0.9478464 prints as 94.7846.
std::string percentText(float p) {
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.4f", 100.0 * static_cast<double>(p));
    return buffer.data();
}

// One line per reachable set: the codes, the bits of y and P, the class, and the decimals for
// the reader.
std::vector<std::string> modelRows() {
    // The header is an ordinary row of the result, so the committed table must begin with the same
    // text, and 288 sets make 289 rows.
    std::vector<std::string> rows{
        "# previousMi tWavesNormal tWaveInversion dyspnea stNormal stShift sternalPain "
        "painPrimary anginaHistory | y bits | P bits | class | y | P"};
    for (const Codes& codes : reachableCodes()) {
        const ModelResult r = evaluate(codes);
        std::string row;
        for (const int code : codes)
            row += std::to_string(code) + ' ';
        row += "| " + hexBits(r.y) + " | " + hexBits(r.p) + " | " + categoryName(r.category) +
               " | " + shortest(r.y) + " | " + shortest(r.p);
        rows.push_back(row);
    }
    return rows;
}

// A file that cannot be opened gives an empty list rather than an error; the caller's size check
// turns that into a failure.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ProbabilityModel, ClassCountsOverEveryReachableSetOfCodes) {
    const std::vector<Codes> all = reachableCodes();
    // Five free questions and two pairs with three combinations each: 32 x 3 x 3 = 288. The four
    // class counts below add up to the same number.
    ASSERT_EQ(all.size(), 288u);
    std::map<RiskCategory, int> counts;
    for (const Codes& codes : all)
        ++counts[evaluate(codes).category];
    EXPECT_EQ(counts[RiskCategory::High], 62);
    EXPECT_EQ(counts[RiskCategory::ModeratelyHigh], 23);
    EXPECT_EQ(counts[RiskCategory::LessThanFiftyFifty], 52);
    EXPECT_EQ(counts[RiskCategory::Unlikely], 151);
}

TEST(ProbabilityModel, WorkedResultsBitForBit) {
    // The second and third cases are the two ends of the score range. The last six are the nearest
    // reachable results on either side of 40, 60 and 70 percent, where a small change in the
    // arithmetic would show first.
    const struct {
        const char* codes;
        const char* y;
        const char* p;
        const char* percent;
        RiskCategory category;
    } cases[] = {
        {"1 1 2 1 1 2 1 1 1", "-2.8999991", "0.9478464", "94.7846", RiskCategory::High},
        {"2 2 2 2 2 2 2 2 2", "5.290001", "0.005016464", "0.5016", RiskCategory::Unlikely},
        {"1 2 1 1 1 2 1 1 1", "-4.0599995", "0.98304343", "98.3043", RiskCategory::High},
        {"2 2 1 2 2 1 2 2 2", "2.2700007", "0.09363815", "9.3638", RiskCategory::Unlikely},
        {"2 2 1 2 1 2 1 2 2", "0.42000067", "0.3965166", "39.6517", RiskCategory::Unlikely},
        {"1 1 2 1 2 2 2 1 1", "0.36000073", "0.4109594", "41.0959",
         RiskCategory::LessThanFiftyFifty},
        {"1 2 2 2 1 2 1 2 1", "-0.38999927", "0.59628254", "59.6283",
         RiskCategory::LessThanFiftyFifty},
        {"2 2 1 1 2 1 1 2 2", "-0.40999937", "0.60108775", "60.1088", RiskCategory::ModeratelyHigh},
        {"1 1 2 2 1 2 1 2 1", "-0.83999926", "0.69846505", "69.8465", RiskCategory::ModeratelyHigh},
        {"1 2 1 2 2 1 1 2 2", "-0.8699993", "0.70474553", "70.4746", RiskCategory::High},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes);
        const ModelResult r = evaluate(parseCodes(c.codes));
        const float tableY = std::strtof(c.y, nullptr);
        const float tableP = std::strtof(c.p, nullptr);
        // Comparing the bits allows no tolerance, and would even tell -0 from 0, which == treats
        // as equal.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(r.y), std::bit_cast<std::uint32_t>(tableY));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(r.p), std::bit_cast<std::uint32_t>(tableP));
        // The decimals stand for exactly these singles: no shorter text reads back as them.
        EXPECT_EQ(shortest(r.y), c.y);
        EXPECT_EQ(shortest(r.p), c.p);
        EXPECT_EQ(percentText(r.p), c.percent);
        EXPECT_EQ(r.category, c.category);
    }
}

TEST(ProbabilityModel, ScoreRangeAndNearestValuesToTheClassLimits) {
    float lowestY = INFINITY;
    float highestY = -INFINITY;
    std::map<int, float> below;  // the largest P with 100 x P under each limit
    std::map<int, float> above;  // the smallest P with 100 x P over it
    for (const int limit : {40, 60, 70}) {
        // The starting values are the ends of the probability range, so any result on the proper
        // side of a limit can replace them.
        below[limit] = 0;
        above[limit] = 1;
    }
    for (const Codes& codes : reachableCodes()) {
        const ModelResult r = evaluate(codes);
        lowestY = std::min(lowestY, r.y);
        highestY = std::max(highestY, r.y);
        const double percent = 100.0 * static_cast<double>(r.p);
        for (const int limit : {40, 60, 70}) {
            // Both comparisons are strict, so a result exactly on a limit would count for neither
            // side.
            if (percent < limit) below[limit] = std::max(below[limit], r.p);
            if (percent > limit) above[limit] = std::min(above[limit], r.p);
        }
    }
    EXPECT_EQ(shortest(lowestY), "-4.0599995");
    EXPECT_EQ(shortest(highestY), "5.290001");
    EXPECT_EQ(percentText(below[40]), "39.6517");
    EXPECT_EQ(percentText(above[40]), "41.0959");
    EXPECT_EQ(percentText(below[60]), "59.6283");
    EXPECT_EQ(percentText(above[60]), "60.1088");
    EXPECT_EQ(percentText(below[70]), "69.8465");
    EXPECT_EQ(percentText(above[70]), "70.4746");
}

// Each weighted term is its coefficient times the code, rounded to single; a yes counts the
// coefficient once, a no or a skipped question twice.
TEST(ProbabilityModel, WeightedTermsOfTheConditionalPairs) {
    // The five questions outside the two pairs are coded 2 in every case, which is why their terms
    // are checked against fixed values further down.
    const struct {
        const char* codes;
        float tWavesNormal, tWaveInversion, stNormal, stShift;
    } cases[] = {
        {"2 2 1 2 2 1 2 2 2", 0.9f, 1.61f, 3.36f, 1.41f},
        {"2 2 2 2 2 2 2 2 2", 0.9f, 3.22f, 3.36f, 2.82f},
        {"2 1 2 2 1 2 2 2 2", 0.45f, 3.22f, 1.68f, 2.82f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes);
        testing_console::TestConsole t;
        // The model is run here directly because evaluate returns only the score, probability and
        // class, not the weighted terms.
        Assessment a;
        const Codes codes = parseCodes(c.codes);
        for (std::size_t i = 0; i < codes.size(); ++i)
            (a.findings.*questionOrder[i]).code = static_cast<float>(codes[i]);
        assessment::computeProbability(t.console, a);
        EXPECT_EQ(a.weightedTerms.tWavesNormal, c.tWavesNormal);
        EXPECT_EQ(a.weightedTerms.tWaveInversion, c.tWaveInversion);
        EXPECT_EQ(a.weightedTerms.stNormal, c.stNormal);
        EXPECT_EQ(a.weightedTerms.stShift, c.stShift);
        EXPECT_EQ(a.weightedTerms.previousMi, 3.12f);
        EXPECT_EQ(a.weightedTerms.dyspnea, 2.2f);
        EXPECT_EQ(a.weightedTerms.sternalPain, 3.16f);
        EXPECT_EQ(a.weightedTerms.painPrimary, 1.92f);
        EXPECT_EQ(a.weightedTerms.anginaHistory, 1.72f);
        // This is the exact decimal value of the single nearest to -17.13. With every code 2 the
        // nine terms add up to about 22.42, and 22.42 - 17.13 gives the 5.29 of the highest score.
        EXPECT_EQ(a.constantTerm, -17.1299991607666015625f);
    }
}

// 100 x P is formed and compared exactly: the singles next to 0.4, 0.6 and 0.7 fall on their
// own sides, and none of them leaves the class undetermined.
TEST(ProbabilityModel, ClassLimitsAreStrictAndExact) {
    // A product rounded to single would blur these cases: 40.00000059 would become exactly 40 and
    // no longer lie above the limit, and 69.9999988 would become exactly 70.
    const struct {
        float p;
        RiskCategory category;
    } cases[] = {
        {std::nextafter(0.7f, 1.0f), RiskCategory::High},
        {0.7f, RiskCategory::ModeratelyHigh},  // 69.99999880...
        {0.6f, RiskCategory::ModeratelyHigh},  // 60.00000238...
        {std::nextafter(0.6f, 0.0f), RiskCategory::LessThanFiftyFifty},
        {0.4f, RiskCategory::LessThanFiftyFifty},  // 40.00000059...
        {std::nextafter(0.4f, 0.0f), RiskCategory::Unlikely},
        {0.0f, RiskCategory::Unlikely},
        {0.5f, RiskCategory::LessThanFiftyFifty},
        {0.65f, RiskCategory::ModeratelyHigh},
        {1.0f, RiskCategory::High},
    };
    for (const auto& c : cases) {
        testing_console::TestConsole t;
        EXPECT_EQ(assessment::classifyRisk(t.console, c.p), c.category) << shortest(c.p);
    }
}

// The full stop belongs to the text of the two lower classes and is absent from the two higher
// ones.
TEST(ProbabilityModel, ClassWords) {
    EXPECT_EQ(assessment::riskText(RiskCategory::High), "HIGH");
    EXPECT_EQ(assessment::riskText(RiskCategory::ModeratelyHigh), "MODERATELY HIGH");
    EXPECT_EQ(assessment::riskText(RiskCategory::LessThanFiftyFifty), "LESS THAN 50/50.");
    EXPECT_EQ(assessment::riskText(RiskCategory::Unlikely), "UNLIKELY ACCORDING TO YOUR INPUT.");
}

// The committed table of all 288 results. MIAID_MODEL_ROWS_OUT names a file to write this
// build's rows to, for comparing builds and for renewing the table after a deliberate change.
TEST(ProbabilityModel, EveryReachableSetMatchesTheCommittedTable) {
    const std::vector<std::string> rows = modelRows();
    // An unset or empty variable writes nothing. The rows are written before the comparison, so
    // they are available even when the table does not match.
    if (const char* out = std::getenv("MIAID_MODEL_ROWS_OUT"); out != nullptr && *out != '\0') {
        std::ofstream file(out);
        for (const std::string& row : rows)
            file << row << '\n';
        ASSERT_TRUE(file.good()) << out;
    }
    const std::string path = std::string(MIAID_GOLDEN_DIR) + "/model_rows.txt";
    const std::vector<std::string> expected = readLines(path);
    // This has to stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(expected.size(), rows.size()) << path;
    int differences = 0;
    // Reporting ends after ten differing rows, so a change that shifts every result does not flood
    // the output.
    for (std::size_t i = 0; i < rows.size() && differences < 10; ++i) {
        if (rows[i] == expected[i]) continue;
        ++differences;
        // The index is raised by one to give the row's place in the table file, where the header
        // is the first line and the first set of codes the second.
        ADD_FAILURE() << path << ":" << i + 1 << "\n  expected: " << expected[i]
                      << "\n  computed: " << rows[i];
    }
}

}  // namespace
