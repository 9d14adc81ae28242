// The MIDI router with everything around it: the engine's port ends, the host sequencer
// playing the USB and DIN interfaces, the panel state, the UI ends of the queues and a
// recording sequencer.
#pragma once

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "elements/PanelState.h"
#include "midi/Arpeggiator.h"
#include "midi/MidiRouter.h"
#include "midi/MidiScheduler.h"
#include "midi/NoteRouter.h"
#include "midi/RouterMessages.h"
#include "platform/HostSeq.h"
#include "platform/MessageQueue.h"
#include "tests/midi/MidiRig.h"

namespace midirig {

class RouterRig {
  public:
    RouterRig() {
        noteRouter.setNotePort(EnginePorts::openPipe(NOTE_PORT));
        arp.setNoteRouter(&noteRouter);
        router.setUpSequencerClients(host.openClient(), host.openClient(), host.openClient());
        router.openControlPipe();
        router.startQueue();
        uiIn_ = platform::mqOpen(ROUTER_TO_UI_QUEUE, O_RDONLY | O_NONBLOCK);
        uiOut_ = platform::mqOpen(UI_TO_ROUTER_QUEUE, O_WRONLY | O_NONBLOCK);
        // The MIDI settings as a user would have them.
        panel.receiveCc.setState(1);
        panel.receiveProgramChange.setState(1);
        panel.localKeyboard.setState(1);
        panel.sendCc.setState(1);
        panel.midiInChannel.setIndex(0);
    }

    // Starts the router thread and takes the all-notes-off it sends first.
    void start() {
        router.start();
        const auto first = notes(1);
        if (first.size() != 1 || first[0].type != 3) ADD_FAILURE() << "no all-notes-off at start";
    }
    ~RouterRig() {
        router.stop();
        platform::rtPipeClose(noteRouter.notePort());
        platform::mqClose(uiIn_);
        platform::mqClose(uiOut_);
    }

    // Plays an event into the router as the USB (16) or DIN (24) interface.
    void play(int client, snd_seq_event_t ev) {
        ev.dest.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
        host.sendFrom(client, ev);
    }
    std::vector<snd_seq_event_t> heard(int client) { return host.takeReceived(client); }

    std::vector<RouterUiMessage> uiMessages() {
        std::vector<RouterUiMessage> out;
        char buf[3];
        while (platform::mqReceive(uiIn_, buf, sizeof buf, nullptr) == 3) {
            RouterUiMessage m;
            std::memcpy(&m, buf, sizeof m);
            out.push_back(m);
        }
        return out;
    }
    void sendUi(UiRouterMessage m) {
        char buf[3];
        std::memcpy(buf, &m, sizeof m);
        platform::mqSend(uiOut_, buf, sizeof buf, 0);
    }

    // Waits up to two seconds for a condition that the router thread makes true.
    template <class F>
    static bool eventually(F&& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // The next n note messages (fewer when two seconds pass first); later ones wait.
    std::vector<NoteMessage> notes(std::size_t n) {
        eventually([&] {
            for (const auto& m : ports.notes()) backlog_.push_back(m);
            return backlog_.size() >= n;
        });
        const std::size_t take = std::min(n, backlog_.size());
        std::vector<NoteMessage> got(backlog_.begin(), backlog_.begin() + take);
        backlog_.erase(backlog_.begin(), backlog_.begin() + take);
        return got;
    }
    // Every note message that arrived and was not taken yet.
    std::vector<NoteMessage> pendingNotes() {
        for (const auto& m : ports.notes()) backlog_.push_back(m);
        return std::exchange(backlog_, {});
    }
    std::vector<snd_seq_event_t> heardAtLeast(int client, std::size_t n) {
        std::vector<snd_seq_event_t> got;
        eventually([&] {
            for (const auto& e : heard(client)) got.push_back(e);
            return got.size() >= n;
        });
        return got;
    }

    EnginePorts ports;  // first: the port table is fresh before anything opens a pipe
    bool queuesReset_ = (platform::mqReset(), true);
    platform::HostSeq host;
    PanelState panel;
    MidiScheduler scheduler;
    Arpeggiator arp{scheduler};
    RecordingSequencer seq;
    NoteRouter noteRouter{arp, seq};
    MidiRouter router{noteRouter, arp, seq, panel, scheduler};

  private:
    std::vector<NoteMessage> backlog_;
    int uiIn_ = -1;
    int uiOut_ = -1;
};

}  // namespace midirig
