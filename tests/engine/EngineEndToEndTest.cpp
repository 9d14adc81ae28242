// The assembled engine on the stepped simulated board, through its real period thread.
#include "engine/VoiceFrame.h"
#include "tests/engine/EngineFixture.h"

namespace {

TEST_F(EngineTest, KeyPressSoundsAVoiceWithinThreePeriods) {
    playableTimbres();
    start();
    processor_->transpose_ = 24;
    board_->setKey(36, true, 100);

    int periods = 0;
    bool noteSent = false;
    while (soundingVoices() == 0 && periods < 3) {
        for (const PanelMidiMessage& m : period()) {
            if (m.kind == static_cast<std::uint8_t>(PanelMidiKind::NoteOn)) {
                EXPECT_EQ(m.data1, 60);
                EXPECT_EQ(m.data2, 100);
                noteSent = true;
            }
        }
        ++periods;
    }
    EXPECT_TRUE(noteSent);
    EXPECT_EQ(soundingVoices(), 1u) << "after " << periods << " periods";
    const auto replies = take<NoteReply>(replyPipe_);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].result, 1u);
    EXPECT_EQ(replies[0].code, 0);

    // The release closes the voice again.
    board_->setKey(36, false, 0);
    for (int i = 0; i < 20 && soundingVoices() != 0; ++i) period();
    EXPECT_EQ(soundingVoices(), 0u);
    const auto released = take<NoteReply>(replyPipe_);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].code, 1);
    EXPECT_EQ(released[0].result, 1u);
}

TEST_F(EngineTest, LedLevelsReachTheControlWindowEveryPeriod) {
    start();
    panel_->linkedEdit_ = false;
    panel_->displayTimbre_ = 0;
    panel_->kbOctave.setIndex(1);  // LEDs 19, 21, 20: index 1 lights 21
    period();
    period();
    EXPECT_EQ(board_->ledLevel(153), 127);
    EXPECT_EQ(board_->ledLevel(21), 127);
    EXPECT_EQ(board_->ledLevel(19), 0);

    // A change shows in the very next period, in whichever half the engine wrote.
    panel_->displayTimbre_ = 1;
    panel_->kbOctave.setIndex(0);
    period();
    EXPECT_EQ(board_->ledLevel(154), 127);
    EXPECT_EQ(board_->ledLevel(19), 127);
    for (int led = 0; led < 256; ++led)
        EXPECT_EQ(board_->ledLevel(led), panel_->ledLevels_[static_cast<std::size_t>(led)]) << led;
}

}  // namespace

namespace {

TEST_F(EngineTest, PotMoveReachesItsElementAndTheFrameWord) {
    playableTimbres();
    engine_->voices_.timbreA_.settings_.mixerOsc1_ = 0.0f;
    start();
    holdKeys(30, 1);
    const std::uint16_t before = board_->voiceWord(0, 0, VoiceWord::OSC1_LEVEL);
    const float valueBefore = panel_->mixerOsc1.timbreDisplayValue(0);
    // The oscillator 1 level pot: the pot filter takes a move over after a few periods.
    board_->setAnalog(26, 16383);
    for (int i = 0; i < 40; ++i) period();
    EXPECT_GT(panel_->mixerOsc1.timbreDisplayValue(0), valueBefore + 0.2f);
    EXPECT_FLOAT_EQ(engine_->voices_.timbreA_.settings_.mixerOsc1_,
                    panel_->mixerOsc1.timbreDisplayValue(0));
    EXPECT_EQ(panel_->mixerOsc1.changedTimbres(), -1);  // applied and cleared
    EXPECT_NE(board_->voiceWord(0, 0, VoiceWord::OSC1_LEVEL), before);
}

}  // namespace
