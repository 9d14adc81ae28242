#include "dsp/CurveTables.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

class CurveTablesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { buildCurveTables(); }

    static float at(const CurveTable& table, int row, int point) {
        return table[static_cast<std::size_t>(row) * CURVE_POINTS +
                     static_cast<std::size_t>(point)];
    }
};

// Reference points computed the way the readers expect them: every step in single precision.
float floatExpPoint(int row, int j) {
    const float d = static_cast<float>(row) * 0.01f;
    const float k = (d - 1.0f) * 6.2f;
    const float m = std::exp(k) - 1.0f;
    return (std::exp(static_cast<float>(j) * (k * 0.0009765625f)) - 1.0f) / m;
}

float floatLogPoint(int row, int j) {
    const float d = static_cast<float>(row) * 0.01f;
    const float k = (d - 1.0f) * 6.2f;
    const float m = std::exp(k) - 1.0f;
    return std::log((1.0f / m + static_cast<float>(j) * 0.0009765625f) * m) * (1.0f / 6.2f) /
           (d - 1.0f);
}

float doubleExpPoint(int row, int j) {
    const double k = (row * 0.01 - 1.0) * 6.2;
    return static_cast<float>(std::expm1(j * (k / 1024.0)) / std::expm1(k));
}

TEST_F(CurveTablesTest, LinearRowIsExactInBothTables) {
    for (const CurveTable* table : {&expCurveTable, &logCurveTable}) {
        for (int j = 0; j < CURVE_LAST_POINT; ++j) {
            ASSERT_EQ(at(*table, CURVE_LINEAR_ROW, j), static_cast<float>(j) / 1024.0f) << j;
        }
        EXPECT_EQ(at(*table, CURVE_LINEAR_ROW, CURVE_LAST_POINT), 1.0f);
    }
}

TEST_F(CurveTablesTest, EveryRowRunsFromZeroToOne) {
    for (int r = 0; r < CURVE_ROWS; ++r) {
        // e^0 - 1 and 1024 * (k / 1024) = k are exact, so the exponential rows end exactly.
        EXPECT_EQ(at(expCurveTable, r, 0), 0.0f) << r;
        EXPECT_EQ(at(expCurveTable, r, CURVE_LAST_POINT), 1.0f) << r;
        // The inverse rows go through 1/m + y, which cancels badly near the ends for steep
        // negative shapes; the ends stay within a few millionths.
        EXPECT_NEAR(at(logCurveTable, r, 0), 0.0f, 3e-7f) << r;
        EXPECT_NEAR(at(logCurveTable, r, CURVE_LAST_POINT), 1.0f, 1e-5f) << r;
    }
}

TEST_F(CurveTablesTest, ExtremeRowsBendOppositeWays) {
    EXPECT_NEAR(at(expCurveTable, 0, 512), 0.9569f, 1e-4f);
    EXPECT_NEAR(at(expCurveTable, 200, 512), 0.0431f, 1e-4f);
    EXPECT_NEAR(at(expCurveTable, 0, 512), (std::exp(-3.1) - 1) / (std::exp(-6.2) - 1), 1e-5);
    EXPECT_NEAR(at(expCurveTable, 200, 512), (std::exp(3.1) - 1) / (std::exp(6.2) - 1), 1e-5);
}

TEST_F(CurveTablesTest, NeighboursOfTheLinearRowUseTheCurveFormula) {
    for (int row : {99, 101}) {
        bool differs = false;
        for (int j = 1; j < CURVE_LAST_POINT; ++j) {
            const float line = static_cast<float>(j) / 1024.0f;
            EXPECT_NEAR(at(expCurveTable, row, j), line, 0.01f);
            differs = differs || at(expCurveTable, row, j) != line;
        }
        EXPECT_TRUE(differs) << row;
        // Shape -0.01 lies above the line, +0.01 below it.
        EXPECT_EQ(at(expCurveTable, row, 512) > 0.5f, row == 99);
    }
}

TEST_F(CurveTablesTest, LogRowsInvertExpRows) {
    for (int r = 0; r < CURVE_ROWS; ++r) {
        const float* expRow = curveRow(expCurveTable, r);
        const float* logRow = curveRow(logCurveTable, r);
        for (int j = 0; j < CURVE_POINTS; ++j) {
            const float x = static_cast<float>(j) / 1024.0f;
            ASSERT_NEAR(readCurveRow(logRow, readCurveRow(expRow, x)), x, 5e-3f)
                << "row " << r << " point " << j;
        }
    }
}

// Fails if any row were computed in double precision and rounded at the end.
TEST_F(CurveTablesTest, PointsAreSinglePrecisionResults) {
    int doubleMismatches = 0;
    for (int r = 0; r < CURVE_ROWS; ++r) {
        if (r == CURVE_LINEAR_ROW) continue;
        for (int j = 0; j < CURVE_POINTS; ++j) {
            ASSERT_EQ(at(expCurveTable, r, j), floatExpPoint(r, j)) << r << "/" << j;
            ASSERT_EQ(at(logCurveTable, r, j), floatLogPoint(r, j)) << r << "/" << j;
            doubleMismatches += at(expCurveTable, r, j) != doubleExpPoint(r, j) ? 1 : 0;
        }
    }
    // The two precisions must disagree somewhere, or this test could not tell them apart.
    EXPECT_GT(doubleMismatches, 1000);
}

TEST_F(CurveTablesTest, ShapeSelectsRowInHundredths) {
    struct Case {
        float shape;
        int row;
    };
    const Case cases[] = {{-1.0f, 0},    {-0.5f, 50},     {0.0f, 100},   {0.25f, 125},
                          {0.994f, 199}, {1.0f, 200},     {-3.0f, 0},    {7.0f, 200},
                          {NAN, 100},    {INFINITY, 200}, {-INFINITY, 0}};
    for (const Case& c : cases) EXPECT_EQ(curveRowForShape(c.shape), c.row) << c.shape;
}

// Shapes a few steps either side of every half row round half away from zero, as lroundf does
// (adding 0.5 and truncating would not: it rounds up just below a half).
TEST_F(CurveTablesTest, ShapeRoundsLikeLroundfAtEveryHalfRow) {
    for (int k = 0; k < 200; ++k) {
        const float centre = (static_cast<float>(k) + 0.5f - 100.0f) / 100.0f;
        float below = centre;
        float above = centre;
        for (int step = 0; step < 64; ++step) {
            for (float shape : {below, above}) {
                const long expected = std::lroundf(100.0f + shape * 100.0f);
                ASSERT_EQ(curveRowForShape(shape), expected) << shape;
            }
            below = std::nextafter(below, -2.0f);
            above = std::nextafter(above, 2.0f);
        }
    }
}

TEST_F(CurveTablesTest, ReaderInterpolatesAndClampsPosition) {
    const float* row = curveRow(expCurveTable, 160);
    EXPECT_EQ(readCurveRow(row, 0.0f), row[0]);
    EXPECT_EQ(readCurveRow(row, -0.5f), row[0]);
    EXPECT_EQ(readCurveRow(row, NAN), row[0]);
    EXPECT_EQ(readCurveRow(row, 1.0f), row[1024]);
    EXPECT_EQ(readCurveRow(row, 3.0f), row[1024]);
    EXPECT_EQ(readCurveRow(row, 256.0f / 1024.0f), row[256]);
    EXPECT_FLOAT_EQ(readCurveRow(row, 256.5f / 1024.0f), 0.5f * (row[256] + row[257]));
    EXPECT_FLOAT_EQ(readCurveRow(row, 256.25f / 1024.0f), 0.75f * row[256] + 0.25f * row[257]);
    EXPECT_EQ(readCurve(expCurveTable, 0.6f, 0.5f), readCurveRow(row, 0.5f));
    EXPECT_EQ(curveRow(expCurveTable, -4), curveRow(expCurveTable, 0));
    EXPECT_EQ(curveRow(expCurveTable, 900), curveRow(expCurveTable, 200));
}

// The four-lane reader against the scalar one, bit for bit: each lane in its own row (the first,
// the last, the linear one), at the ends, between points, just below the last point, outside
// 0..1 and at NaN and the infinities.
TEST_F(CurveTablesTest, LaneReaderMatchesTheScalarReaderBitForBit) {
    const float positions[] = {0.0f,
                               -0.0f,
                               1.0f,
                               std::nextafter(1.0f, 0.0f),
                               1023.5f / 1024.0f,
                               1.0f / 1024.0f,
                               0.5f,
                               0.3337f,
                               std::nextafter(0.0f, 1.0f),
                               -0.25f,
                               1.75f,
                               NAN,
                               INFINITY,
                               -INFINITY,
                               1e-30f,
                               0.9f};
    const int rows[] = {0, 200, 100, 37, 163};
    const auto bits = [](float x) {
        std::uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    for (const CurveTable* table : {&expCurveTable, &logCurveTable}) {
        for (const float p : positions) {
            for (std::size_t shift = 0; shift < std::size(positions); ++shift) {
                std::array<float, Orvo::LANES> p4{};
                std::array<int, Orvo::LANES> start{};
                for (std::size_t k = 0; k < p4.size(); ++k) {
                    p4[k] = k == 0 ? p : positions[(shift + k) % std::size(positions)];
                    start[k] = rows[(shift + k) % std::size(rows)] * CURVE_POINTS;
                }
                std::array<float, Orvo::LANES> got{};
                Orvo::storeLanes(
                    got, Orvo::readCurveLanes(*table, Orvo::loadLanes(start), Orvo::loadLanes(p4)));
                for (std::size_t k = 0; k < p4.size(); ++k) {
                    const float want = readCurveRow(table->data() + start[k], p4[k]);
                    ASSERT_EQ(bits(got[k]), bits(want)) << "lane " << k << " at " << p4[k];
                }
            }
        }
    }
    // Every point of a few rows and the floats either side of it, four rows at once.
    for (int j = 0; j < CURVE_POINTS; ++j) {
        const float exact = static_cast<float>(j) / 1024.0f;
        for (const float p : {exact, std::nextafter(exact, -1.0f), std::nextafter(exact, 2.0f)}) {
            const std::array<int, Orvo::LANES> start{0, 200 * CURVE_POINTS, 41 * CURVE_POINTS,
                                                     100 * CURVE_POINTS};
            std::array<float, Orvo::LANES> got{};
            Orvo::storeLanes(got, Orvo::readCurveLanes(expCurveTable, Orvo::loadLanes(start),
                                                       Orvo::broadcastLanes(p)));
            for (std::size_t k = 0; k < got.size(); ++k) {
                ASSERT_EQ(bits(got[k]), bits(readCurveRow(expCurveTable.data() + start[k], p)))
                    << "row start " << start[k] << " at " << p;
            }
        }
    }
}

}  // namespace
