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

// The MIDI loopback test takes the DIN interface's subscriptions apart in both directions;
// the exit command's reset puts them back.
TEST(FactoryCommands, MidiLoopbackTestDetachesTheDinInterfaceUntilTheExit) {
    Instrument instrument;
    ASSERT_TRUE(instrument.step(5));
    const MidiRouter::Client& din = instrument.system().midi.router.dinClient();
    const snd_seq_addr_t hardware{platform::HostSeq::DIN_CLIENT, 0};
    const snd_seq_addr_t client{static_cast<unsigned char>(din.id),
                                static_cast<unsigned char>(din.port)};
    const auto attached = [&] {
        return instrument.seq().isSubscribed(hardware, client) &&
               instrument.seq().isSubscribed(client, hardware);
    };
    const auto detached = [&] {
        return !instrument.seq().isSubscribed(hardware, client) &&
               !instrument.seq().isSubscribed(client, hardware);
    };
    ASSERT_TRUE(attached());
    ASSERT_TRUE(instrument.sendCommand({36, 0, 0}));
    EXPECT_TRUE(instrument.runUntil(detached, 2000));
    EXPECT_EQ(instrument.system().engine.voiceMode(), VoiceModes::Test);
    ASSERT_TRUE(instrument.sendCommand({49, 0, 0}));
    EXPECT_TRUE(instrument.runUntil(attached, 2000));
    EXPECT_TRUE(instrument.runUntil(
        [&] { return instrument.system().engine.voiceMode() == VoiceModes::Normal; }, 10));
}

}  // namespace
