// The tuner on the engine and the stepped board, on virtual time: each step runs the engine
// for what the tuner's thread set, lets the simulated oscillators answer on the period
// counters, then moves the clock to the thread's next wake-up.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "calibration/V9Tuner.h"
#include "engine/VoiceFrame.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/SimOscillators.h"
#include "tests/engine/EngineFixture.h"

class TunerTest : public EngineTest {
  protected:
    static constexpr std::uint32_t SEED = 0x7e1e5u;

    void SetUp() override {
        EngineTest::SetUp();
        root_ = std::make_unique<testsupport::TempRoot>();
        std::filesystem::create_directories(platform::hostPath("/mnt/nv_data"));
        clock_ = std::make_unique<platform::VirtualClock>(platform::VirtualClock::Mode::Manual);
        tuner_ = std::make_unique<V9Tuner>(*engine_, *tuning_);
        start();
        setTemperature(40.0f);
    }

    void TearDown() override {
        // A run still going would wait on the virtual clock for ever: drive it to its end.
        for (int i = 0; i < 200000 && tuner_->busy(); ++i) step();
        tuner_.reset();
        clock_.reset();
        root_.reset();
        EngineTest::TearDown();
    }

    // The cards' temperature and the sensor reading it; the panel's filter settles over the
    // next few hundred periods.
    void setTemperature(float celsius, int settlePeriods = 300) {
        osc_.setTemperature(celsius);
        const float reading = (celsius / 51.28205f + 0.4f) / 5.0f;
        board_->setAnalog(board::TEMPERATURE_CHANNEL,
                          static_cast<std::uint16_t>(std::lround(reading * 16383.0f)));
        for (int i = 0; i < settlePeriods; ++i) ASSERT_TRUE(board_->releasePeriods(1));
    }

    // Period counters for the pitch words of the last period.
    void followOscillators() {
        constexpr int PITCH_WORDS[] = {VoiceWord::OSC1_PITCH, VoiceWord::OSC2_PITCH,
                                       VoiceWord::MOD_OSC_PITCH};
        for (int v = 0; v < ENGINE_VOICES; ++v)
            for (int k = 0; k < 3; ++k)
                board_->setOscPeriodCount(
                    k * ENGINE_VOICES + v,
                    osc_.periodCount(v, k,
                                     board_->voiceWord(FRAMES_PER_PERIOD - 1, v, PITCH_WORDS[k])));
    }

    // Waits for the tuner's thread to sleep (or end); false once it ended.
    bool tunerAsleep() {
        while (tuner_->busy())
            if (clock_->waitForSleepers(1, std::chrono::milliseconds(20))) return true;
        return false;
    }

    // One step: periods for the new control values, counters, then the next wake-up.
    bool step() {
        if (!tunerAsleep()) return false;
        const auto next = clock_->nextDeadline();
        if (!next) return false;
        if (onStep_) onStep_();
        const auto ahead = *next - clock_->now();
        // Long sleeps give the temperature sensor's filter time to follow.
        const int periods = ahead >= std::chrono::seconds(1) ? periodsPerSecond_ : 2;
        // A mode switch takes a period, then one to resynchronise, before the mode renders.
        for (int i = 0; i < 5 && engine_->voiceMode_ != static_cast<int>(engine_->voiceMode()); ++i)
            EXPECT_TRUE(board_->releasePeriods(1));
        for (int i = 0; i < periods; ++i) EXPECT_TRUE(board_->releasePeriods(1));
        followOscillators();
        clock_->advance(ahead);
        return true;
    }

    int runToEnd(int limit = 100000) {
        int steps = 0;
        while (steps < limit && step()) ++steps;
        // The engine takes up the mode the run ended with.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(board_->releasePeriods(1));
        return steps;
    }

    // The error in cents of an oscillator played at a control value now.
    double centsAt(int v, int k, float control, float target) const {
        const double f = osc_.frequency(v, k, static_cast<double>(control));
        return 1200.0 * std::log2(f / static_cast<double>(target));
    }

    std::unique_ptr<testsupport::TempRoot> root_;
    std::unique_ptr<platform::VirtualClock> clock_;
    std::unique_ptr<V9Tuner> tuner_;
    platform::SimOscillators osc_{SEED};
    int periodsPerSecond_ = 40;
    std::function<void()> onStep_;
};
