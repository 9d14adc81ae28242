// The delay on the running instrument: echoes held in its lines end at a patch recall (the new
// patch starts from an empty delay) and outlast a plain knob turn.
#include <gtest/gtest.h>

#include <cstdlib>

#include "contracts/SystemConstants.h"
#include "elements/PanelState.h"
#include "tests/app/Instrument.h"
#include "tests/support/FullLibrary.h"

namespace {

using testsupport::Instrument;

constexpr int MAIN_OUT_LEVEL_POT = 59;
constexpr int FILTER1_CUTOFF_POT = 34;
constexpr int TONE_LEVEL = 8000;
// Periods of silence in a row that only an emptied delay gives: the echoes loop every 100.
constexpr int SILENT_PERIODS = 60;

// Every patch of the library with a delay that keeps what it is fed: full feedback, a short
// time, the wet signal at full level.
void writeEchoingPatches() {
    testsupport::writeInitialPatch([](PanelState& p) {
        p.delayFeedback.setUnitValue(1.0f);
        p.delayTimeLeft.setUnitValue(0.1f);
        p.delayTimeRight.setUnitValue(0.1f);
        p.delayMix.setUnitValue(0.5f);
        p.delaySend.setUnitValue(1.0f);
        p.delayMainOutMix.setState(1);
    });
}

class DelayRecallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        instrument_.pot(MAIN_OUT_LEVEL_POT, 16383);
        ASSERT_TRUE(instrument_.step(50));
    }
    // A 1 kHz square wave into both codec inputs (one cycle a period), or silence.
    void feed(bool on) {
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
            const auto v = static_cast<std::int16_t>(!on                         ? 0
                                                     : f < FRAMES_PER_PERIOD / 2 ? TONE_LEVEL
                                                                                 : -TONE_LEVEL);
            instrument_.board().setCodecInput(f, 0, v);
            instrument_.board().setCodecInput(f, 1, v);
        }
    }
    // The main output of the last period, summed over its frames and channels.
    long mainOut() {
        long sum = 0;
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f)
            for (int c = 0; c < 2; ++c) sum += std::abs(instrument_.board().codecOutput(0, f, c));
        return sum;
    }
    // Fills the delay with the tone, then leaves it only its echoes.
    void fillWithEchoes() {
        feed(true);
        ASSERT_TRUE(instrument_.runUntil([&] { return mainOut() != 0; }, 2000))
            << "the tone reaches the delay";
        ASSERT_TRUE(instrument_.step(300));
        feed(false);
        ASSERT_TRUE(instrument_.step(50));
        ASSERT_NE(mainOut(), 0) << "echoes without input";
    }
    // True once the output stayed silent for SILENT_PERIODS periods in a row (within limit).
    bool fallsSilent(int limit) {
        int quiet = 0;
        return instrument_.runUntil(
            [&] {
                quiet = mainOut() == 0 ? quiet + 1 : 0;
                return quiet >= SILENT_PERIODS;
            },
            limit);
    }

    Instrument instrument_{{platform::Pacing::Stepped, [] { writeEchoingPatches(); }}};
};

TEST_F(DelayRecallTest, APatchRecallEmptiesTheDelay) {
    fillWithEchoes();
    instrument_.sendDin(testsupport::programChangeEvent(0, 3));
    EXPECT_TRUE(fallsSilent(10000)) << "the old patch's echoes carry on";
}

TEST_F(DelayRecallTest, AKnobTurnLeavesTheEchoes) {
    fillWithEchoes();
    instrument_.pot(FILTER1_CUTOFF_POT, 2000);
    ASSERT_TRUE(instrument_.step(20));
    instrument_.pot(FILTER1_CUTOFF_POT, 14000);
    EXPECT_FALSE(fallsSilent(500));
}

}  // namespace
