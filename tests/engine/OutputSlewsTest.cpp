#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/OutputStage.h"

namespace {

class OutputSlews : public ::testing::Test {
  protected:
    std::uint16_t word(int frame, int index) const {
        const std::size_t at = static_cast<std::size_t>(32 + 20 * frame + 2 * index);
        return static_cast<std::uint16_t>(half[at] | (half[at + 1] << 8));
    }

    void step(int frame) { stage->stepOutputSlews(frame, half.data(), *calibration); }

    std::unique_ptr<OutputStage> stage = std::make_unique<OutputStage>();
    std::unique_ptr<CalibrationData> calibration = std::make_unique<CalibrationData>();
    std::vector<std::uint8_t> half = std::vector<std::uint8_t>(1024, 0xee);
};

TEST_F(OutputSlews, SlewsMoveByTheirStepAndFillTheFrameRecords) {
    auto& slews = stage->outputSlews_;
    slews[0].target_ = 1.0f;
    slews[0].step_ = 0.25f;
    slews[1].value_ = 0.5f;
    slews[1].target_ = 0.5f;
    slews[2].target_ = 0.3f;  // a step of 0 freezes it
    slews[5].target_ = -0.1f;
    slews[5].step_ = 1.0f;
    slews[7].target_ = 4.0f;  // approached, but the value stays within -1..1
    slews[7].step_ = 2.0f;
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) step(f);

    EXPECT_FLOAT_EQ(stage->slewedOutputs_[0][0], 0.25f);
    EXPECT_FLOAT_EQ(stage->slewedOutputs_[2][0], 0.75f);
    EXPECT_FLOAT_EQ(stage->slewedOutputs_[3][0], 1.0f);
    EXPECT_FLOAT_EQ(stage->slewedOutputs_[23][2], 0.0f);
    EXPECT_FLOAT_EQ(stage->slewedOutputs_[0][7], 1.0f);

    EXPECT_EQ(word(0, 0), 49151);  // (1 - 0.25) x 65535
    EXPECT_EQ(word(3, 0), 0);      // value 1
    EXPECT_EQ(word(23, 1), 32767);
    EXPECT_EQ(word(23, 2), 65535);  // value 0
    EXPECT_EQ(word(23, 3), 65535);
    EXPECT_EQ(word(23, 4), 65535);
    EXPECT_EQ(word(23, 5), 65535);  // value -0.1 saturates instead of wrapping
    EXPECT_EQ(word(23, 6), 65535);
    EXPECT_EQ(half[32 + 20 * 23 + 18], 0xee);  // word 9 is not written
    EXPECT_EQ(half[31], 0xee);
    EXPECT_EQ(half[512], 0xee);
}

TEST_F(OutputSlews, CvOutputsPassTheirThreePointCalibration) {
    struct Case {
        float value;
        CvCalibration cal;
        std::uint16_t word;
    };
    const Case cases[] = {
        {1.0f, {}, 0},
        {0.0f, {}, 32767},
        {-1.0f, {}, 65535},
        {0.5f, {-0.9f, 0.1f, 0.9f}, 16383},   // x = 0.1 + 0.5 x 0.8 = 0.5
        {-0.5f, {-0.9f, 0.1f, 0.9f}, 45874},  // x = -0.9 + 0.5 x 1.0 = -0.4
        {-1.0f, {-1.2f, 0.0f, 1.0f}, 65535},  // past full scale: saturates
    };
    for (const Case& c : cases) {
        calibration->cv[CV_OUT2] = c.cal;
        stage->cvOutLevels_ = {0.0f, c.value};
        step(4);
        EXPECT_EQ(word(4, 8), c.word) << c.value;
        EXPECT_EQ(word(4, 7), 32767);
    }
}

TEST_F(OutputSlews, FramesOutsideThePeriodAreIgnored) {
    stage->outputSlews_[0].target_ = 1.0f;
    stage->outputSlews_[0].step_ = 1.0f;
    step(24);
    step(-1);
    EXPECT_FLOAT_EQ(stage->outputSlews_[0].value_, 0.0f);
}

}  // namespace
