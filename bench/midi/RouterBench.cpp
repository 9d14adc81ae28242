// MIDI events per second through the router thread (host sequencer in, engine note port out)
// and one arpeggiator clock tick.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <thread>

#include "contracts/EngineMessages.h"
#include "contracts/PortTable.h"
#include "elements/PanelState.h"
#include "midi/Arpeggiator.h"
#include "midi/IdleSequencerLink.h"
#include "midi/MidiRouter.h"
#include "midi/NoteRouter.h"
#include "midi/SeqEvents.h"
#include "platform/HostSeq.h"
#include "platform/MessageQueue.h"
#include "platform/RtPort.h"

namespace {

int bindPort(int port) {
    const RtPortEntry& spec = RT_PORTS[port];
    const int s = platform::rtSocket();
    platform::rtSetPoolSize(s, spec.poolBytes);
    platform::rtSetMessageSizes(s, spec.toOrdinaryBytes, spec.toRealtimeBytes);
    platform::rtBind(s, port);
    return s;
}

struct RouterSystem {
    RouterSystem() {
        platform::rtResetPorts();
        platform::mqReset();
        for (int port : {PANEL_MIDI_PORT, ROUTER_PORT, NOTE_PORT, NOTE_REPLY_PORT})
            sockets[port] = bindPort(port);
        host = std::make_unique<platform::HostSeq>();
        panel = std::make_unique<PanelState>();
        panel->receiveCc.setState(1);
        panel->midiInChannel.setIndex(0);
        scheduler = std::make_unique<MidiScheduler>();
        arp = std::make_unique<Arpeggiator>(*scheduler);
        noteRouter = std::make_unique<NoteRouter>(*arp, sequencer);
        noteRouter->setNotePort(platform::rtPipeOpen("/dev/rtp3", O_RDWR | O_NONBLOCK));
        router = std::make_unique<MidiRouter>(*noteRouter, *arp, sequencer, *panel, *scheduler);
        router->setUpSequencerClients(host->openClient(), host->openClient(), host->openClient());
        router->openControlPipe();
        router->startQueue();
        router->start();
    }
    ~RouterSystem() {
        router->stop();
        platform::rtPipeClose(noteRouter->notePort());
        router.reset();
        noteRouter.reset();
        host.reset();
        platform::rtResetPorts();
    }
    // Waits until n note messages reached the engine's end of the note port.
    void awaitNotes(int n) {
        NoteMessage m;
        while (n > 0) {
            if (platform::rtRecv(sockets[NOTE_PORT], &m, sizeof m, MSG_DONTWAIT) ==
                static_cast<ssize_t>(sizeof m))
                --n;
            else
                std::this_thread::yield();
        }
    }

    int sockets[6] = {-1, -1, -1, -1, -1, -1};
    IdleSequencerLink sequencer;
    std::unique_ptr<platform::HostSeq> host;
    std::unique_ptr<PanelState> panel;
    std::unique_ptr<MidiScheduler> scheduler;
    std::unique_ptr<Arpeggiator> arp;
    std::unique_ptr<NoteRouter> noteRouter;
    std::unique_ptr<MidiRouter> router;
};

// A batch of 100 notes (50 on, 50 off) played into the USB interface, timed until the engine
// has every note message.
void BM_RouterThroughput(benchmark::State& state) {
    RouterSystem system;
    system.awaitNotes(1);  // the all-notes-off at thread start
    constexpr int BATCH = 100;
    for (auto _ : state) {
        for (int i = 0; i < BATCH / 2; ++i) {
            system.host->sendFrom(USB_HARDWARE_CLIENT, seqev::noteOn(0, 40 + i, 100));
            system.host->sendFrom(USB_HARDWARE_CLIENT, seqev::noteOff(0, 40 + i, 0));
        }
        system.awaitNotes(BATCH);
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_RouterThroughput)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One clock tick of the arpeggiator with eight held keys: mostly the divider's advance, a note
// decision and two scheduled events every sixteenth.
void BM_ArpeggiatorTick(benchmark::State& state) {
    auto scheduler = std::make_unique<MidiScheduler>();
    auto arp = std::make_unique<Arpeggiator>(*scheduler);
    arp->setOn(0, true);
    arp->divider().setSelected(16);
    arp->settings_.order = static_cast<std::uint8_t>(state.range(0));
    arp->settings_.range = 2;
    for (int k = 0; k < 8; ++k) arp->holdKey(60 + 3 * k, 0, SOURCE_PANEL, 100, k + 1);
    std::uint32_t tick = 0;
    for (auto _ : state) {
        arp->setTick(tick++);
        arp->step();
        while (scheduler->size() > 100) scheduler->eraseFirst();
    }
}
BENCHMARK(BM_ArpeggiatorTick)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
