/*
 * Checks the lookup tables in three ways: known entries and their order, the exact float or double
 * precision of the calculation steps, and the functions that turn a value into an index or
 * position. The tables are shared globals that buildLookupTables() fills; the fixture calls it
 * once before its first test, and the tests then only read them. For the precision check, a
 * reference function computes an entry with the table's own mix of precisions or with another one,
 * and expectPrecision() demands equality with the first and some difference from the second.
 */
#include "dsp/LookupTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>

namespace {

class LookupTablesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { buildLookupTables(); }
};

// Reference entries in the precision each step is computed in; with swapped set, the entry is
// computed in the other precision, which the precision test must be able to tell apart.
float pitchEntry(std::size_t i, bool swapped) {
    const float n = static_cast<float>(i);
    // s is the distance from 440 Hz in octaves. Entry 0 gives -53.51318 / 12 = -4.459, so q is 20
    // Hz, and the way back gives 69 - 53.513 = 15.487. Going to Hz and back changes only the
    // rounding, yet it must stay, because entries are compared for equality.
    const float s = (n * 0.0072991587f - 53.51318f) * 0.083333336f;
    const float q = swapped ? std::exp2(s) * 440.0f
                            : static_cast<float>(std::exp2(static_cast<double>(s)) * 440.0);
    return 69.0f + 12.0f * std::log2(q * 0.0022727272f);
}

float rateEntry(std::size_t i, bool swapped) {
    const float n = static_cast<float>(i);
    // s rises from -7 at entry 0 to 0 at entry 1000, so entry 500 gives 1000 * 2^-3.5 = 88.388.
    const float s = (n * 0.001f - 1.0f) * 7.0f;
    return swapped ? 1000.0f * std::exp2(s)
                   : static_cast<float>(1000.0 * std::exp2(static_cast<double>(s)));
}

float modMapExpEntry(std::size_t i, bool swapped) {
    if (swapped) {
        return static_cast<float>((std::exp(i * (2.0 / 16383.0) - 1.0) - 1.0) / (M_E - 1.0));
    }
    return (std::exp(static_cast<float>(i) * 0.00012207776f - 1.0f) - 1.0f) * 0.5819767f;
}

float responseCurve2Entry(std::size_t i, bool swapped) {
    if (swapped) {
        const double d = i / 16384.0 - 0.03740597;
        return static_cast<float>(std::pow(d, 16) + std::cbrt(i * 0.7 / 16384.0) * 0.51428574);
    }
    const float n = static_cast<float>(i);
    float d = n * 6.1035156e-05f - 0.03740597f;
    // Four squarings raise d to the 16th power. Entry 0 is this term alone, 0.0374^16 = 1.47e-23,
    // as its cube root is 0.
    for (int k = 0; k < 4; ++k) d *= d;
    return d + std::cbrt(n * 4.272461e-05f) * 0.51428574f;
}

std::uint16_t logCodeEntry(std::size_t i, bool swapped) {
    const double code = swapped ? -6553.5 * std::log10(i / 65535.0)
                                : -6553.5f * std::log10(static_cast<float>(i) * 1.5259022e-05f);
    // The cast drops the fraction: entry 1 gives 31564.76 and so 31564. Entry 0 must not come
    // here, since its logarithm makes the code infinite.
    return code > 0 ? static_cast<std::uint16_t>(code) : 0;
}

template <typename Table, typename Entry>
void expectPrecision(const Table& table, std::size_t first, Entry entry, const char* name) {
    int otherPrecisionMismatches = 0;
    for (std::size_t i = first; i < table.size(); ++i) {
        ASSERT_EQ(table[i], entry(i, false)) << name << " entry " << i;
        // If both mixes agreed on every entry, the equality above would prove nothing about
        // precision.
        otherPrecisionMismatches += table[i] != entry(i, true) ? 1 : 0;
    }
    EXPECT_GT(otherPrecisionMismatches, 0) << name << ": precision check cannot discriminate";
}

TEST_F(LookupTablesTest, PitchTableHoldsNoteNumbers) {
    EXPECT_EQ(pitchTable[0], 15.48682f);
    EXPECT_NEAR(pitchTable[8192], 75.2815f, 1e-4f);
    EXPECT_NEAR(pitchTable[16383], 135.0689f, 1e-4f);
    for (std::size_t i = 0; i < pitchTable.size(); ++i) {
        ASSERT_NEAR(pitchTable[i], 15.48682 + 0.0072991587 * static_cast<double>(i), 2e-4) << i;
    }
}

TEST_F(LookupTablesTest, RateTableSamplesAndSeam) {
    struct Case {
        std::size_t index;
        float hz;
    };
    // The values sampled up to entry 194 grow with the square of the index (5.3209 * 1.94^2 =
    // 20.026); those from 195 follow the exponential in rateEntry(), which is why the precision
    // test starts there.
    for (const Case& c : {Case{0, 0.0f}, Case{100, 5.3209f}, Case{194, 20.0257f},
                          Case{195, 20.1231f}, Case{500, 88.388f}}) {
        EXPECT_NEAR(rateTable[c.index], c.hz, 1e-3f) << c.index;
    }
    EXPECT_EQ(rateTable[1000], 1000.0f);
    for (std::size_t i = 1; i < rateTable.size(); ++i) {
        ASSERT_GT(rateTable[i], rateTable[i - 1]) << i;
        // The inverse search relies on this.
        ASSERT_LE(rateTable[i], static_cast<float>(i)) << i;
    }
}

TEST_F(LookupTablesTest, ResponseCurves) {
    EXPECT_EQ(responseCurve1[0], 0.0f);
    EXPECT_NEAR(responseCurve1[11468], 0.35495f, 1e-4f);
    EXPECT_NEAR(responseCurve1[11469], 0.35495f, 1e-4f);
    EXPECT_NEAR(responseCurve1[16383], 0.79983f, 1e-5f);
    EXPECT_EQ(responseCurve2[0], 1.4691124e-23f);
    EXPECT_NEAR(responseCurve2[8192], 0.3624f, 1e-4f);
    EXPECT_NEAR(responseCurve2[16383], 0.99944f, 1e-5f);
    for (std::size_t i = 1; i < responseCurve1.size(); ++i) {
        ASSERT_GE(responseCurve1[i], responseCurve1[i - 1]) << i;
    }
}

TEST_F(LookupTablesTest, LogCodeTableFallsByADecadePer6553Codes) {
    struct Case {
        std::size_t index;
        std::uint16_t code;
    };
    // A tenth of full scale is one decade, so entry 6554 gives 6553. Entry 0 has no finite
    // logarithm and holds the largest code.
    for (const Case& c : {Case{0, 65535}, Case{1, 31564}, Case{2, 29591}, Case{100, 18457},
                          Case{6554, 6553}, Case{32768, 1972}, Case{65535, 0}}) {
        EXPECT_EQ(logCodeTable[c.index], c.code) << c.index;
    }
}

TEST_F(LookupTablesTest, ModMapCurves) {
    EXPECT_EQ(modMapExpCurve[0], -0.36787945f);
    EXPECT_NEAR(modMapExpCurve[16383], 1.0f, 1e-6f);
    EXPECT_NEAR(modMapExpCurve[8192], 0.0f, 1e-4f);
    EXPECT_EQ(modMapLogCurve[0], -1.0f);
    EXPECT_NEAR(modMapLogCurve[4096], -0.70709f, 1e-5f);
    EXPECT_NEAR(modMapLogCurve[8191], -0.0078125f, 1e-5f);
    EXPECT_NEAR(modMapLogCurve[8192], 0.0078125f, 1e-5f);
    EXPECT_NEAR(modMapLogCurve[16383], 1.0f, 1e-6f);
    for (std::size_t i = 0; i < modMapLogCurve.size(); ++i) {
        // The values fit a signed square root of 2i / 16383 - 1. No entry falls on input 0:
        // entries 8191 and 8192 hold about -1/128 and 1/128.
        ASSERT_NE(modMapLogCurve[i], 0.0f) << i;
        ASSERT_EQ(modMapLogCurve[i] < 0.0f, i <= 8191) << i;
    }
}

TEST_F(LookupTablesTest, GlideCurve) {
    EXPECT_EQ(glideCurve[0], 0.0f);
    // The values below entry 500 fit the cube of i / 500, here 0.5^3 = 0.125; from 500 they fit a
    // straight line, 1 + 9 * (750 - 500) / 500 = 5.5.
    EXPECT_NEAR(glideCurve[250], 0.125f, 1e-6f);
    EXPECT_NEAR(glideCurve[499], 0.99401f, 1e-5f);
    EXPECT_EQ(glideCurve[500], 1.0f);
    EXPECT_NEAR(glideCurve[750], 5.5f, 1e-5f);
    EXPECT_NEAR(glideCurve[999], 9.982f, 1e-4f);
}

// Each table must come out of exactly its own precision per step; a table computed
// wholly in double (or a double step done in float) fails here.
TEST_F(LookupTablesTest, TablesUseTheirStepPrecision) {
    expectPrecision(pitchTable, 1, pitchEntry, "pitchTable");
    expectPrecision(rateTable, 195, rateEntry, "rateTable");
    expectPrecision(modMapExpCurve, 1, modMapExpEntry, "modMapExpCurve");
    expectPrecision(responseCurve2, 1, responseCurve2Entry, "responseCurve2");
    expectPrecision(logCodeTable, 2, logCodeEntry, "logCodeTable");
}

TEST_F(LookupTablesTest, TableIndexReaders) {
    struct Case {
        float v;
        std::size_t glide;
    };
    const Case cases[] = {{0.0f, 0},   {1.0f, 999}, {0.5f, 499},    {-1.0f, 0},
                          {2.0f, 999}, {NAN, 0},    {INFINITY, 999}};
    for (const Case& c : cases) EXPECT_EQ(glideCurveIndex(c.v), c.glide) << c.v;
    struct ModCase {
        float a;
        std::size_t index;
    };
    // The expected index is (a + 1) / 2 * 16383 with the fraction dropped: 0.5 gives 12287.25 and
    // so 12287. Input outside -1 to 1 is clamped, and NaN lands where 0 does.
    const ModCase modCases[] = {{-1.0f, 0},    {0.0f, 8191}, {1.0f, 16383}, {-5.0f, 0},
                                {5.0f, 16383}, {NAN, 8191},  {0.5f, 12287}};
    for (const ModCase& c : modCases) EXPECT_EQ(modMapCurveIndex(c.a), c.index) << c.a;
}

TEST_F(LookupTablesTest, ModMapShapeBlendsInputAndCurve) {
    EXPECT_EQ(modMapShape(modMapExpCurve, 0.3f, 0.0f), 0.3f);
    EXPECT_EQ(modMapShape(modMapLogCurve, 0.3f, 1.0f), modMapLogCurve[modMapCurveIndex(0.3f)]);
    EXPECT_FLOAT_EQ(modMapShape(modMapExpCurve, 1.0f, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(modMapShape(modMapLogCurve, -1.0f, 0.5f), -1.0f);
}

TEST_F(LookupTablesTest, RatePositionForHzInvertsTheTable) {
    // The rate-limit knobs' stored defaults.
    EXPECT_NEAR(ratePositionForHz(4.310422f), 90.005f, 1e-3f);
    EXPECT_NEAR(ratePositionForHz(336.5914f), 775.58f, 1e-2f);
    for (float hz : {1000.0f, 1000.5f, 5000.0f, INFINITY})
        EXPECT_EQ(ratePositionForHz(hz), 1000.0f);
    for (float hz : {0.0f, -1.0f, -INFINITY, NAN}) EXPECT_EQ(ratePositionForHz(hz), 0.0f) << hz;
    // An entry's own rate must lead back to its index, on both sides of the seam at 195.
    for (std::size_t position : {1u, 50u, 195u, 500u, 999u})
        EXPECT_NEAR(ratePositionForHz(rateTable[position]), static_cast<float>(position), 1e-3f)
            << position;
}

}  // namespace
