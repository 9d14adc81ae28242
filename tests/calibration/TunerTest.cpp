// The tuning run, quick tune and the tuning report on the engine's tuning mode and the
// simulated oscillators, on virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "calibration/TuningFile.h"
#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "tests/calibration/TunerRig.h"

namespace {

constexpr float OSC_TOLERANCE = 0.5f;
constexpr float MOD_TOLERANCE = 2.0f;
// The counters' one-tick jitter at the top note, beside the search's own tolerance.
constexpr double JITTER_CENTS = 0.25;

std::string readText(const std::string& systemPath) {
    std::ifstream in(platform::hostPath(systemPath));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TuningRun : public TunerTest {
  protected:
    // A whole run at a steady temperature; returns the steps it took.
    void tuneAll() {
        int calls = 0;
        ASSERT_TRUE(tuner_->startTuning([&calls] { ++calls; }));
        EXPECT_FALSE(tuner_->startTuning({}));  // one run at a time
        runToEnd();
        tuner_->join();
        ASSERT_EQ(calls, 1);
        ASSERT_EQ(tuner_->status_.load(), V9Tuner::DONE);
    }
};

TEST_F(TuningRun, FindsEveryNoteOfAll24OscillatorsAndSavesATableThatReadsBackEqual) {
    tuneAll();
    EXPECT_EQ(tuner_->progress_.load(), 1.0f);
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::Normal);
    for (auto& ok : tuner_->oscillatorOk_) EXPECT_EQ(ok.load(), 1);
    // A steady temperature: the warm-up ends 310 s after its only point, the reference.
    EXPECT_EQ(tuning_->quickTuneCount, 1);
    EXPECT_EQ(tuning_->referenceIndex, 0);
    for (int v = 0; v < ENGINE_VOICES; ++v)
        for (int k = 0; k < 3; ++k) {
            const double tolerance = (k == 2 ? MOD_TOLERANCE : OSC_TOLERANCE) + JITTER_CENTS;
            for (const TuningPoint& p : tuning_->points[v][k]) {
                // What the oscillator really sounds at the value found, and what was measured.
                EXPECT_NEAR(centsAt(v, k, p.dacValue, p.targetHz), 0.0, tolerance)
                    << v << " " << k << " note " << p.note;
                EXPECT_NEAR(V9OscSearchWindow::centsError(p.measuredHz, p.targetHz), 0.0f,
                            tolerance);
            }
        }
    const std::string text = readText(calibration::TUNING_FILE_PATH);
    EXPECT_EQ(text.rfind("3 104 32.7032 ", 0), 0u) << text.substr(0, 40);
    auto back = std::make_unique<TuningData>();
    ASSERT_TRUE(calibration::readTuningFile(*back));
    EXPECT_EQ(calibration::formatTuningData(*back), calibration::formatTuningData(*tuning_));
}

TEST_F(TuningRun, TheWarmUpMarksTheVoicesSettledForALaterCalibration) {
    std::atomic<bool>& settled = engine_->service_.temperatureSettled_;
    ASSERT_FALSE(settled.load());
    ASSERT_TRUE(tuner_->startTuning({}));
    // Through the warm-up and into the search: settled from the end of the series on.
    bool warming = false;
    while (step()) {
        const int status = tuner_->status_.load();
        if (status == V9Tuner::WARMING_UP) {
            warming = true;
            EXPECT_FALSE(settled.load());
        } else if (warming) {
            break;
        }
    }
    ASSERT_TRUE(warming);
    EXPECT_EQ(tuner_->status_.load(), V9Tuner::RUNNING);
    EXPECT_TRUE(settled.load());
    runToEnd();
    tuner_->join();
    EXPECT_TRUE(settled.load());
}

TEST_F(TuningRun, AnOscillatorThatDoesNotRiseFailsTheRunAndKeepsThePreviousTable) {
    // The table in use before the run, as a file read at start-up gives it.
    buildDefaultTuningTable(*tuning_);
    tuning_->points[5][1][7].dacValue = 0.125f;
    const std::string before = calibration::formatTuningData(*tuning_);
    osc_.setStuck(5, 1, 12.0);  // 12 Hz at 0.5, 12 Hz at 0.6: not strictly higher
    int calls = 0;
    ASSERT_TRUE(tuner_->startTuning([&calls] { ++calls; }));
    runToEnd();
    tuner_->join();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tuner_->status_.load(), V9Tuner::FAILED);
    for (int i = 0; i < V9Tuner::OSCILLATORS; ++i)
        EXPECT_EQ(tuner_->oscillatorOk_[static_cast<std::size_t>(i)].load(), i == 8 + 5 ? 0 : 1)
            << i;
    EXPECT_TRUE(calibration::formatTuningData(*tuning_) == before);
    EXPECT_FALSE(std::filesystem::exists(platform::hostPath(calibration::TUNING_FILE_PATH)));
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::Normal);
    EXPECT_FALSE(engine_->service_.temperatureSettled_.load()) << "no warm-up ran";
}

TEST_F(TuningRun, ARisingTemperatureAddsWarmUpPointsUntilItSettles) {
    // A degree warmer every 60 s for the first 240 s, then steady.
    float celsius = 40.0f;
    onStep_ = [&] {
        const auto rises = std::min<long>(4, clock_->now() / std::chrono::seconds(60));
        const float now = 40.0f + static_cast<float>(rises);
        if (now != celsius) setTemperature(celsius = now, 0);
    };
    tuneAll();
    // Each rise is reported by the sensor in one or two steps, each a new point.
    EXPECT_GE(tuning_->quickTuneCount, 5);
    EXPECT_LE(tuning_->quickTuneCount, 9);
    EXPECT_NEAR(tuning_->quickTunePoints[static_cast<std::size_t>(tuning_->referenceIndex)][0],
                44.0f, 0.5f);
    EXPECT_EQ(tuning_->referenceIndex, tuning_->quickTuneCount - 1);
    for (int i = 1; i < tuning_->quickTuneCount; ++i)
        EXPECT_GT(tuning_->quickTunePoints[static_cast<std::size_t>(i)][0],
                  tuning_->quickTunePoints[static_cast<std::size_t>(i - 1)][0]);
}

// The engine plays a note through the tuning table with the compensation's offset added in
// semitones; the simulated drift is a pure ratio, so this is the error it then sounds.
double compensatedCents(double cents, float offsetSemitones) {
    return cents + 100.0 * static_cast<double>(offsetSemitones);
}

TEST_F(TuningRun, QuickTuneAtSeveralTemperaturesBringsTheDriftedOscillatorsBack) {
    tuneAll();
    for (float celsius : {50.0f, 45.0f, 33.0f}) {
        setTemperature(celsius);
        // The seeded drift puts oscillators out of tune at the values found at 40 degrees.
        double worst = 0.0;
        for (int v = 0; v < ENGINE_VOICES; ++v)
            for (int k = 0; k < 3; ++k) {
                const TuningPoint& p = tuning_->points[v][k][40];
                worst = std::max(worst, std::fabs(centsAt(v, k, p.dacValue, p.targetHz)));
            }
        EXPECT_GT(worst, 10.0) << celsius;

        const int count = tuning_->quickTuneCount;
        ASSERT_TRUE(tuner_->startQuickTune({}));
        runToEnd();
        tuner_->join();
        ASSERT_EQ(tuner_->status_.load(), V9Tuner::DONE) << celsius;
        EXPECT_EQ(tuning_->quickTuneCount, count + 1);
        EXPECT_NEAR(tuning_->quickTunePoints[static_cast<std::size_t>(count)][0], celsius, 0.5f);
        // Back in normal play the offset pass refreshes one voice a period.
        for (int i = 0; i < 10; ++i) period();
        for (int v = 0; v < ENGINE_VOICES; ++v)
            for (int k = 0; k < 3; ++k)
                for (int note : {0, 40, 103}) {
                    const TuningPoint& p = tuning_->points[v][k][static_cast<std::size_t>(note)];
                    const double tolerance = (k == 2 ? MOD_TOLERANCE : OSC_TOLERANCE) + 0.5;
                    EXPECT_NEAR(
                        compensatedCents(centsAt(v, k, p.dacValue, p.targetHz), (*offsets_)[v][k]),
                        0.0, tolerance)
                        << celsius << " voice " << v << " osc " << k << " note " << note;
                }
    }
    // Every point was saved with the table.
    auto back = std::make_unique<TuningData>();
    ASSERT_TRUE(calibration::readTuningFile(*back));
    EXPECT_EQ(back->quickTuneCount, 4);
}

TEST_F(TunerTest, QuickTuneWithAFullTableReplacesTheNearestPointButNeverTheReference) {
    buildDefaultTuningTable(*tuning_);
    tuning_->quickTuneCount = 100;
    for (int i = 0; i < 100; ++i)
        tuning_->quickTunePoints[static_cast<std::size_t>(i)][0] = 10.0f + static_cast<float>(i);
    // 25 degrees: point 15 is nearest (reading within a few hundredths), but it is the
    // reference; 14 and 16 are one degree away and the earlier one wins.
    tuning_->referenceIndex = 15;
    setTemperature(25.0f);
    const float sensor = tuner_->voiceTemperature();
    ASSERT_NEAR(sensor, 25.0f, 0.3f);
    ASSERT_TRUE(tuner_->startQuickTune({}));
    runToEnd();
    tuner_->join();
    EXPECT_EQ(tuning_->quickTuneCount, 100);
    EXPECT_EQ(tuning_->quickTunePoints[15][0], 25.0f);
    const int replaced = sensor <= 25.0f ? 14 : 16;
    EXPECT_EQ(tuning_->quickTunePoints[static_cast<std::size_t>(replaced)][0], sensor);
    EXPECT_GT(tuning_->quickTunePoints[static_cast<std::size_t>(replaced)][1], 0.0f);
}

TEST_F(TuningRun, TheReportPlaysEveryPointAgainOnAWritableCard) {
    tuneAll();
    std::filesystem::create_directories(platform::hostPath("/mnt/sd/util"));
    periodsPerSecond_ = 2;
    platform::commands().clearLog();
    bool ran = false;
    std::thread listener([&] { ran = tuner_->runReport(); });
    // The report thread starts under the listener's call; wait for it to sleep.
    while (!clock_->waitForSleepers(1, std::chrono::milliseconds(20))) {
    }
    runToEnd();
    listener.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::Normal);
    const std::string text = readText(V9Tuner::REPORT_PATH);
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "****** Tuning Report ******");
    std::getline(lines, line);
    EXPECT_EQ(line, "***** Voice 0 *****");
    std::getline(lines, line);
    EXPECT_EQ(line, "**** Oscillator 0 ****");
    int points = 0;
    int outOfTune = 0;
    std::string firstOut;
    while (std::getline(lines, line)) {
        const auto at = line.find(",err_cents=");
        if (at == std::string::npos) continue;
        ++points;
        if (line.rfind("Pt=", 0) != 0 ||
            std::fabs(std::stod(line.substr(at + 11))) > MOD_TOLERANCE + JITTER_CENTS) {
            if (outOfTune++ == 0) firstOut = line;
        }
    }
    EXPECT_EQ(points, 8 * 3 * 104);
    EXPECT_EQ(outOfTune, 0) << firstOut;
    const auto log = platform::commands().log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_NE(log.front().args[2].find("remount,sync"), std::string::npos);
    EXPECT_NE(log.back().args[2].find("remount,ro"), std::string::npos);
    // Written whole: a temporary file renamed over the report while the card is writable.
    const auto renamed = std::find_if(log.begin(), log.end(), [](const auto& c) {
        return c.kind == platform::CommandKind::Rename && c.args[2] == V9Tuner::REPORT_PATH;
    });
    ASSERT_NE(renamed, log.end());
    EXPECT_NE(renamed->args[1].find(".pylon-write-"), std::string::npos);
}

}  // namespace
