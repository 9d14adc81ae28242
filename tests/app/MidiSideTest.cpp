// The MIDI side as the bring-up prepares its clocks: what the first push posted to the router
// and the sequencer for controls nobody moved (the BPM pot's tempo, the sequence division) is
// dropped, so the router's first passes play the current sequence as it is and change nothing
// in it. The router's loop runs pass by pass on virtual time: without the panel pipe each pass
// waits a millisecond.
#include <gtest/gtest.h>

#include "app/MidiSide.h"
#include "elements/PanelState.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/RtPort.h"
#include "sequencer/LiveWords.h"
#include "sequencer/SequenceRecords.h"

namespace {

TEST(MidiSide, PreparedClocksDropTheFirstPushRequests) {
    platform::rtResetPorts();
    platform::mqReset();
    platform::VirtualClock clock{platform::VirtualClock::Mode::AutoAdvance};
    PanelState panel;
    app::MidiSide side(panel);
    Sequence& current = side.sequencer->currentSequence();
    current.BPM = 95.0f;
    current.ClockDiv = 0.3f;
    current.ClockDivType = 2;
    // The first push of an unmoved BPM pot, division pot and division type.
    side.router.requestTempo(30.0f);
    side.sequencer->setDivisionValue(0.0f);
    side.sequencer->setDivisionType(0);

    side.prepareClocks();
    side.router.begin();
    for (int pass = 0; pass < 100; ++pass) side.router.runOnce();
    EXPECT_GT(side.router.tickPosition(), 10.0) << "the sequencer saw the router's ticks";
    EXPECT_FLOAT_EQ(side.router.tempo(), 95.0f);
    const Sequence after = liveCopyOf(current);
    EXPECT_FALSE(after.modified);
    EXPECT_EQ(after.BPM, 95.0f);
    EXPECT_EQ(after.ClockDiv, 0.3f);
    EXPECT_EQ(after.ClockDivType, 2);
    side.stop();
}

}  // namespace
