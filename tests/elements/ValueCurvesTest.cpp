// Value curves: limits, inverse pairs and the bipolar centre.
#include <gtest/gtest.h>

#include "elements/ElementTypes.h"

namespace {

// Checks the value curves, which turn a normalised position into a display value between min and
// max when the first argument is 0, and a display value back into a position when it is 1. Fixed
// points are tested first, then each curve is run forward and back.
TEST(ValueCurveTest, LinearCurveBothWays) {
    EXPECT_FLOAT_EQ(linearCurve(0, 0.5f, 0.001f, 10.0f), 5.0005f);
    EXPECT_FLOAT_EQ(linearCurve(1, 10.0f, 0.001f, 10.0f), 1.0f);
    EXPECT_FLOAT_EQ(linearCurve(0, 1.5f, 0.0f, 2.0f), 3.0f);  // extrapolates
}

TEST(ValueCurveTest, TapersAreLimitedAtTheEnds) {
    // The lower end must be min exactly, while the upper end may differ by float rounding.
    EXPECT_EQ(expTaperCurve(0, 0.0f, 0.001f, 10.0f), 0.001f);
    EXPECT_FLOAT_EQ(expTaperCurve(0, 1.0f, 0.001f, 10.0f), 10.0f);
    EXPECT_EQ(steepExpTaperCurve(0, 0.0f, 0.001f, 10.0f), 0.001f);
    EXPECT_FLOAT_EQ(steepExpTaperCurve(0, 1.0f, 0.001f, 10.0f), 10.0f);
    EXPECT_FLOAT_EQ(bipolarExpTaperCurve(0, 1.0f, -1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(bipolarExpTaperCurve(0, 0.0f, -1.0f, 1.0f), -1.0f);
}

TEST(ValueCurveTest, BipolarCurvesAreCentredAtHalf) {
    EXPECT_EQ(bipolarExpTaperCurve(0, 0.5f, -1.0f, 1.0f), 0.0f);
    // The inverse of the centre: display value 0 leads back to position 0.5.
    EXPECT_NEAR(bipolarExpTaperCurve(1, 0.0f, -1.0f, 1.0f), 0.5f, 1e-3f);
    EXPECT_NEAR(bipolarLogTaperCurve(0, 0.5f, -1.0f, 1.0f), 0.0f, 1e-3f);
    EXPECT_NEAR(wideBipolarLogTaperCurve(0, 0.5f, -1.0f, 1.0f), 0.0f, 1e-3f);
}

// Where a curve is limited, several positions share one display value and the inverse cannot tell
// them apart, so the cases avoid the ends. Bipolar curves are tried on both sides of the centre.
TEST(ValueCurveTest, EveryCurveInvertsInsideItsUnlimitedPart) {
    struct Case {
        ValueCurve curve;
        const char* name;
        float min;
        float max;
        float x;
    };
    const Case cases[] = {
        {linearCurve, "linear", -24.0f, 24.0f, 0.3f},
        {expTaperCurve, "exp", 0.001f, 10.0f, 0.2f},
        {expTaperCurve, "exp", 0.001f, 10.0f, 0.9f},
        {steepExpTaperCurve, "steepExp", 0.001f, 10.0f, 0.3f},
        {steepExpTaperCurve, "steepExp", 0.001f, 10.0f, 0.9f},
        {wideBipolarLogTaperCurve, "wideBipolarLog", -1.0f, 1.0f, 0.75f},
        {wideBipolarLogTaperCurve, "wideBipolarLog", -1.0f, 1.0f, 0.25f},
        {bipolarLogTaperCurve, "bipolarLog", -1.0f, 1.0f, 0.75f},
        {bipolarLogTaperCurve, "bipolarLog", -1.0f, 1.0f, 0.25f},
        {bipolarExpTaperCurve, "bipolarExp", -1.0f, 1.0f, 0.75f},
        {bipolarExpTaperCurve, "bipolarExp", -1.0f, 1.0f, 0.25f},
    };
    for (const Case& c : cases) {
        const float display = c.curve(0, c.x, c.min, c.max);
        EXPECT_NEAR(c.curve(1, display, c.min, c.max), c.x, 2e-4f) << c.name << " at " << c.x;
    }
}

}  // namespace
