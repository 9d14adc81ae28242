// The automatic calibration end to end: the calibrator thread against the engine's real
// period thread on the stepped board, eight seeded voice cards behind the codec input and the
// trim DACs. The calibrator's waits release periods instead of sleeping.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "calibration/CalFile.h"
#include "calibration/Calibrator.h"
#include "calibration/ServiceRoutings.h"
#include "platform/DataRoot.h"
#include "platform/I2c.h"
#include "platform/SimVoiceCards.h"
#include "tests/engine/EngineFixture.h"

namespace {

using calibration::Calibrator;
using platform::SimVoiceCards;

constexpr std::uint32_t SEED = 24;

class AutoCalibration : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        cards_ = std::make_unique<SimVoiceCards>(SEED);
        board_->attachVoiceCards(cards_.get());
        calibration::installServiceRoutings(*engine_);
        calibrator_ = std::make_unique<Calibrator>(engine_.get());
        // Periods stand in for time: enough for the engine and the cards to follow a request,
        // and a capture is polled every few periods.
        calibrator_->setSleep([this](std::chrono::nanoseconds) { board_->releasePeriods(3); });
        start();
    }

    void TearDown() override {
        calibrator_.reset();
        board_->attachVoiceCards(nullptr);
        EngineTest::TearDown();
    }

    void writeConfig(const std::string& text) {
        std::filesystem::create_directories(platform::hostPath("/mnt/nv_data"));
        std::ofstream(platform::hostPath(calibration::AUTOCAL_CONFIG_PATH)) << text;
    }

    std::string readText(const char* systemPath) {
        std::ifstream in(platform::hostPath(systemPath));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void runToEnd() {
        int completions = 0;
        ASSERT_TRUE(calibrator_->runAutoCal([&] { ++completions; }));
        calibrator_->waitForThread();
        EXPECT_EQ(completions, 1);
        // The engine is asked back to normal play before the completion.
        EXPECT_EQ(engine_->voiceMode(), VoiceModes::Normal);
    }

    int ideal(int voice, int channel) const {
        return cards_->errors(voice).idealTrim[static_cast<std::size_t>(channel)];
    }
    int trim(int voice, int channel) const {
        auto& dac = engine_->voices_.calibration_.voices[static_cast<std::size_t>(voice)].calDac;
        return std::atomic_ref<std::uint8_t>(dac[static_cast<std::size_t>(channel)]).load();
    }

    // The cutoff the card needs for the pitch at table position x (after its range trim).
    float expectedCutoff(int voice, int filter, float x) const {
        const float note = 15.48682f + x * 119.58942f;
        const float target = 440.0f * std::exp2((note - 69.0f) / 12.0f);
        // Bisection on the card's own monotonic pitch curve.
        float lo = 0.0f;
        float hi = 1.0f;
        for (int i = 0; i < 40; ++i) {
            const float mid = 0.5f * (lo + hi);
            (cards_->resonancePitch(voice, filter, mid) < target ? lo : hi) = mid;
        }
        return 0.5f * (lo + hi);
    }

    std::unique_ptr<SimVoiceCards> cards_;
    std::unique_ptr<Calibrator> calibrator_;
};

// A short sweep keeps the filter steps to seconds of test time; everything else is default.
const char* SHORT_SWEEP = "Version = 2;\nVcfSweepPoints = 12;\n";

TEST_F(AutoCalibration, EightVoicesPassEveryStepAndMatchTheirSeeds) {
    writeConfig(SHORT_SWEEP);
    runToEnd();
    EXPECT_EQ(calibrator_->status_.load(), calibration::CAL_PASSED);
    EXPECT_EQ(calibrator_->stepsTotal_.load(), 12 * 8 + 1);
    EXPECT_EQ(calibrator_->stepsDone_.load(), calibrator_->stepsTotal_.load());
    EXPECT_TRUE(engine_->service_.temperatureSettled_.load());
    for (int v = 0; v < 8; ++v) {
        SCOPED_TRACE(v);
        for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14})
            EXPECT_EQ(calibrator_->results_[v][kind].load(), calibration::STEP_PASSED) << kind;
        // Triangles, the high-pass leak and the filter ranges have their best figure exactly
        // at the ideal code; the pulse symmetry and the sine level within the tolerance steps.
        for (int channel : {1, 2, 3, 5, 6, 7})
            EXPECT_NEAR(trim(v, channel), ideal(v, channel), 1) << channel;
        for (int channel : {0, 4}) EXPECT_NEAR(trim(v, channel), ideal(v, channel), 3) << channel;
        const VoiceCalibration& c =
            engine_->voices_.calibration_.voices[static_cast<std::size_t>(v)];
        const auto& e = cards_->errors(v);
        EXPECT_NEAR(c.osc1Pulse[0], e.pulseLow[0], 0.0015f);
        EXPECT_NEAR(c.osc1Pulse[1], e.pulseHigh[0], 0.0015f);
        EXPECT_NEAR(c.osc2Pulse[0], e.pulseLow[1], 0.0015f);
        EXPECT_NEAR(c.osc2Pulse[1], e.pulseHigh[1], 0.0015f);
        for (int filter = 0; filter < 2; ++filter) {
            const auto& lut = filter == 0 ? c.vcf1Lut : c.vcf2Lut;
            for (float x : {0.35f, 0.5f, 0.65f, 0.8f}) {
                const auto i = static_cast<std::size_t>(x * 16383.0f);
                const float cutoff = std::sqrt(static_cast<float>(lut[i]) / 65535.0f);
                EXPECT_NEAR(cutoff, expectedCutoff(v, filter, x), 0.04f) << filter << " " << x;
            }
        }
    }
    EXPECT_EQ(calibrator_->results_[0][calibration::CAL_NOISE_LEVEL].load(),
              calibration::STEP_PASSED);
    // Saved: the file reads back to the trims found.
    auto saved = std::make_unique<CalibrationData>();
    calibration::readCalFile(*saved, {});
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ(saved->voices[static_cast<std::size_t>(v)].calDac,
                  engine_->voices_.calibration_.voices[static_cast<std::size_t>(v)].calDac);
    EXPECT_FLOAT_EQ(saved->noiseLevel, engine_->voices_.calibration_.noiseLevel);
    EXPECT_NE(readText(calibration::AUTOCAL_LOG).find("Saved!"), std::string::npos);
}

TEST_F(AutoCalibration, AFaultyVoiceFailsItsStepsAndKeepsItsTrimsWhileTheOthersPass) {
    cards_->setFaulty(3, true);
    // The steps a silent card cannot pass (a silent triangle is as straight as a good one), on
    // three voices.
    writeConfig(
        "Version = 2;\nVoicesToCalibrate = [2, 3, 4];\nOsc1TriCal = false;\nOsc2TriCal = "
        "false;\nModOscTriCal = false;\nModSineCal = false;\nVcf1HpCal = false;\nVcf1RangeCal "
        "= false;\nVcf2RangeCal = false;\nVcf1Tuning = false;\nVcf2Tuning = false;\nNoiseLvlCal "
        "= false;\n");
    const auto before = engine_->voices_.calibration_.voices[3].calDac;
    const auto pulseBefore = engine_->voices_.calibration_.voices[3].osc1Pulse;
    runToEnd();
    EXPECT_EQ(calibrator_->status_.load(), calibration::CAL_FAILED);
    EXPECT_EQ(calibrator_->stepsTotal_.load(), 3 * 3);
    for (int kind : {0, 11, 12}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(calibrator_->results_[2][kind].load(), calibration::STEP_PASSED);
        EXPECT_EQ(calibrator_->results_[3][kind].load(), calibration::STEP_FAILED);
        EXPECT_EQ(calibrator_->results_[4][kind].load(), calibration::STEP_PASSED);
        EXPECT_EQ(calibrator_->results_[5][kind].load(), calibration::STEP_NOT_RUN);
    }
    // The failed searches leave the trims the voice had, on the DAC as in the record.
    EXPECT_EQ(engine_->voices_.calibration_.voices[3].calDac, before);
    EXPECT_EQ(platform::simI2c().dacChannel(0, 0x4B, 0), before[0]);
    EXPECT_EQ(engine_->voices_.calibration_.voices[3].osc1Pulse, pulseBefore);
    EXPECT_NEAR(trim(2, 0), ideal(2, 0), 3);
    EXPECT_NE(
        readText(calibration::AUTOCAL_LOG).find("Failed to find any cal values in tolerance!!!"),
        std::string::npos);
}

// The manual-calibration page takes the engine while a trim search runs, its periods going on
// as the board's own: the page writes its trim on its channel, and the search, ended without a
// result, puts the trim it searched back on the channel it searched.
TEST_F(AutoCalibration, ASearchTheManualPageEndsPutsBackItsOwnChannel) {
    constexpr int VOICE = 2;
    constexpr int SEARCHED = calibration::CAL_OSC1_TRI;
    constexpr int MANUAL_CHANNEL = 5;
    constexpr int MANUAL_TRIM = 77;
    writeConfig(
        "Version = 2;\nVoicesToCalibrate = [2];\nModOscPwmCal = false;\nOsc1TriCal = true;\n"
        "Osc2TriCal = false;\nModOscTriCal = false;\nModSineCal = false;\nVcf1HpCal = false;\n"
        "Vcf1RangeCal = false;\nVcf2RangeCal = false;\nVcf1Tuning = false;\nVcf2Tuning = "
        "false;\nNoiseLvlCal = false;\nPulseOsc1PulseWidth = false;\nPulseOsc2PulseWidth = "
        "false;\n");
    const int before = trim(VOICE, SEARCHED);
    ASSERT_NE(trim(VOICE, MANUAL_CHANNEL), MANUAL_TRIM);
    std::atomic<bool> stop{false};
    std::thread periods([&] {
        while (!stop.load()) board_->releasePeriods(1);
    });
    // The calibrator parks in a wait while the test holds it there.
    std::mutex parkMutex;
    std::condition_variable parkWake;
    bool hold = false;
    bool parked = false;
    calibrator_->setSleep([&](std::chrono::nanoseconds) {
        std::unique_lock<std::mutex> lock(parkMutex);
        parked = hold;
        parkWake.notify_all();
        parkWake.wait(lock, [&] { return !hold; });
        parked = false;
    });
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    ASSERT_TRUE(calibrator_->runAutoCal([] {}));
    const bool searching = waitFor([&] {
        return calibrator_->kind_.load() == SEARCHED &&
               calibrator_->lastX_.load() > calibrator_->searchStart_.load() + 2;
    });
    {
        std::unique_lock<std::mutex> lock(parkMutex);
        hold = true;
        parkWake.wait(lock, [&] { return parked; });
    }
    // The page: the voice and a channel of its own chosen, a trim set, then its mode.
    {
        std::lock_guard<std::mutex> lock(engine_->service_.calibrationMutex_);
        engine_->service_.requests_[VOICE].calKind_ = MANUAL_CHANNEL;
    }
    engine_->service_.manualCalVoice_.store(VOICE);
    panel_->manualCalValue.setIntValue(MANUAL_TRIM);
    engine_->setVoiceMode(VoiceModes::CvCal);
    const bool manualWritten = waitFor([&] { return trim(VOICE, MANUAL_CHANNEL) == MANUAL_TRIM; });
    {
        std::lock_guard<std::mutex> lock(parkMutex);
        hold = false;
    }
    parkWake.notify_all();
    calibrator_->waitForThread();
    stop.store(true);
    periods.join();
    ASSERT_TRUE(searching);
    ASSERT_TRUE(manualWritten);
    EXPECT_EQ(calibrator_->results_[VOICE][SEARCHED].load(), calibration::STEP_FAILED);
    EXPECT_EQ(trim(VOICE, SEARCHED), before);
    EXPECT_EQ(trim(VOICE, MANUAL_CHANNEL), MANUAL_TRIM);
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::CvCal);
}

}  // namespace
