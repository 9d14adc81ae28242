/*
 * Pins the values that calibration and tuning data hold before anything has been measured, and the
 * two tables that builder functions fill in. Default records are constructed and read as they
 * stand. The filter curve and the tuning targets are written into storage the test supplies, and
 * then chosen entries are checked, mostly at the ends and at known notes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "contracts/CalibrationData.h"
#include "contracts/TuningData.h"

namespace {

TEST(CalibrationData, StartsWithTheFactoryTrimsNoiseLevelAndCvTriples) {
    const auto cal = std::make_unique<CalibrationData>();
    EXPECT_EQ(cal->version, 0);
    EXPECT_FLOAT_EQ(cal->noiseLevel, 1.0f);
    for (const VoiceCalibration& voice : cal->voices) {
        EXPECT_EQ(voice.calDac, (std::array<std::uint8_t, 8>{143, 82, 83, 63, 138, 104, 222, 109}));
        EXPECT_TRUE(std::all_of(voice.vcf1Lut.begin(), voice.vcf1Lut.end(),
                                [](std::uint16_t w) { return w == 0; }));
        EXPECT_EQ(voice.osc1Pulse, (std::array<float, 2>{0.0f, 0.0f}));
    }
    for (const CvCalibration& cv : cal->cv) {
        EXPECT_FLOAT_EQ(cv.low, -1.0f);
        EXPECT_FLOAT_EQ(cv.centre, 0.0f);
        EXPECT_FLOAT_EQ(cv.high, 1.0f);
    }
    EXPECT_EQ(CV_CALIBRATION_NAMES[CV_OUT1], "cvOut1");
    EXPECT_EQ(CAL_DAC_KEYS[7], "kVcf1RangeCal");
}

TEST(CalibrationData, DefaultFilterCurveRisesFrom347To65535) {
    auto table = std::make_unique<std::array<std::uint16_t, VCF_LUT_SIZE>>();
    buildVcfCurveTable(*table);
    EXPECT_EQ((*table)[0], 347);
    EXPECT_EQ((*table)[8192], 21776);
    // Full scale is first reached at entry 16318. The table is sorted and 65535 is the largest
    // 16-bit value, so entries 16318 to 16383 are all flat.
    EXPECT_EQ((*table)[16318], 65535);
    EXPECT_LT((*table)[16317], 65535);
    EXPECT_EQ((*table)[16383], 65535);
    EXPECT_TRUE(std::is_sorted(table->begin(), table->end()));
}

TEST(TuningData, DefaultTableHoldsEqualTemperedTargetsAndKeepsQuickTunePoints) {
    auto data = std::make_unique<TuningData>();
    // These values are planted before the build to show what it overwrites: the measured point's
    // dacValue must return to 0, while the quick-tune point and its count must survive.
    data->quickTunePoints[3][0] = 31.5f;
    data->quickTuneCount = 4;
    data->points[5][TUNED_MOD_OSC][10].dacValue = 0.7f;
    buildDefaultTuningTable(*data);

    EXPECT_NEAR(data->oscTargetHz[0], 32.7032f, 0.0001f);  // note 24
    // An index is the note minus 24, so 45 is note 69 and the last one used here, 103, is note
    // 127.
    EXPECT_FLOAT_EQ(data->oscTargetHz[45], 440.0f);        // note 69
    EXPECT_EQ(data->modTargetHz, data->oscTargetHz);
    const TuningPoint& p = data->points[7][TUNED_OSC2][103];
    EXPECT_FLOAT_EQ(p.note, 127.0f);
    EXPECT_NEAR(p.targetHz, 12543.85f, 0.01f);
    EXPECT_FLOAT_EQ(p.measuredHz, 0.0f);
    EXPECT_FLOAT_EQ(data->points[5][TUNED_MOD_OSC][10].dacValue, 0.0f);
    EXPECT_FLOAT_EQ(data->quickTunePoints[3][0], 31.5f);
    EXPECT_EQ(data->quickTuneCount, 4);
}

TEST(TuningData, CompensationStartsIdle) {
    const TuningCompensation comp;
    // A nextVoice of 8 or more leaves no voice to refresh, and -1 means no quick-tune point is
    // chosen.
    EXPECT_GE(comp.nextVoice, 8);
    EXPECT_EQ(comp.lowerIndex, -1);
    EXPECT_EQ(comp.upperIndex, -1);
}

}  // namespace
