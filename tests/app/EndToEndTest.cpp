// The assembled instrument played end to end: panel, MIDI interfaces and the factory-test port
// in, voice frames, LEDs and MIDI out.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "dsp/LookupTables.h"
#include "elements/PanelState.h"
#include "engine/VoiceFrame.h"
#include "storage/PatchLoader.h"
#include "storage/PatchManager.h"
#include "tests/app/Instrument.h"

namespace {

using testsupport::Instrument;

// The oscillator 1 level pot of the panel.
constexpr int OSC1_LEVEL_POT = 26;

TEST(EndToEnd, PanelKeySoundsAVoiceUntilReleased) {
    Instrument instrument;
    instrument.playableSound();
    ASSERT_TRUE(instrument.step(5));
    EXPECT_EQ(instrument.soundingVoices(), 0u);
    instrument.key(36, true);
    EXPECT_TRUE(instrument.runUntil([&] { return instrument.soundingVoices() != 0; }, 2000));
    instrument.key(36, false, 0);
    EXPECT_TRUE(instrument.runUntil([&] { return instrument.soundingVoices() == 0; }, 3000));
}

// A fresh root has no patches: the start-up recall leaves every voice with timbre A, which the
// panel plays.
TEST(EndToEnd, FreshStartGivesEveryVoiceToThePanelsTimbre) {
    Instrument instrument;
    ASSERT_TRUE(instrument.step(2));
    const PylonSoundengine& engine = instrument.system().engine;
    EXPECT_EQ(engine.voices_.voiceCountA_, 8);
    EXPECT_EQ(engine.voices_.voiceCountB_, 0);
    for (const VoiceControlBlock& voice : engine.voices_.voices_) EXPECT_EQ(voice.owner_, 0);
    EXPECT_EQ(instrument.system().panelState.displayTimbre_, 0);
}

TEST(EndToEnd, DinAndUsbNotesSoundVoices) {
    Instrument instrument;
    instrument.playableSound();
    ASSERT_TRUE(instrument.step(5));
    instrument.sendDin(testsupport::noteOnEvent(0, 60, 100));
    EXPECT_TRUE(instrument.runUntil([&] { return instrument.soundingVoices() != 0; }, 5000));
    const unsigned first = instrument.soundingVoices();
    instrument.sendUsb(testsupport::noteOnEvent(0, 64, 100));
    EXPECT_TRUE(
        instrument.runUntil([&] { return (instrument.soundingVoices() & ~first) != 0; }, 5000));
    instrument.sendDin(testsupport::noteOffEvent(0, 60));
    instrument.sendUsb(testsupport::noteOffEvent(0, 64));
    EXPECT_TRUE(instrument.runUntil([&] { return instrument.soundingVoices() == 0; }, 3000));
}

TEST(EndToEnd, PotMovesItsFrameWord) {
    Instrument instrument;
    instrument.playableSound();
    // Oscillator 1 silent, its pot at zero: the pot alone opens it.
    for (int timbre = 0; timbre < 2; ++timbre)
        instrument.system().panelState.mixerOsc1.setTimbreValue(timbre, 0.0f);
    instrument.pot(OSC1_LEVEL_POT, 0);
    ASSERT_TRUE(instrument.step(20));
    instrument.key(40, true);
    ASSERT_TRUE(instrument.runUntil([&] { return instrument.soundingVoices() != 0; }, 2000));
    // The voice that sounds, and its oscillator 1 level word with the pot at zero.
    int voice = 0;
    while ((instrument.soundingVoices() & (1u << voice)) == 0) ++voice;
    const auto level = [&] {
        return instrument.board().voiceWord(23, voice, VoiceWord::OSC1_LEVEL);
    };
    const std::uint16_t low = level();
    instrument.pot(OSC1_LEVEL_POT, 16383);
    PanelState& panel = instrument.system().panelState;
    EXPECT_TRUE(
        instrument.runUntil([&] { return panel.mixerOsc1.timbreDisplayValue(0) > 0.99f; }, 5000));
    ASSERT_TRUE(instrument.step(2));
    EXPECT_NE(level(), low);  // the word falls as the level rises
}

TEST(EndToEnd, ProgramChangeRecallsThePatchFromTheLibrary) {
    // A library with one saved patch, bank 0 number 3, whose volume is distinct.
    const auto writeLibrary = [] {
        // Element defaults go through the lookup tables: without them the patch saved here holds
        // out-of-range values and the loader refuses it (so when this test ran first in a process).
        buildLookupTables();
        PanelState panel;
        storage::PatchManager patches(panel);
        storage::loadPatchesWorker(&patches);  // the library folders, as the start-up makes them
        panel.timbreVolume.setTimbreValue(0, 0.25f);
        panel.timbreVolume.setTimbreValue(1, 0.25f);
        ASSERT_EQ(patches.savePatch(0, 0, 3, false), 0);
    };
    Instrument instrument({platform::Pacing::Stepped, writeLibrary});
    PanelState& panel = instrument.system().panelState;
    ASSERT_TRUE(instrument.step(5));
    ASSERT_NE(panel.timbreVolume.getTimbreValue(0), 0.25f);
    instrument.sendDin(testsupport::programChangeEvent(0, 3));
    EXPECT_TRUE(
        instrument.runUntil([&] { return panel.timbreVolume.getTimbreValue(0) == 0.25f; }, 5000));
    // The recalled value reaches the engine through the apply pass.
    EXPECT_TRUE(instrument.runUntil(
        [&] {
            return instrument.system().engine.voices_.timbreA_.settings_.timbreVolume_ == 0.25f;
        },
        50));
}

TEST(EndToEnd, SwappingTheSelectedPatchIsRecalledByTheEngine) {
    Instrument instrument;
    PanelState& panel = instrument.system().panelState;
    storage::PatchManager& patches = instrument.system().patches;
    ASSERT_TRUE(instrument.step(5));
    // Patch 0 (selected) and patch 1 of bank 0 hold distinct volumes; the engine reads the
    // slots only while it serves a recall.
    PanelKnob& volume = panel.timbreVolume;
    for (auto [slot, v] : {std::pair{0, 0.25f}, {1, 0.75f}})
        volume.slotValues_[slot] = {volume.toDisplay(v), volume.toDisplay(v)};
    // The organise page's call, from a thread other than the engine's.
    EXPECT_EQ(patches.swapPatches(0, 0, 0, 1), 1);
    EXPECT_TRUE(instrument.runUntil(
        [&] {
            return volume.getTimbreValue(0) == 0.75f &&
                   instrument.system().engine.voices_.timbreA_.settings_.timbreVolume_ == 0.75f;
        },
        500));
    EXPECT_FLOAT_EQ(volume.slotValues_[1][0], volume.toDisplay(0.25f));
}

TEST(EndToEnd, FactoryTestCommandGetsItsReply) {
    Instrument instrument;
    ASSERT_TRUE(instrument.step(5));
    // The listener prints from its own thread, which a loaded machine can hold back: the
    // output goes to a file, read until the reply's last line is there.
    const std::string file = instrument.root() + "/reply.txt";
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int capture = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(capture, 0);
    ::dup2(capture, STDOUT_FILENO);
    ::close(capture);
    const auto read = [&] {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string last = "***************************************\n";
    const bool sent = instrument.sendCommand({21, 0, 0});
    // Periods keep the board going meanwhile.
    const bool replied =
        sent && instrument.runUntil([&] { return read().find(last) != std::string::npos; }, 20000);
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ASSERT_TRUE(replied);
    const std::string out = read();
    EXPECT_NE(out.find("********  External ADC Inputs  ********\n  * Sustain       = "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  * AfterPressure = "), std::string::npos) << out;
    EXPECT_NE(out.find("***************************************\n"), std::string::npos) << out;
}

}  // namespace
