// The CV input passes against the engine on the stepped board: inputs that do not follow the
// CV outputs fail, are stored all the same, and a failed first pass keeps the second from
// saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "calibration/Calibrator.h"
#include "calibration/ServiceRoutings.h"
#include "platform/DataRoot.h"
#include "tests/engine/EngineFixture.h"

namespace {

class CvCalibration : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        calibration::installServiceRoutings(*engine_);
        calibrator_ = std::make_unique<calibration::Calibrator>(engine_.get());
        calibrator_->setSleep([this](std::chrono::nanoseconds) { board_->releasePeriods(3); });
        start();
    }
    void TearDown() override {
        calibrator_.reset();
        EngineTest::TearDown();
    }
    std::unique_ptr<calibration::Calibrator> calibrator_;
};

TEST_F(CvCalibration, InputsThatDoNotFollowTheOutputsFailBothPassesAndNothingIsSaved) {
    // Nothing is patched: every input reads the same whatever the outputs do.
    int completions = 0;
    ASSERT_TRUE(calibrator_->startCvCalPass1([&] { ++completions; }));
    EXPECT_FALSE(calibrator_->startCvCalPass2([] {}));  // one calibrator thread at a time
    calibrator_->waitForThread();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(calibrator_->status_.load(), calibration::CAL_FAILED);
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::Normal);
    // The readings are stored all the same: cvIn1 and cvIn2 read equal at every level.
    for (std::size_t entry : {2u, 3u}) {
        const ::CvCalibration& c = engine_->voices_.calibration_.cv[entry];
        EXPECT_EQ(c.low, c.centre);
        EXPECT_EQ(c.centre, c.high);
    }
    ASSERT_TRUE(calibrator_->startCvCalPass2([&] { ++completions; }));
    calibrator_->waitForThread();
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(calibrator_->status_.load(), calibration::CAL_FAILED);
    EXPECT_FALSE(std::filesystem::exists(platform::hostPath(calibration::CAL_FILE_PATH)));
}

}  // namespace
