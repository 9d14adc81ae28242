// The sequencer inside the running MIDI router thread: a MIDI Start from an interface plays the
// current sequence through the scheduler and the note router to the engine's note port.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "elements/PanelState.h"
#include "midi/Arpeggiator.h"
#include "midi/MidiRouter.h"
#include "midi/NoteRouter.h"
#include "midi/RouterMessages.h"
#include "midi/SeqEvents.h"
#include "platform/HostSeq.h"
#include "platform/MessageQueue.h"
#include "sequencer/Sequencer.h"
#include "tests/midi/MidiRig.h"

namespace {

struct SequencerInRouter {
    SequencerInRouter() {
        noteRouter.setNotePort(midirig::EnginePorts::openPipe(NOTE_PORT));
        arp.setNoteRouter(&noteRouter);
        router.setUpSequencerClients(host.openClient(), host.openClient(), host.openClient());
        router.openControlPipe();
        router.startQueue();
    }
    ~SequencerInRouter() {
        router.stop();
        platform::rtPipeClose(noteRouter.notePort());
    }

    midirig::EnginePorts ports;
    bool queuesReset = (platform::mqReset(), true);
    platform::HostSeq host;
    PanelState panel;
    MidiScheduler scheduler;
    Arpeggiator arp{scheduler};
    std::unique_ptr<Sequencer> seq = std::make_unique<Sequencer>(scheduler);
    NoteRouter noteRouter{arp, *seq};
    MidiRouter router{noteRouter, arp, *seq, panel, scheduler};
};

TEST(SequencerInRouter, MidiStartPlaysTheStepsToTheEngine) {
    SequencerInRouter rig;
    Sequence& s = rig.seq->currentSequence();
    s.Length = 3;
    for (int i = 0; i < 4; ++i) s.steps[i].notes[0] = SeqNote{60 + i, 0.5f, 100, 0, 0, false, true};
    rig.router.start();
    snd_seq_event_t start = seqev::realtime(SND_SEQ_EVENT_START);
    start.dest.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
    rig.host.sendFrom(USB_HARDWARE_CLIENT, start);

    // At 120 BPM a sixteenth is 125 ms: six steps within about a second. The deadline only
    // bounds the wait on a loaded machine.
    std::vector<int> started;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (started.size() < 6 && std::chrono::steady_clock::now() < end) {
        for (const NoteMessage& m : rig.ports.notes())
            if (m.source >= SOURCE_LANE_FIRST && (m.type == 0 || m.type == 1))
                started.push_back(m.note);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Notes are collected in batches, so a slow poll may bring the seventh along.
    ASSERT_GE(started.size(), 6u);
    started.resize(6);
    EXPECT_EQ(started, (std::vector<int>{60, 61, 62, 63, 60, 61}));
    EXPECT_TRUE(rig.seq->isPlaying());
}

}  // namespace
