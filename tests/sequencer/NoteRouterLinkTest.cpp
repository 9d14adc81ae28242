// The sequencer behind the note router, as the router thread drives them.
#include <gtest/gtest.h>

#include "midi/Arpeggiator.h"
#include "midi/NoteRouter.h"
#include "tests/sequencer/SequencerRig.h"

namespace {

struct LinkedRig : SequencerRig {
    Arpeggiator arpeggiator{scheduler};
    // The router takes a reference to the arpeggiator, and members are built in declaration order,
    // so the arpeggiator has to stay declared above it.
    NoteRouter noteRouter{arpeggiator, *seq};
    std::uint8_t out = 0;
};

TEST(NoteRouterLink, PlayedKeysAreRecordedThroughTheNoteRouter) {
    LinkedRig rig;
    rig.setRecordMode(1);
    rig.start(0);
    rig.runTo(300);
    ASSERT_EQ(rig.noteRouter.noteOn(61, 90, 0, SOURCE_TYPE_PANEL, 0, &rig.out), 0);
    rig.runTo(396);
    rig.noteRouter.noteOff(61, 0, 0, SOURCE_TYPE_PANEL, &rig.out);
    const SeqNote& n = rig.seq->currentSequence().steps[2].notes[0];
    EXPECT_TRUE(n.Active);
    EXPECT_EQ(n.Pitch, 61);
    // The key went down at 300, 12 ticks after step 2's beat at 288; at 4 ticks a unit that is
    // offset 3. Held until 396, it spans 96 ticks, one whole step.
    EXPECT_EQ(n.TimeOffset, 3);
    EXPECT_FLOAT_EQ(n.GateLength, 1.0f);
}

TEST(NoteRouterLink, KeyTransposeMovesTheComingSteps) {
    LinkedRig rig;
    Sequence& s = rig.seq->currentSequence();
    for (int i = 0; i < 16; ++i) s.steps[i].notes[0] = note(60);
    rig.noteRouter.keyTranspose_[0].store(1);
    rig.seq->settings().transposeOn.store(true);
    rig.start(0);
    rig.runTo(250);
    EXPECT_TRUE(rig.seq->keyTransposeActive());
    ASSERT_EQ(rig.noteRouter.noteOn(67, 100, 0, SOURCE_TYPE_PANEL, 0, &rig.out), 0);
    rig.runTo(500);
    std::vector<int> played;
    for (const auto& on : rig.ons()) played.push_back(on.second);
    // The beats at 96 and 192 came before the key. Those at 288, 384 and 480 play the stored 60
    // moved up by seven, to 67.
    EXPECT_EQ(played, (std::vector<int>{60, 60, 67, 67, 67}));
}

}  // namespace
