#include "midi/NoteRouter.h"

#include <gtest/gtest.h>

#include "midi/Arpeggiator.h"
#include "tests/midi/MidiRig.h"

namespace {

class NoteRouterTest : public ::testing::Test {
  protected:
    // Runs after all members are built, so ports_ exists before the pipe is opened. The destructor
    // body closes the pipe while ports_ is still alive.
    NoteRouterTest() {
        notePipe_ = midirig::EnginePorts::openPipe(NOTE_PORT);
        router_.setNotePort(notePipe_);
    }
    ~NoteRouterTest() override { platform::rtPipeClose(notePipe_); }

    std::vector<NoteMessage> sent() { return ports_.notes(); }

    // Declaration order matters: arp_ holds scheduler_, and router_ is built from arp_ and seq_,
    // so each must be constructed before, and destroyed after, the member that uses it.
    midirig::EnginePorts ports_;
    int notePipe_ = -1;
    MidiScheduler scheduler_;
    Arpeggiator arp_{scheduler_};
    midirig::RecordingSequencer seq_;
    NoteRouter router_{arp_, seq_};
};

struct RouteCase {
    const char* name;
    int keyboardMode, panelTimbre, multiMode, inA, inB;
    int key, channel, sourceType;
    // The source byte is 0 for the panel, 1 plus the channel for DIN and 17 plus the channel for
    // USB, so USB channel 9 gives 26. Timbre 0 is A, 1 is B and 2 is both.
    int source, timbre;  // expected note message bytes; timbre 255 none
    // Whether noteOn must set its out byte, which here happens just when some timbre takes the
    // key.
    bool echo;
};

// An input channel of 16 accepts any channel. In split mode key 59 goes to A and key 60 to B, and
// an unknown keyboard mode falls back to A even with B chosen on the panel. For the arpeggiator
// source the channel is a timbre mask, so 2 means B.
TEST_F(NoteRouterTest, ChoosesTimbresBySourceAndSettings) {
    const RouteCase cases[] = {
        {"panel single on B", 0, 1, 0, 0, 1, 60, 0, SOURCE_TYPE_PANEL, 0, 1, true},
        {"panel split below", 1, 0, 0, 0, 1, 59, 0, SOURCE_TYPE_PANEL, 0, 0, true},
        {"panel split at point", 1, 0, 0, 0, 1, 60, 0, SOURCE_TYPE_PANEL, 0, 1, true},
        {"panel layer", 2, 0, 0, 0, 1, 60, 0, SOURCE_TYPE_PANEL, 0, 2, true},
        {"panel odd mode plays A", 7, 1, 0, 0, 1, 60, 0, SOURCE_TYPE_PANEL, 0, 0, true},
        {"DIN on input channel", 0, 0, 0, 3, 1, 60, 3, SOURCE_TYPE_DIN, 4, 0, true},
        {"DIN off input channel", 0, 0, 0, 3, 1, 60, 5, SOURCE_TYPE_DIN, 6, 255, false},
        {"USB any channel", 0, 0, 0, 16, 1, 60, 9, SOURCE_TYPE_USB, 26, 0, true},
        {"multi both all", 0, 0, 1, 16, 16, 60, 4, SOURCE_TYPE_USB, 21, 2, true},
        {"multi B only", 0, 0, 1, 0, 1, 60, 1, SOURCE_TYPE_DIN, 2, 1, true},
        {"arp mask B, arp off", 0, 0, 0, 0, 1, 60, 2, SOURCE_TYPE_ARP, 33, 255, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        router_.keyboardMode_ = c.keyboardMode;
        router_.panelTimbre_ = c.panelTimbre;
        router_.multiMode_ = c.multiMode;
        router_.inChannelA_ = c.inA;
        router_.inChannelB_ = c.inB;
        std::uint8_t out = 0;
        // The call returns 0 even when no timbre matches: the message still goes out, carrying
        // timbre 255.
        ASSERT_EQ(router_.noteOn(c.key, 100, c.channel, c.sourceType, 0, &out), 0);
        const auto m = sent();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].type, 0);
        EXPECT_EQ(m[0].note, c.key);
        EXPECT_EQ(m[0].velocity, 100);
        EXPECT_EQ(m[0].source, c.source);
        EXPECT_EQ(m[0].timbre, c.timbre);
        EXPECT_EQ(out, c.echo ? 1 : 0);
        // The router is shared by all cases, so held keys are dropped here and the resulting
        // messages drained; otherwise the next case would count more than one message.
        router_.allNotesOff();
        sent();
    }
}

// Keys run from 0 to 127 and channels from 0 to 15; 16 means any channel only as a setting, never
// on a note. A refused call must leave no trace in the out byte, the counter or the pipe.
TEST_F(NoteRouterTest, RefusesUnknownSourcesAndKeysOutsideTheMidiRange) {
    std::uint8_t out = 0;
    EXPECT_EQ(router_.noteOn(60, 100, 0, 7, 0, &out), -1);
    EXPECT_EQ(router_.noteOn(128, 100, 0, SOURCE_TYPE_PANEL, 0, &out), -1);
    EXPECT_EQ(router_.noteOn(-1, 100, 0, SOURCE_TYPE_PANEL, 0, &out), -1);
    EXPECT_EQ(router_.noteOn(60, 100, 16, SOURCE_TYPE_DIN, 0, &out), -1);
    EXPECT_EQ(router_.noteOff(128, 0, 0, SOURCE_TYPE_PANEL, &out), -1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(router_.noteCounter(), 0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(NoteRouterTest, SustainHoldsReleasedKeysUntilItEnds) {
    router_.sustain_[0] = 1;
    router_.noteOn(60, 90, 0, SOURCE_TYPE_PANEL, 0, nullptr);
    std::uint8_t out = 0;
    // Under sustain the release sends nothing, but its velocity 33 is kept for the message sent
    // later.
    router_.noteOff(60, 33, 0, SOURCE_TYPE_PANEL, &out);
    EXPECT_EQ(out, 0);
    ASSERT_EQ(sent().size(), 1u);  // the start only
    // The released key stays in timbre A's list, which is how the router knows what it still has
    // to let go.
    EXPECT_EQ(router_.keys().length(0), 1u);

    // The next key on A first lets the sustained one go.
    router_.noteOn(64, 90, 0, SOURCE_TYPE_PANEL, 0, nullptr);
    auto m = sent();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].type, 2);
    EXPECT_EQ(m[0].note, 60);
    EXPECT_EQ(m[0].velocity, 33);
    EXPECT_EQ(m[0].timbre, 0);
    EXPECT_EQ(m[1].type, 0);
    EXPECT_EQ(m[1].note, 64);

    // Sustain is still on, so this only stores velocity 20; releaseAllNotes then sends the release
    // with it.
    router_.noteOff(64, 20, 0, SOURCE_TYPE_PANEL, nullptr);
    router_.sustain_[0] = 0;
    router_.releaseAllNotes(1);
    m = sent();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].type, 2);
    EXPECT_EQ(m[0].note, 64);
    EXPECT_EQ(m[0].velocity, 20);
    EXPECT_EQ(router_.keys().length(0), 0u);
    EXPECT_EQ(seq_.recordedOff.back(), std::make_pair(64, 0));
}

// A listens on channel 3 and the key comes on channel 5, so nothing sounds. The release is still
// sent, but must not name a timbre that never got the start.
TEST_F(NoteRouterTest, ReleaseOfAKeyThatNeverSoundedNamesNoTimbre) {
    router_.inChannelA_ = 3;
    router_.noteOn(60, 90, 5, SOURCE_TYPE_DIN, 0, nullptr);
    router_.noteOff(60, 0, 5, SOURCE_TYPE_DIN, nullptr);
    const auto m = sent();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].type, 2);
    EXPECT_EQ(m[1].timbre, NOTE_TIMBRE_NONE);
}

TEST_F(NoteRouterTest, LaneNotesCarryLaneAndTagAndHandOverHeldVoices) {
    std::uint8_t out = 0;
    // Channel 9 comes out as timbre 1 in the timbre field and lane 1 in cookie0, and the tag 77
    // travels in cookie1. With no voices held yet, the mask is 0 and no tag is cancelled.
    router_.noteOn(48, 100, 9, SOURCE_TYPE_LANE, 77, &out);  // lane 1 on timbre B
    auto m = sent();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].type, 1);
    EXPECT_EQ(m[0].source, 35);
    EXPECT_EQ(m[0].timbre, 1);
    EXPECT_EQ(m[0].voiceMask, 0);
    EXPECT_EQ(m[0].cookie0, 1);
    EXPECT_EQ(m[0].cookie1, 77);
    EXPECT_EQ(seq_.cancelTag, -1);
    EXPECT_TRUE(seq_.recordedOn.empty());  // the sequencer does not record its own lanes

    // The fields are voice mask, timbre, lane, tag and code. Code 2 records that lane 1 of B now
    // holds voices 1 and 2 (0x06) under tag 77, so the lane's next note offers that mask to the
    // engine and cancels tag 77 in the sequencer.
    router_.applyReply({0x06, 1, 1, 77, 2});
    router_.noteOn(50, 100, 9, SOURCE_TYPE_LANE, 78, nullptr);
    m = sent();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].voiceMask, 0x06);
    EXPECT_EQ(seq_.cancelTag, 77);
}

TEST_F(NoteRouterTest, RepliesKeepTheLaneVoiceMasks) {
    router_.applyReply({0x05, 0, 2, 9, 2});
    EXPECT_EQ(router_.laneMask(0, 2), 0x05);
    EXPECT_EQ(router_.laneTag(0, 2), 9);
    // Code 0 gives up voice 0, so 0x05 shrinks to 0x04 although the reply names lane 0 and not
    // lane 2.
    router_.applyReply({0x01, 0, 0, 0, 0});
    EXPECT_EQ(router_.laneMask(0, 2), 0x04);
    // A lane taking voice 2 takes it from every other lane.
    router_.applyReply({0x04, 1, 5, 3, 2});
    EXPECT_EQ(router_.laneMask(0, 2), 0x00);
    EXPECT_EQ(router_.laneMask(1, 5), 0x04);
    // Code 3 ends the lane's hold: both its mask and its tag go back to 0.
    router_.applyReply({0x04, 1, 5, 0, 3});
    EXPECT_EQ(router_.laneMask(1, 5), 0x00);
    EXPECT_EQ(router_.laneTag(1, 5), 0);
    // Unknown codes and lanes out of range change nothing.
    router_.applyReply({0xFF, 0, 9, 1, 2});
    router_.applyReply({0xFF, 0, 1, 1, 4});
    for (int t = 0; t < 2; ++t)
        for (int l = 0; l < LANE_COUNT; ++l) EXPECT_EQ(router_.laneMask(t, l), 0);
}

TEST_F(NoteRouterTest, ArpeggiatedTimbreCapturesKeysInsteadOfPlayingThem) {
    // Only A is switched on, so a layered key splits: A's half is held by the arpeggiator and the
    // message names timbre 1 instead of 2.
    arp_.setOn(0, true);
    router_.keyboardMode_ = 2;  // layer: A is arpeggiated, B still plays
    std::uint8_t out = 0;
    router_.noteOn(60, 90, 0, SOURCE_TYPE_PANEL, 0, &out);
    auto m = sent();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].timbre, 1);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(arp_.heldCount(), 1);
    EXPECT_TRUE(arp_.record(60).heldA);
    EXPECT_EQ(arp_.record(60).velocity, 90);

    // The arpeggiator's own notes play only where it is on.
    router_.noteOn(72, 90, 3, SOURCE_TYPE_ARP, 0, nullptr);
    m = sent();
    // Channel 3 offers the note to both timbres, but B's arpeggiator is off, which leaves A alone.
    EXPECT_EQ(m[0].timbre, 0);
    EXPECT_EQ(m[0].source, SOURCE_ARP);

    router_.noteOff(60, 0, 0, SOURCE_TYPE_PANEL, nullptr);
    EXPECT_EQ(arp_.heldCount(), 0);
}

TEST_F(NoteRouterTest, KeyTransposeTakesTheKeyWhileTheSequencerPlays) {
    router_.keyTranspose_[0] = 1;
    seq_.transposeActive = true;
    std::uint8_t out = 0;
    EXPECT_EQ(router_.noteOn(65, 90, 0, SOURCE_TYPE_PANEL, 0, &out), 0);
    // The transposition is the key's distance from 60, so key 65 gives 5. The key is used up by
    // this and starts no note.
    EXPECT_EQ(seq_.transpose, 5);
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(sent().empty());
    // USB has its own flag, which is off.
    router_.noteOn(65, 90, 0, SOURCE_TYPE_USB, 0, &out);
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(NoteRouterTest, AllNotesOffReleasesSustainedKeysThenSilencesEverything) {
    router_.sustain_[1] = 1;
    router_.panelTimbre_ = 1;
    router_.noteOn(60, 90, 0, SOURCE_TYPE_PANEL, 0, nullptr);
    router_.noteOff(60, 10, 0, SOURCE_TYPE_PANEL, nullptr);
    // Gives lane 0 of A two voices, so the mask check at the end has something to see cleared.
    router_.applyReply({0x03, 0, 0, 5, 2});
    sent();
    router_.allNotesOff();
    const auto m = sent();
    ASSERT_EQ(m.size(), 2u);
    // The sustained key's own release must come before the general silence, and it names timbre B.
    EXPECT_EQ(m[0].type, 2);
    EXPECT_EQ(m[0].timbre, 1);
    EXPECT_EQ(m[1].type, 3);
    EXPECT_EQ(router_.noteCounter(), 0);
    EXPECT_EQ(router_.laneMask(0, 0), 0);
    EXPECT_EQ(router_.keys().length(1), 0u);
    EXPECT_EQ(seq_.recordingCleared, 1);
}

}  // namespace
