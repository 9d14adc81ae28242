// Factory-test commands through port 1 into the running instrument: the listener's table
// reaches the tuner, and a refused command leaves the instrument as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "calibration/TuningFile.h"
#include "platform/DataRoot.h"
#include "tests/app/Instrument.h"

namespace {

using testsupport::Instrument;

TEST(FactoryCommands, TuningCommandStartsARunThatRefusesSilentOscillators) {
    Instrument instrument;
    ASSERT_TRUE(instrument.step(5));
    V9Tuner& tuner = instrument.system().tuner;
    // The simulated board's period counters read 0: no oscillator answers the check.
    ASSERT_TRUE(instrument.sendCommand({19, 0, 0}));
    EXPECT_TRUE(instrument.runUntil(
        [&] { return tuner.status_.load() == V9Tuner::FAILED && !tuner.busy(); }, 20000));
    for (auto& ok : tuner.oscillatorOk_) EXPECT_EQ(ok.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(platform::hostPath(calibration::TUNING_FILE_PATH)));
    EXPECT_TRUE(instrument.runUntil(
        [&] { return instrument.system().engine.voiceMode() == VoiceModes::Normal; }, 10));
    // A second start after the end is taken again.
    ASSERT_TRUE(instrument.sendCommand({19, 0, 0}));
    EXPECT_TRUE(instrument.runUntil([&] { return tuner.busy(); }, 2000));
    EXPECT_TRUE(instrument.runUntil([&] { return !tuner.busy(); }, 20000));
}

}  // namespace
