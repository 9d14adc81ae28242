// The CV input passes against the engine on the stepped board: inputs that do not follow the
// CV outputs fail, are stored all the same, and a failed first pass keeps the second from
// saving; inputs patched to the outputs pass, and their readings become the stored points.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "calibration/CalFile.h"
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
    // Both passes with their cables in; the completions they reported.
    int passWithCables() {
        using Patch = platform::SimBoard::CvPatch;
        int completions = 0;
        board_->setCvLoopback(Patch::CvInputs);
        EXPECT_TRUE(calibrator_->startCvCalPass1([&] { ++completions; }));
        calibrator_->waitForThread();
        EXPECT_EQ(calibrator_->status_.load(), calibration::CAL_PASSED);
        board_->setCvLoopback(Patch::PedalInputs);
        EXPECT_TRUE(calibrator_->startCvCalPass2([&] { ++completions; }));
        calibrator_->waitForThread();
        return completions;
    }
    static void makeCardFolder() {
        std::filesystem::create_directories(
            std::filesystem::path(platform::hostPath(calibration::CAL_FILE_PATH)).parent_path());
    }
    // CV inputs 1 and 2 hold the points.
    void expectCvInputPoints(const ::CvCalibration& expected) {
        for (std::size_t entry : {2u, 3u}) {
            const ::CvCalibration& c = engine_->voices_.calibration_.cv[entry];
            EXPECT_EQ(c.low, expected.low) << entry;
            EXPECT_EQ(c.centre, expected.centre) << entry;
            EXPECT_EQ(c.high, expected.high) << entry;
        }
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

TEST_F(CvCalibration, PatchedInputsPassAndTheirReadingsAreStoredAndSaved) {
    // What an input reads through the board's cable at -1, 0 and +1 (97 % and 0.004 offset).
    constexpr float LOW = -0.966f, MID = 0.004f, HIGH = 0.974f;
    makeCardFolder();
    EXPECT_EQ(passWithCables(), 3) << "pass 2 completes after measuring and again after saving";
    EXPECT_EQ(calibrator_->status_.load(), calibration::CAL_PASSED);

    // cvIn1, cvIn2, sustain, expression.
    auto saved = std::make_unique<CalibrationData>();
    calibration::readCalFile(*saved, {});
    for (std::size_t entry : {2u, 3u, 4u, 5u}) {
        for (const CalibrationData* data : {&engine_->voices_.calibration_, saved.get()}) {
            const ::CvCalibration& c = data->cv[entry];
            EXPECT_NEAR(c.low, LOW, 2e-4f) << entry;
            EXPECT_NEAR(c.centre, MID, 2e-4f) << entry;
            EXPECT_NEAR(c.high, HIGH, 2e-4f) << entry;
        }
    }

    // Calibrated, a patched input reads the level its output is set to.
    board_->setCvLoopback(platform::SimBoard::CvPatch::CvInputs);
    engine_->setVoiceMode(VoiceModes::CvCal);
    for (float level : {-1.0f, 0.5f, 1.0f}) {
        for (auto& out : engine_->service_.cvOutTestLevel_) out.store(level);
        for (int p = 0; p < 4; ++p) period();
        const HardwareInputFrame in = engine_->inputs_.publishedFrame();
        EXPECT_NEAR(in.cvIn1, level, 1e-3f);
        EXPECT_NEAR(in.cvIn2, level, 1e-3f);
    }
}

// A second pass that failed on its own passes when run again with its cables in; after a failed
// first pass it fails however its own inputs read, and saves nothing.
TEST_F(CvCalibration, ASecondPassRunAgainStartsCleanUnlessTheFirstFailed) {
    using Patch = platform::SimBoard::CvPatch;
    makeCardFolder();
    const auto run = [&](bool first, Patch patch) {
        board_->setCvLoopback(patch);
        EXPECT_TRUE(first ? calibrator_->startCvCalPass1([] {})
                          : calibrator_->startCvCalPass2([] {}));
        calibrator_->waitForThread();
        return calibrator_->status_.load();
    };
    ASSERT_EQ(run(true, Patch::CvInputs), calibration::CAL_PASSED);
    EXPECT_EQ(run(false, Patch::CvInputs), calibration::CAL_FAILED) << "pedals not patched";
    EXPECT_EQ(run(false, Patch::PedalInputs), calibration::CAL_PASSED);
    EXPECT_TRUE(std::filesystem::exists(platform::hostPath(calibration::CAL_FILE_PATH)));

    std::filesystem::remove(platform::hostPath(calibration::CAL_FILE_PATH));
    ASSERT_EQ(run(true, Patch::PedalInputs), calibration::CAL_FAILED) << "CV inputs not patched";
    EXPECT_EQ(run(false, Patch::PedalInputs), calibration::CAL_FAILED);
    EXPECT_FALSE(std::filesystem::exists(platform::hostPath(calibration::CAL_FILE_PATH)));
}

// A screen that switches the engine to another mode during a pass (the CV page's own, as
// when the page comes back) ends the pass: its captures would never fill. The pass fails, the
// inputs keep their points, the mode stays the screen's, and the next pass runs.
TEST_F(CvCalibration, APassWhoseModeAScreenTakesEndsFailedAndKeepsThePoints) {
    const ::CvCalibration before{-0.9f, 0.01f, 0.95f};
    for (std::size_t entry : {2u, 3u}) engine_->voices_.calibration_.cv[entry] = before;
    int sleeps = 0;
    calibrator_->setSleep([&](std::chrono::nanoseconds) {
        if (++sleeps == 3) engine_->setVoiceMode(VoiceModes::CvCal);
        board_->releasePeriods(3);
    });
    int completions = 0;
    ASSERT_TRUE(calibrator_->startCvCalPass1([&] { ++completions; }));
    calibrator_->waitForThread();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(calibrator_->status_.load(), calibration::CAL_FAILED);
    EXPECT_FALSE(calibrator_->running());
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::CvCal);
    expectCvInputPoints(before);

    calibrator_->setSleep([this](std::chrono::nanoseconds) { board_->releasePeriods(3); });
    board_->setCvLoopback(platform::SimBoard::CvPatch::CvInputs);
    ASSERT_TRUE(calibrator_->startCvCalPass1([&] { ++completions; }));
    calibrator_->waitForThread();
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(calibrator_->status_.load(), calibration::CAL_PASSED);
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::Normal);
}

// Every calibration routing has switch 17 on, so in both calibration modes control byte 18
// holds every voice's bit, whichever voice is selected for measurement.
TEST_F(CvCalibration, ControlByte18HoldsEveryVoicesBitInBothCalibrationModes) {
    constexpr int SELECT_BYTE = 18;
    const auto byte18 = [&] {
        return static_cast<std::uint8_t>(board_->controlWord(SELECT_BYTE / 4) >>
                                         (8 * (SELECT_BYTE % 4)));
    };
    for (VoiceModes mode : {VoiceModes::CvCal, VoiceModes::AutoCal}) {
        for (int selected : {3, 6}) {
            {
                std::lock_guard<std::mutex> lock(engine_->service_.calibrationMutex_);
                for (int v = 0; v < ENGINE_VOICES; ++v) {
                    VoiceCalRequest& r = engine_->service_.requests_[static_cast<std::size_t>(v)];
                    r.calKind_ = static_cast<std::uint32_t>((2 * v + 1) % CAL_KINDS);
                    r.calOutputOn_ = v == selected ? 1 : 0;
                }
            }
            engine_->setVoiceMode(mode);
            // The block reaches the window at the start of the period after its set-up.
            for (int p = 0; p < 5; ++p) period();
            EXPECT_EQ(byte18(), 0xff)
                << "mode " << static_cast<int>(mode) << ", voice " << selected;
        }
    }
    // Normal play clears the bits again.
    engine_->setVoiceMode(VoiceModes::Normal);
    for (int p = 0; p < 5; ++p) period();
    EXPECT_EQ(byte18(), 0);
}

// A screen takes the engine back to normal play as a pass starts, the periods going on as the
// board's own: the pass ends failed and the inputs keep their points. The pass's CV levels and
// points reach the engine's outputs and record only through the engine, which writes both
// in every mode.
TEST_F(CvCalibration, APassWhoseModeIsTakenAtOnceLeavesTheEnginesOutputsAndRecordToIt) {
    const ::CvCalibration before{-0.9f, 0.01f, 0.95f};
    for (std::size_t entry : {2u, 3u}) engine_->voices_.calibration_.cv[entry] = before;
    calibrator_->setSleep([](std::chrono::nanoseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::atomic<bool> stop{false};
    std::thread periods([&] {
        while (!stop.load()) board_->releasePeriods(1);
    });
    ASSERT_TRUE(calibrator_->startCvCalPass1([] {}));
    engine_->setVoiceMode(VoiceModes::Normal);
    calibrator_->waitForThread();
    stop.store(true);
    periods.join();
    EXPECT_EQ(calibrator_->status_.load(), calibration::CAL_FAILED);
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::Normal);
    expectCvInputPoints(before);
}

TEST_F(CvCalibration, AFileTheCardRefusesFailsTheSecondPass) {
    // No folder for the file: the write fails.
    EXPECT_EQ(passWithCables(), 3);
    EXPECT_EQ(calibrator_->status_.load(), calibration::CAL_FAILED);
    EXPECT_FALSE(std::filesystem::exists(platform::hostPath(calibration::CAL_FILE_PATH)));
}

}  // namespace
