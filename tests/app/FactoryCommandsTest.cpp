// Factory-test commands through port 1 into the running instrument: the listener's table
// reaches the tuner, and a refused command leaves the instrument as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "calibration/CalFile.h"
#include "calibration/Calibrator.h"
#include "calibration/TuningFile.h"
#include "elements/PanelState.h"
#include "platform/DataRoot.h"
#include "tests/app/Instrument.h"
#include "tests/support/RefusedFile.h"

namespace {

using testsupport::Instrument;

// The listener carries commands out in order: once a toggle command sent last has turned its
// toggle over, every command before it has been carried out.
bool earlierCommandsDone(Instrument& instrument) {
    auto& toggle = instrument.system().panelState.vcaPanSpreadRandomize;
    const int flipped = toggle.stateA_.load() != 0 ? 0 : 1;
    if (!instrument.sendCommand({16, flipped, 0})) return false;
    return instrument.runUntil([&] { return toggle.stateA_.load() == flipped; }, 20000);
}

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

// A factory calibration waits on captures that only the engine's calibration periods fill: a
// screen that takes the engine to another mode (the clock test's here) ends the run, failed,
// and leaves the mode to the screen; a new calibration then starts.
TEST(FactoryCommands, CalibrationEndsFailedWhenTheEngineLeavesItsModeAndANewOneStarts) {
    Instrument instrument;
    ASSERT_TRUE(instrument.step(5));
    calibration::Calibrator& calibrator = instrument.system().calibrator;
    PylonSoundengine& engine = instrument.system().engine;
    const auto verboseLog = [] {
        std::stringstream text;
        text << std::ifstream(platform::hostPath(calibration::AUTOCAL_VERBOSE_LOG)).rdbuf();
        return text.str();
    };
    ASSERT_TRUE(instrument.sendCommand({22, 0, 0}));
    // The first trim search has begun: its captures are under way.
    ASSERT_TRUE(instrument.runUntil(
        [&] { return verboseLog().find("Begin Mod Osc Sine Cal") != std::string::npos; }, 10000))
        << verboseLog();
    engine.setVoiceMode(VoiceModes::Test);
    EXPECT_TRUE(instrument.runUntil([&] { return !calibrator.running(); }, 10000));
    EXPECT_EQ(calibrator.status_.load(), calibration::CAL_FAILED);
    EXPECT_EQ(engine.voiceMode(), VoiceModes::Test);
    EXPECT_NE(verboseLog().find("Calibration interrupted"), std::string::npos);

    engine.setVoiceMode(VoiceModes::Normal);
    ASSERT_TRUE(instrument.sendCommand({22, 0, 0}));
    EXPECT_TRUE(instrument.runUntil(
        [&] { return calibrator.status_.load() == calibration::CAL_RUNNING; }, 10000));
    EXPECT_EQ(engine.voiceMode(), VoiceModes::AutoCal);
    // The shutdown ends this one.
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

// Command 27 takes the centres of the pots with a centre detent; a pot without one keeps its
// own, wherever it stands.
TEST(FactoryCommands, CentreCaptureTakesOnlyTheDetentPots) {
    Instrument instrument;
    ASSERT_TRUE(instrument.step(5));
    PanelState& panel = instrument.system().panelState;
    const auto findPot = [&](bool detent) -> std::pair<int, PanelKnob*> {
        for (auto& [channel, knob] : panel.timbrePotMap_)
            if ((knob->range_.centreDetent != 0) == detent) return {channel, knob};
        return {-1, nullptr};
    };
    const auto [detentChannel, detent] = findPot(true);
    const auto [freeChannel, free] = findPot(false);
    ASSERT_NE(detent, nullptr);
    ASSERT_NE(free, nullptr);
    instrument.pot(detentChannel, 6000);
    instrument.pot(freeChannel, 2000);
    ASSERT_TRUE(instrument.runUntil(
        [&] {
            return std::abs(detent->reading(detent->range_) - 6000) <= 1 &&
                   std::abs(free->reading(free->range_) - 2000) <= 1;
        },
        20000));
    const float freeCentre = free->calCentre_;
    const float detentReading = static_cast<float>(detent->reading(detent->range_)) /
                                static_cast<float>(detent->range_.fullScale);

    ASSERT_TRUE(instrument.sendCommand({27, 0, 0}));
    ASSERT_TRUE(earlierCommandsDone(instrument));
    EXPECT_FLOAT_EQ(detent->calCentre_, detentReading) << detent->displayName();
    EXPECT_EQ(free->calCentre_, freeCentre) << free->displayName();
}

// Command 29 with a card that refuses the file: the test program reads the failure, and what
// stood at the file's path stays as it was.
TEST(FactoryCommands, SaveTheCardRefusesIsPrinted) {
    Instrument instrument;
    ASSERT_TRUE(instrument.step(5));
    testsupport::RefusedFile refused(calibration::CAL_FILE_PATH);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(instrument.sendCommand({29, 0, 0}));
    const bool done = earlierCommandsDone(instrument);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_EQ(out, std::string(calibration::CAL_FILE_NOT_SAVED) + "\n");
    EXPECT_TRUE(refused.untouched());

    // Taken again, the file is saved and nothing is printed.
    refused.release();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(instrument.sendCommand({29, 0, 0}));
    // The whole file is slow to write in a loaded sanitizer build.
    const bool saved = instrument.runUntil(
                           [] {
                               return std::filesystem::is_regular_file(
                                   platform::hostPath(calibration::CAL_FILE_PATH));
                           },
                           240000) &&
                       earlierCommandsDone(instrument);
    out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(saved);
    EXPECT_EQ(out, "");
}

}  // namespace
