/*
 * Checks how an output stage advances its slews and turns them, together with two CV levels, into
 * 16-bit words in a control buffer, and how LED levels are copied into such a buffer. Slew targets
 * and steps or CV levels are set first, then a step call moves the values and writes a frame
 * record, which is read back as words. The fixed-number cases pin down scaling, saturation and
 * record bounds. A further test runs two stages from equal state, one frame by frame and one a
 * period at a time, and demands identical bits.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "contracts/BoardLayout.h"
#include "engine/LedOutput.h"
#include "engine/OutputStage.h"

namespace {

// Each test gets its own stage, calibration and buffer, so slew values never carry over between
// tests. The 0xee fill makes bytes that no step wrote recognisable.
class OutputSlews : public ::testing::Test {
  protected:
    std::uint16_t word(int frame, int index) const {
        // Records start at byte 32 and take 20 bytes a frame, low byte first. Frame 23, word 0 is
        // at 32 + 460 = 492, and its record ends just before byte 512.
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

    // The first index is the frame, the second the slew. A frame holds the value after its own
    // step, so frame 0 already shows 0.25 and frame 3 reaches the target.
    EXPECT_FLOAT_EQ(stage->slewedOutputs_[0][0], 0.25f);
    EXPECT_FLOAT_EQ(stage->slewedOutputs_[2][0], 0.75f);
    EXPECT_FLOAT_EQ(stage->slewedOutputs_[3][0], 1.0f);
    EXPECT_FLOAT_EQ(stage->slewedOutputs_[23][2], 0.0f);
    // Slew 7 is checked here and not through a word, because word 7 carries the first CV output.
    EXPECT_FLOAT_EQ(stage->slewedOutputs_[0][7], 1.0f);

    EXPECT_EQ(word(0, 0), 49151);  // (1 - 0.25) x 65535
    EXPECT_EQ(word(3, 0), 0);      // value 1
    // 0.5 x 65535 = 32767.5, and the fraction is dropped rather than rounded.
    EXPECT_EQ(word(23, 1), 32767);
    EXPECT_EQ(word(23, 2), 65535);  // value 0
    EXPECT_EQ(word(23, 3), 65535);
    EXPECT_EQ(word(23, 4), 65535);
    EXPECT_EQ(word(23, 5), 65535);  // value -0.1 saturates instead of wrapping
    EXPECT_EQ(word(23, 6), 65535);
    EXPECT_EQ(half[32 + 20 * 23 + 18], 0xee);  // word 9 is not written
    // Bytes 31 and 512 are the direct neighbours of the first and last record, so a write one byte
    // too far on either side shows up.
    EXPECT_EQ(half[31], 0xee);
    EXPECT_EQ(half[512], 0xee);
}

TEST_F(OutputSlews, CvOutputsPassTheirThreePointCalibration) {
    struct Case {
        float value;
        // The three points are the outputs x for levels -1, 0 and 1, with straight lines between
        // them. The word is then (1 - x) / 2 x 65535, so x = -0.4 gives 0.7 x 65535 = 45874.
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
        // The first CV output stays at level 0 with default calibration, so its word must not move
        // when the second one's calibration changes.
        EXPECT_EQ(word(4, 7), 32767);
    }
}

TEST_F(OutputSlews, FramesOutsideThePeriodAreIgnored) {
    stage->outputSlews_[0].target_ = 1.0f;
    stage->outputSlews_[0].step_ = 1.0f;
    // Frames run from 0 to 23. With a step of 1, a single accepted call would already take the
    // value to 1.
    step(24);
    step(-1);
    EXPECT_FLOAT_EQ(stage->outputSlews_[0].value_, 0.0f);
}

// The whole-period step leaves the same slews, values, CV levels and record bytes as 24 frame
// steps: slews at rest, moving, reaching their target mid-period, clamped, frozen or chasing
// a NaN, with CV levels that hold, change every frame or are NaN; values outside -1..1 or NaN,
// and steps that are endless or negative.
TEST(OutputSlewsPeriod, MatchesTwentyFourFrameSteps) {
    constexpr float NAN_LEVEL = std::numeric_limits<float>::quiet_NaN();
    constexpr float INFINITY_LEVEL = std::numeric_limits<float>::infinity();
    struct Slew {
        float value, target, step;
    };
    struct Case {
        const char* name;
        std::array<Slew, OUTPUT_SLEWS> slews;
        float cvStart, cvStep;
        // False passes a null buffer: the slews and CV levels must still advance alike, with no
        // record written.
        bool mapped;
    };
    // Slews left out of a row are all zero and so stay at rest. In the second row, 0.3 reaches
    // 0.31 in the third frame, while 0 moving by 0.01 is still on its way after 24.
    const Case cases[] = {
        {"all at rest",
         {{{0.5f, 0.5f, 0.1f}, {1.0f, 1.0f, 0.0f}, {}, {-0.2f, -0.2f, 0.0f}}},
         0.25f,
         0.0f,
         true},
        {"moving and settling",
         {{{0.0f, 1.0f, 0.01f},
           {0.9f, 0.2f, 0.05f},
           {0.3f, 0.31f, 0.004f},
           {0.0f, 4.0f, 2.0f},
           {0.1f, 0.7f, 0.02f},
           {0.2f, -0.1f, 1.0f},
           {0.0f, 0.0f, 0.0f},
           {1.0f, 0.0f, 0.1f}}},
         -1.0f,
         0.09f,
         true},
        {"frozen, NaN target, NaN CV",
         {{{0.0f, 0.3f, 0.0f}, {0.4f, NAN_LEVEL, 0.1f}, {}, {}, {}, {0.5f, 0.6f, 0.3f}}},
         NAN_LEVEL,
         0.0f,
         true},
        {"no window", {{{0.0f, 1.0f, 0.25f}, {}, {0.7f, 0.7f, 0.1f}}}, 0.5f, -0.1f, false},
        {"outside the range at rest, signed zeros, NaN value, endless and negative steps",
         {{{1.5f, 1.5f, 0.1f},
           {-0.0f, 0.0f, 0.1f},
           {NAN_LEVEL, 0.5f, 0.1f},
           {0.0f, -INFINITY_LEVEL, INFINITY_LEVEL},
           {0.2f, 0.9f, -0.01f},
           {-3.0f, -2.0f, 0.5f},
           {0.5f, NAN_LEVEL, 0.2f},
           {0.999f, 1.0f, 1e-9f}}},
         2.0f,
         -0.3f,
         true},
    };
    CalibrationData calibration;
    calibration.cv[CV_OUT1] = {-0.9f, 0.1f, 0.9f};
    calibration.cv[CV_OUT2] = {-1.2f, 0.0f, 1.0f};
    for (const Case& c : cases) {
        auto frames = std::make_unique<OutputStage>();
        auto period = std::make_unique<OutputStage>();
        for (OutputStage* stage : {frames.get(), period.get()}) {
            for (std::size_t k = 0; k < OUTPUT_SLEWS; ++k) {
                stage->outputSlews_[k].value_ = c.slews[k].value;
                stage->outputSlews_[k].target_ = c.slews[k].target;
                stage->outputSlews_[k].step_ = c.slews[k].step;
            }
        }
        std::array<float, FRAMES_PER_PERIOD> cv1{}, cv2{};
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
            // The integer division holds each level for three frames, while the second output
            // changes in every frame unless cvStep is 0.
            cv1[static_cast<std::size_t>(f)] = c.cvStart + c.cvStep * static_cast<float>(f / 3);
            cv2[static_cast<std::size_t>(f)] = -c.cvStart + c.cvStep * static_cast<float>(f);
        }
        std::vector<std::uint8_t> frameHalf(1024, 0xee), periodHalf(1024, 0xee);
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
            const auto i = static_cast<std::size_t>(f);
            // The levels are set before each step, as the step reads them for that frame's record.
            // The period call takes all 24 pairs at once and must end with the last pair in
            // cvOutLevels_.
            frames->cvOutLevels_ = {cv1[i], cv2[i]};
            frames->stepOutputSlews(f, c.mapped ? frameHalf.data() : nullptr, calibration);
        }
        period->stepOutputSlewsPeriod(c.mapped ? periodHalf.data() : nullptr, calibration, cv1,
                                      cv2);
        // Compares bytes because float equality would reject two equal NaNs and accept 0 for -0.
        auto bitsOf = [](const auto& object) {
            std::vector<std::uint8_t> bytes(sizeof object);
            std::memcpy(bytes.data(), &object, sizeof object);
            return bytes;
        };
        EXPECT_EQ(bitsOf(period->slewedOutputs_), bitsOf(frames->slewedOutputs_)) << c.name;
        EXPECT_EQ(bitsOf(period->cvOutLevels_), bitsOf(frames->cvOutLevels_)) << c.name;
        for (std::size_t k = 0; k < OUTPUT_SLEWS; ++k) {
            EXPECT_EQ(bitsOf(period->outputSlews_[k].value_),
                      bitsOf(frames->outputSlews_[k].value_))
                << c.name << " slew " << k;
        }
        // Covers the whole buffer, so the fill around the records must also match.
        EXPECT_EQ(periodHalf, frameHalf) << c.name;
    }
}

// The 256 LED levels land at their place in the control half, byte for byte, and nothing
// around them is touched.
TEST(LedOutput, LevelsLandWholeAndAlone) {
    // The factor 7 is odd, so the 256 levels all differ even after wrapping (index 36 gives 255,
    // index 37 gives 6), and a shifted or swapped level is noticed.
    std::array<std::uint8_t, board::LED_COUNT> levels;
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // The buffer extends 64 bytes past the levels, so an overrun lands in the fill and is caught.
    std::vector<std::uint8_t> half(board::LED_LEVELS + board::LED_COUNT + 64, 0xA5);
    writeLedLevels(levels, half.data());
    for (std::size_t i = 0; i < half.size(); ++i) {
        const bool led = i >= board::LED_LEVELS && i < board::LED_LEVELS + board::LED_COUNT;
        EXPECT_EQ(half[i], led ? levels[i - board::LED_LEVELS] : 0xA5) << i;
    }
}

}  // namespace
