// Engine modes through the period thread: each mode entered and left, the resynchronisation
// period after a switch, the tuner's parked voices and the voice split kept for the player.
#include <atomic>

#include "engine/VoiceFrame.h"
#include "tests/engine/EngineFixture.h"

namespace {

class EngineModes : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine_->callbacks_.voiceModeChangeCallback_ = [this](VoiceModes m) {
            lastMode_.store(static_cast<int>(m));
            ++modeCalls_;
        };
    }

    // A switch takes effect at the next period, which resynchronises; the one after renders.
    void switchTo(VoiceModes mode) {
        engine_->setVoiceMode(mode);
        period();
        period();
        EXPECT_EQ(resyncRequests(), 1) << static_cast<int>(mode);
        EXPECT_EQ(lastMode_.load(), static_cast<int>(mode));
        period();
    }

    std::pair<int, int> split() const {
        return {engine_->voices_.voiceCountA_, engine_->voices_.voiceCountB_};
    }

    std::atomic<int> lastMode_{-1};
    std::atomic<int> modeCalls_{0};
};

TEST_F(EngineModes, EveryModeIsEnteredAndLeftWhileThePanelKeepsRunning) {
    start();
    for (VoiceModes mode : {VoiceModes::Tuning, VoiceModes::CvCal, VoiceModes::AutoCal,
                            VoiceModes::Test, VoiceModes::Normal}) {
        switchTo(mode);
        EXPECT_EQ(engine_->voiceMode_, static_cast<int>(mode));
        EXPECT_EQ(engine_->voiceMode(), mode);
        for (const VoiceControlBlock& v : engine_->voices_.voices_)
            EXPECT_EQ(v.voiceMode_, static_cast<int>(mode));
    }
    EXPECT_EQ(modeCalls_.load(), 5);
    // Back in normal play the cycle runs everything again: a key still sounds.
    playableTimbres();
    board_->setKey(12, true, 90);
    for (int i = 0; i < 3; ++i) period();
    EXPECT_NE(soundingVoices(), 0u);
}

TEST_F(EngineModes, ASwitchCountsAsAppliedOnlyOnceAPeriodTookIt) {
    start();
    const std::uint32_t first = engine_->setVoiceMode(VoiceModes::Tuning);
    const std::uint32_t second = engine_->setVoiceMode(VoiceModes::AutoCal);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(second, first + 1);
    EXPECT_FALSE(engine_->modeApplied(first));
    period();
    EXPECT_TRUE(engine_->modeApplied(first));
    EXPECT_TRUE(engine_->modeApplied(second));
    // A later switch is not applied by the periods before it.
    const std::uint32_t third = engine_->setVoiceMode(VoiceModes::Normal);
    EXPECT_FALSE(engine_->modeApplied(third));
    EXPECT_TRUE(engine_->modeApplied(0));  // a dropped request holds no one up
    // The switch before resynchronises first: the period after that takes this one.
    period();
    period();
    EXPECT_TRUE(engine_->modeApplied(third));
}

TEST_F(EngineModes, TunerParksTheVoicesAndTheModulationThreadSleeps) {
    start();
    engine_->voices_.timbreA_.settings_.mixerOsc1_ = 0.5f;
    engine_->voices_.timbreA_.settings_.mixerOsc2_ = 1.0f;
    engine_->voices_.voices_[3].tunerDac_ = {0.0f, 1.0f, -1.0f};
    switchTo(VoiceModes::Tuning);
    const auto blocks = engine_->modulation_.blocksComputed_.load();
    period();
    period();
    EXPECT_EQ(engine_->modulation_.blocksComputed_.load(), blocks);
    for (int f : {0, 23}) {
        EXPECT_EQ(board_->voiceWord(f, 3, VoiceWord::OSC1_PITCH), 32767);
        EXPECT_EQ(board_->voiceWord(f, 3, VoiceWord::OSC2_PITCH), 65535);
        EXPECT_EQ(board_->voiceWord(f, 3, VoiceWord::MOD_OSC_PITCH), 0);
        EXPECT_EQ(board_->voiceWord(f, 3, VoiceWord::OSC1_LEVEL), 30146);
        EXPECT_EQ(board_->voiceWord(f, 3, VoiceWord::OSC2_LEVEL), 13107);
        EXPECT_EQ(board_->voiceWord(f, 3, VoiceWord::MOD_OSC_LEVEL), 47185);
        EXPECT_EQ(board_->voiceWord(f, 3, VoiceWord::VCA_PAN_P), 0);
        EXPECT_EQ(board_->voiceWord(f, 3, VoiceWord::FILTER1_CUTOFF), 65535);
        EXPECT_EQ(board_->voiceWord(f, 3, VoiceWord::OSC1_PULSE_WIDTH), 32767);
    }
    // A new DAC value reaches the pitch word in the next rendered period.
    engine_->voices_.voices_[3].tunerDac_[0] = 1.0f;
    period();
    EXPECT_EQ(board_->voiceWord(5, 3, VoiceWord::OSC1_PITCH), 65535);
    // The parked switches reach the control window: voice bits set in bytes 9, 12, 15 and 16.
    EXPECT_EQ(board_->controlWord(2) >> 8 & 0xff, 0xffu);  // byte 9
    EXPECT_EQ(board_->controlWord(3) & 0xff, 0xffu);       // byte 12
    EXPECT_EQ(board_->controlWord(0) & 0xff, 0u);          // byte 0
    // Keys keep producing their messages.
    board_->setKey(20, true, 80);
    bool noteSent = false;
    for (const PanelMidiMessage& m : period())
        noteSent |= m.kind == static_cast<std::uint8_t>(PanelMidiKind::NoteOn);
    EXPECT_TRUE(noteSent);

    switchTo(VoiceModes::Normal);
    period();
    EXPECT_GT(engine_->modulation_.blocksComputed_.load(), blocks);
}

TEST_F(EngineModes, ServiceModesForceAllVoicesOnAAndGiveThePlayersSplitBack) {
    // The bring-up's pass applies the count elements first, as in the program.
    engine_->applyChangedParameters();
    start();
    engine_->setVoiceSplit(5, 3);
    period();
    EXPECT_EQ(split(), std::make_pair(5, 3));
    EXPECT_EQ(engine_->voices_.voices_[6].owner_, 1);

    switchTo(VoiceModes::Test);
    EXPECT_EQ(split(), std::make_pair(8, 0));
    for (const VoiceControlBlock& v : engine_->voices_.voices_) EXPECT_EQ(v.owner_, 0);
    for (std::uint16_t w : engine_->output_.hardwareControl_.words_.syncA_) EXPECT_EQ(w, 0);

    // From one service mode to another and back: the player's split, not the forced one.
    switchTo(VoiceModes::Tuning);
    switchTo(VoiceModes::Normal);
    EXPECT_EQ(split(), std::make_pair(5, 3));
    EXPECT_EQ(engine_->voices_.voices_[5].owner_, 1);
    EXPECT_EQ(engine_->voices_.voices_[4].owner_, 0);

    // Normal to normal changes no split but still resynchronises and reports.
    const int calls = modeCalls_.load();
    switchTo(VoiceModes::Normal);
    EXPECT_EQ(split(), std::make_pair(5, 3));
    EXPECT_EQ(modeCalls_.load(), calls + 1);
}

TEST_F(EngineModes, SplitChangesWhileNotesSound) {
    playableTimbres();
    start();
    holdKeys(10, 8);
    EXPECT_EQ(soundingVoices(), 0xffu);
    std::atomic<int> finished{0};
    engine_->callbacks_.finishTimbreChangeCallback_ = [&finished] { ++finished; };

    // Voices 5 to 7 move to timbre B: they are released, the others keep sounding.
    engine_->setVoiceSplit(5, 3);
    for (int i = 0; i < 40 && soundingVoices() != 0x1fu; ++i) period();
    EXPECT_EQ(soundingVoices(), 0x1fu);
    EXPECT_EQ(finished.load(), 1);

    // A note for timbre B now sounds on one of B's voices.
    NoteMessage n;
    n.note = 70;
    n.velocity = 100;
    n.timbre = 1;
    send(notePipe_, n);
    for (int i = 0; i < 3; ++i) period();
    EXPECT_EQ(soundingVoices() & 0xe0u, 0x20u);
}

}  // namespace
