/*
 * Drives a MIDI router through RouterRig: host sequencer events and panel messages go in, and
 * engine notes, UI messages, outgoing events and recorded sequencer calls are read back. Most
 * fixture tests start the router and then wait for a known number of results, because input is
 * handled apart from the test's own flow. Plain fields that the running router writes are mostly
 * read after stop(). The closing test builds a router by hand with no host sequencer and steps it
 * with runOnce().
 */
#include "midi/MidiRouter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "midi/SeqEvents.h"
#include "tests/midi/RouterRig.h"

namespace {

using midirig::RouterRig;
constexpr int USB = USB_HARDWARE_CLIENT;
constexpr int DIN = DIN_HARDWARE_CLIENT;

// GoogleTest builds a new fixture object for each test, so every test gets its own rig and panel
// settings do not carry over.
class MidiRouterThreadTest : public ::testing::Test {
  protected:
    RouterRig rig_;
};

TEST_F(MidiRouterThreadTest, NotesFromBothInterfacesReachTheEngineOnTheirChannels) {
    // The selector index is compared with the zero-based event channel: index 2 matches noteOn(2,
    // ...).
    rig_.panel.midiInChannel.setIndex(2);
    rig_.noteRouter.inChannelA_ = 2;  // the engine's apply pass keeps it equal to the panel
    rig_.start();
    // One at a time: the router reads USB before DIN within a pass.
    std::vector<NoteMessage> m;
    for (auto [client, ev] : {std::pair{DIN, seqev::noteOn(2, 60, 100)},
                              std::pair{USB, seqev::noteOn(5, 62, 90)},  // not the input channel
                              std::pair{USB, seqev::noteOn(2, 64, 0)},   // velocity 0: note-off
                              std::pair{DIN, seqev::noteOff(2, 60, 40)}}) {
        rig_.play(client, ev);
        const auto one = rig_.notes(1);
        ASSERT_EQ(one.size(), 1u);
        m.push_back(one[0]);
    }
    // Type 0 is a note-on and type 2 a note-off; m keeps the order in which the four events were
    // played.
    EXPECT_EQ(m[0].type, 0);
    EXPECT_EQ(m[0].note, 60);
    // The source holds interface and channel together, the interface's base plus the channel: DIN
    // channel 2 gives SOURCE_DIN_FIRST + 2.
    EXPECT_EQ(m[0].source, SOURCE_DIN_FIRST + 2);
    EXPECT_EQ(m[0].timbre, 0);
    EXPECT_EQ(m[1].source, SOURCE_USB_FIRST + 5);
    // A note on another channel is still delivered, but marked as belonging to no timbre.
    EXPECT_EQ(m[1].timbre, NOTE_TIMBRE_NONE);
    EXPECT_EQ(m[2].type, 2);
    EXPECT_EQ(m[2].note, 64);
    EXPECT_EQ(m[3].type, 2);
    // The release velocity of a real note-off is passed through.
    EXPECT_EQ(m[3].velocity, 40);
    EXPECT_EQ(m[3].timbre, 0);
    // Notes from the interfaces are not echoed.
    EXPECT_TRUE(rig_.heard(USB).empty());
}

TEST_F(MidiRouterThreadTest, TheActivityLightIsLitWhileInputIsReadAndPutOutAfter) {
    std::mutex m;
    std::vector<bool> light;
    // Set before start(), so the router never runs while the callback is being assigned; the lock
    // covers the vector, which both sides touch afterwards.
    rig_.router.midiActivityLedCallback_ = [&](bool on) {
        std::lock_guard lock(m);
        light.push_back(on);
    };
    rig_.start();
    rig_.play(DIN, seqev::noteOn(0, 60, 100));
    ASSERT_EQ(rig_.notes(1).size(), 1u);
    // The note can reach the engine while the light is still lit, so its arrival is not enough;
    // poll until the latest recorded state is off.
    ASSERT_TRUE(RouterRig::eventually([&] {
        std::lock_guard lock(m);
        return !light.empty() && !light.back();
    }));
    std::lock_guard lock(m);
    EXPECT_TRUE(light.front());
    // Lit before the read, put out once the reads are done.
    EXPECT_FALSE(light.back());
}

TEST_F(MidiRouterThreadTest, BankSelectAndProgramChangeGoToTheUiAndTheSequencer) {
    rig_.panel.midiInChannel.setIndex(0);
    rig_.panel.seqProgramChangeChannel.setIndex(9);
    rig_.start();
    rig_.play(USB, seqev::controller(0, 32, 3));
    rig_.play(USB, seqev::programChange(0, 5));
    rig_.play(USB, seqev::programChange(0, 40));
    rig_.play(DIN, seqev::controller(9, 32, 2));
    rig_.play(DIN, seqev::programChange(9, 7));
    std::vector<RouterUiMessage> ui;
    ASSERT_TRUE(RouterRig::eventually([&] {
        // Reading takes the messages out of the queue, so they are gathered over several polls;
        // the two may arrive in different ones.
        for (auto m : rig_.uiMessages()) ui.push_back(m);
        return ui.size() >= 2;
    }));
    // Controller 32 counts banks from 1 and the UI from 0: value 3 arrives as bank 2, while
    // program 5 is passed on unchanged.
    EXPECT_EQ(ui[0].a, 2);
    EXPECT_EQ(ui[0].b, 5);
    EXPECT_EQ(ui[0].kind, ROUTER_UI_PROGRAM);
    EXPECT_EQ(ui[1].b, 15);  // 40 is held to the last program
    // A note after them on the same interface: once it reached the engine, so had they.
    rig_.play(DIN, seqev::noteOn(9, 30, 1));
    ASSERT_EQ(rig_.notes(1).size(), 1u);
    // Stop first, so that the bank and the recorded selections are no longer changing while they
    // are compared.
    rig_.router.stop();
    EXPECT_EQ(rig_.router.sequenceBank(), 1);
    ASSERT_EQ(rig_.seq.selections.size(), 1u);
    // Channel 9 is the sequence program channel: bank value 2 became 1, and program 7 completed
    // the selection.
    EXPECT_EQ(rig_.seq.selections[0], std::make_pair(1, 7));

    // Program change from the UI, when it may be sent: bank + 1 then the program.
    rig_.panel.sendProgramChange.setState(1);
    rig_.start();
    // Bank 4 and program 9 from the UI must leave as controller 32 with value 5, then program
    // change 9; the receiver needs the bank before the program.
    rig_.sendUi({4, 9, 0});
    const auto out = rig_.heardAtLeast(DIN, 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, SND_SEQ_EVENT_CONTROLLER);
    EXPECT_EQ(out[0].data.control.param, 32u);
    EXPECT_EQ(out[0].data.control.value, 5);
    EXPECT_EQ(out[1].type, SND_SEQ_EVENT_PGMCHANGE);
    EXPECT_EQ(out[1].data.control.value, 9);
}

TEST_F(MidiRouterThreadTest, ControllersReachElementsAndPanelControllersGoOut) {
    rig_.panel.keyboardMidiOutChannel.setIndex(3);
    rig_.panel.lhcMidiOutChannel.setIndex(6);
    rig_.start();
    rig_.play(USB, seqev::controller(0, 116, 127));  // the tempo knob's controller
    rig_.play(USB, seqev::noteOn(0, 30, 1));         // read after the controller
    ASSERT_EQ(rig_.notes(1).size(), 1u);
    EXPECT_EQ(rig_.panel.bpm.changeOrigin_, ORIGIN_MIDI);
    EXPECT_GT(rig_.panel.bpm.displayValue(), 290.0f);  // full scale, from the 120 it started at

    rig_.ports.sendPanel(static_cast<std::uint8_t>(PanelMidiKind::Controller), 74, 33);
    rig_.ports.sendPanel(static_cast<std::uint8_t>(PanelMidiKind::WheelController), 1, 64);
    // The bend is split low byte first: 0x1F << 8 | 0xFF = 0x1FFF = 8191, the top of ALSA's signed
    // bend range.
    rig_.ports.sendPanel(static_cast<std::uint8_t>(PanelMidiKind::PitchBend), 0xFF, 0x1F);
    rig_.ports.sendPanel(static_cast<std::uint8_t>(PanelMidiKind::ChannelPressure), 0, 77);
    const auto usb = rig_.heardAtLeast(USB, 4);
    ASSERT_EQ(usb.size(), 4u);
    EXPECT_EQ(usb[0].type, SND_SEQ_EVENT_CONTROLLER);
    // Panel controllers use the keyboard channel, unlike the wheels and the pitch bend below.
    EXPECT_EQ(usb[0].data.control.channel, 3);
    EXPECT_EQ(usb[0].data.control.param, 74u);
    EXPECT_EQ(usb[0].data.control.value, 33);
    EXPECT_EQ(usb[1].data.control.channel, 6);  // wheels on the LHC channel
    EXPECT_EQ(usb[2].type, SND_SEQ_EVENT_PITCHBEND);
    EXPECT_EQ(usb[2].data.control.value, 8191);
    EXPECT_EQ(usb[2].data.control.channel, 6);
    EXPECT_EQ(usb[3].type, SND_SEQ_EVENT_CHANPRESS);
    EXPECT_EQ(usb[3].data.control.value, 77);
    EXPECT_EQ(rig_.heardAtLeast(DIN, 4).size(), 4u);
    rig_.router.stop();
    // The sequencer is given the plain and the wheel controller only; the pitch bend and the
    // channel pressure went out but are not recorded as parameters.
    EXPECT_EQ(rig_.seq.parameters, (std::vector<std::pair<int, int>>{{74, 33}, {1, 64}}));
}

TEST_F(MidiRouterThreadTest, PanelKeysFollowLocalKeyboardAndEveryQueuedMessageIsTaken) {
    rig_.start();
    for (int k = 60; k < 64; ++k)
        rig_.ports.sendPanel(static_cast<std::uint8_t>(PanelMidiKind::NoteOn), k, 100);
    auto m = rig_.notes(4);
    ASSERT_EQ(m.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m[i].note, 60 + i);
    auto out = rig_.heardAtLeast(USB, 4);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[3].type, SND_SEQ_EVENT_NOTEON);
    EXPECT_EQ(out[3].data.note.note, 63);

    rig_.panel.localKeyboard.setState(0);
    rig_.ports.sendPanel(static_cast<std::uint8_t>(PanelMidiKind::NoteOn), 70, 100);
    // With the local keyboard off the key still goes out. Waiting for it here also proves the
    // router has taken the message before the engine's side is checked.
    out = rig_.heardAtLeast(USB, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data.note.note, 70);
    // Absence cannot be waited for, so a wrong engine note gets 20 ms to turn up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(rig_.pendingNotes().empty());  // the engine does not play it
}

TEST_F(MidiRouterThreadTest, PanicSilencesTheEngineAndTheOutputs) {
    rig_.panel.keyboardMidiOutChannel.setIndex(2);
    rig_.panel.lhcMidiOutChannel.setIndex(4);
    rig_.start();
    rig_.router.requestPanic();
    const auto m = rig_.notes(1);
    ASSERT_EQ(m.size(), 1u);
    // Type 3 is the message that silences the engine.
    EXPECT_EQ(m[0].type, 3);
    const auto out = rig_.heardAtLeast(DIN, 3);
    ASSERT_EQ(out.size(), 3u);
    // In MIDI, controller 123 is all notes off and 121 resets all controllers. The last reset goes
    // to the LHC channel, which differs from the keyboard channel here so the two can be told
    // apart.
    EXPECT_EQ(out[0].data.control.param, 123u);
    EXPECT_EQ(out[0].data.control.channel, 2);
    EXPECT_EQ(out[1].data.control.param, 121u);
    EXPECT_EQ(out[2].data.control.param, 121u);
    EXPECT_EQ(out[2].data.control.channel, 4);
}

TEST_F(MidiRouterThreadTest, InputOverflowSilencesAndTellsTheUiOnce) {
    // More events than the client's input pool, before the router reads any.
    for (int i = 0; i < 300; ++i) rig_.play(USB, seqev::noteOn(0, 60, 100));
    rig_.start();
    std::vector<RouterUiMessage> ui;
    ASSERT_TRUE(RouterRig::eventually([&] {
        for (auto m : rig_.uiMessages()) ui.push_back(m);
        return !ui.empty();
    }));
    EXPECT_EQ(ui[0].kind, ROUTER_UI_OVERFLOW);
    const auto m = rig_.notes(1);
    ASSERT_GE(m.size(), 1u);
    // The silencing message must come ahead of any note that survived the overflow.
    EXPECT_EQ(m[0].type, 3);
    // The same number of events as a panic sends to an interface.
    EXPECT_EQ(rig_.heardAtLeast(USB, 3).size(), 3u);
    // Gives a second report time to appear; the next check would find it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(rig_.uiMessages().empty());
    // The client's input has been emptied, so nothing from the overflow is left to be read.
    EXPECT_EQ(rig_.host.pendingFor(rig_.router.usbClient().id), 0);
}

TEST_F(MidiRouterThreadTest, AHungUpClientIsLeftAloneAndTheOtherStillPlays) {
    // Hung up before start(), so the router meets the dead client on its first passes.
    rig_.host.hangUp(rig_.router.usbClient().id);
    rig_.start();
    rig_.play(DIN, seqev::noteOn(0, 50, 100));
    const auto m = rig_.notes(1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].note, 50);
    // The flag is set by the running router, so it is read once that has stopped.
    rig_.router.stop();
    EXPECT_TRUE(rig_.router.usbClient().hungUp);
}

TEST_F(MidiRouterThreadTest, SequencerClientsAreSetUpAsTheInterfacesExpect) {
    // There is no start() here: opening the rig has already created the clients, subscriptions and
    // queue.
    auto& host = rig_.host;
    const int internal = host.clientByName(INTERNAL_CLIENT_NAME);
    const int usb = host.clientByName(USB_CLIENT_NAME);
    const int din = host.clientByName(DIN_CLIENT_NAME);
    // A missing client must end the test here, since the casts below would turn a negative number
    // into a plausible address.
    ASSERT_GE(internal, 0);
    ASSERT_GE(usb, 0);
    ASSERT_GE(din, 0);
    const auto addr = [](int c, int p) {
        return snd_seq_addr_t{static_cast<unsigned char>(c), static_cast<unsigned char>(p)};
    };
    // Compared as a whole, so an added read capability would fail too.
    EXPECT_EQ(host.portCaps(addr(internal, 0)),
              static_cast<unsigned>(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE));
    // The sender is named first: the first check is the input direction, the second the output.
    EXPECT_TRUE(host.isSubscribed(addr(USB, 0), addr(usb, 0)));
    EXPECT_TRUE(host.isSubscribed(addr(usb, 0), addr(USB, 0)));
    EXPECT_TRUE(host.isSubscribed(addr(DIN, 0), addr(din, 0)));
    EXPECT_TRUE(host.isSubscribed(addr(din, 0), addr(DIN, 0)));
    EXPECT_TRUE(host.queueRunning(host.queueByName(ROUTER_QUEUE_NAME)));
    EXPECT_EQ(host.inputPool(internal), 500u);
    EXPECT_TRUE(host.isNonblocking(usb));

    // The factory loop-back test takes the DIN subscription away and puts it back.
    auto& client = *rig_.router.dinClient().seq;
    EXPECT_EQ(rig_.router.unsubscribePorts(client, DIN, 0, din, 0), 0);
    EXPECT_FALSE(host.isSubscribed(addr(DIN, 0), addr(din, 0)));
    // Nothing is left to remove, so the second call reports an error as a negative value, as ALSA
    // does.
    EXPECT_LT(rig_.router.unsubscribePorts(client, DIN, 0, din, 0), 0);
    EXPECT_EQ(rig_.router.subscribePorts(client, DIN, 0, din, 0), 0);
    EXPECT_TRUE(host.isSubscribed(addr(DIN, 0), addr(din, 0)));
}

TEST(MidiRouterWithoutMidi, RunsWithoutASequencer) {
    // Built by hand because RouterRig brings a host sequencer with it. The router is declared last
    // and so destroyed first, before the objects handed to it.
    midirig::EnginePorts ports;
    platform::mqReset();
    PanelState panel;
    MidiScheduler scheduler;
    Arpeggiator arp{scheduler};
    midirig::RecordingSequencer seq;
    NoteRouter noteRouter{arp, seq};
    MidiRouter router{noteRouter, arp, seq, panel, scheduler};
    // No host sequencer installed and no kernel sequencer here.
    if (platform::alsaSeqOpen() != nullptr) GTEST_SKIP() << "a kernel sequencer exists";
    EXPECT_FALSE(router.openSequencerClients());
    EXPECT_FALSE(router.hasMidi());
    router.begin();
    ports.sendPanel(static_cast<std::uint8_t>(PanelMidiKind::NoteOn), 60, 100);
    router.requestPanic();
    // The queued panel key and the panic are both waiting when these passes run; the test passes
    // if they return without clients to send to.
    for (int i = 0; i < 5; ++i) router.runOnce();
}

}  // namespace
