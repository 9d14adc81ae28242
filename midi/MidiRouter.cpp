/*
 * Brings up the router's MIDI clients, pipes and queues, and runs the loop that serves them. Each
 * pass handles waiting messages and due events first, then a tempo request, then flushes output
 * and moves musical time forward, so handlers work with the tick position of the previous pass.
 * The short wait on the panel pipe paces the loop; the other polls return at once. The reply pipe
 * has to be open before the thread starts, because begin() hands its descriptor to the note
 * router. Other threads reach the loop through atomics, pipes and message queues.
 */
#include "midi/MidiRouter.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "contracts/PortTable.h"
#include "midi/Arpeggiator.h"
#include "midi/NoteRouter.h"
#include "midi/SeqEvents.h"
#include "midi/SequencerLink.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/RtPort.h"
#include "platform/Threads.h"

namespace {
constexpr int PANEL_POLL_MS = 1;
// Read capabilities let subscribers receive what the port sends, write capabilities let them send
// to it; the USB and DIN ports need both directions.
constexpr unsigned IO_PORT_CAPS = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE |
                                  SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_SUBS_WRITE;

// Port 4 becomes "/dev/rtp4". Opening without blocking lets the drain loops end on an empty pipe
// instead of stalling the thread.
int openPipe(int port) {
    char path[16];
    std::snprintf(path, sizeof path, "/dev/rtp%d", port);
    return platform::rtPipeOpen(path, O_RDWR | O_NONBLOCK);
}
}  // namespace

// The callbacks start as empty functions because they are called without a check, and calling an
// unset std::function throws.
MidiRouter::MidiRouter(NoteRouter& noteRouter, Arpeggiator& arpeggiator, SequencerLink& sequencer,
                       PanelState& panel, MidiScheduler& scheduler)
    : sentCallback_([](const snd_seq_event_t&) {}),
      receivedCallback_([](const snd_seq_event_t&) {}),
      midiActivityLedCallback_([](bool) {}),
      triggerClockOutCallback_([] {}),
      noteRouter_(noteRouter),
      arpeggiator_(arpeggiator),
      sequencer_(sequencer),
      panel_(panel),
      scheduler_(scheduler) {
    platform::MqAttr attr{ROUTER_QUEUE_MESSAGES, sizeof(RouterUiMessage)};
    toUi_ = platform::mqOpen(ROUTER_TO_UI_QUEUE, O_WRONLY | O_CREAT | O_NONBLOCK, 0600, &attr);
    fromUi_ = platform::mqOpen(UI_TO_ROUTER_QUEUE, O_RDONLY | O_CREAT | O_NONBLOCK, 0600, &attr);
    // Both callbacks capture this router, so the sequencer must not call them once it is
    // destroyed. Removing the scheduled sequencer events keeps runDueEvents() from dispatching
    // them after the stop.
    sequencer_.setStopCallbacks(
        [this] {
            noteRouter_.sendTypeOnly(NOTE_RELEASE_LANES);
            noteRouter_.clearLanes();
            scheduler_.removeSequencerEvents();
        },
        [this] {
            if (isStartStopOut()) send(seqev::realtime(SND_SEQ_EVENT_STOP));
        });
}

MidiRouter::~MidiRouter() {
    // The thread has to be joined before the descriptors it reads are closed.
    stop();
    if (toUi_ >= 0) platform::mqClose(toUi_);
    if (fromUi_ >= 0) platform::mqClose(fromUi_);
    for (pollfd* fd : {&controlFd_, &replyFd_, &panelFd_})
        if (fd->fd >= 0) platform::rtPipeClose(fd->fd);
}

bool MidiRouter::openSequencerClients() {
    int error = 0;
    std::string account;
    // Each client is opened only if the one before it succeeded, so error and account describe the
    // first failure. Clients already open are released on the early return.
    auto internal = platform::seqOpen(&error, &account);
    auto usb = internal ? platform::seqOpen(&error, &account) : nullptr;
    auto din = usb ? platform::seqOpen(&error, &account) : nullptr;
    if (!din) {
        // One line: alsa-lib's own account of the failure where it gave one.
        std::fprintf(stderr, "midi router: no MIDI sequencer (%s); running without MIDI I/O\n",
                     account.empty() ? snd_strerror(error) : account.c_str());
        return false;
    }
    return setUpSequencerClients(std::move(internal), std::move(usb), std::move(din));
}

// All or nothing: a missing client returns false before any member changes. The order then
// matters, since subscriptions need the client ids, the port numbers and the queue.
bool MidiRouter::setUpSequencerClients(std::unique_ptr<platform::SeqClient> internal,
                                       std::unique_ptr<platform::SeqClient> usb,
                                       std::unique_ptr<platform::SeqClient> din) {
    if (!internal || !usb || !din) return false;
    internal_.seq = std::move(internal);
    usb_.seq = std::move(usb);
    din_.seq = std::move(din);
    internal_.seq->setClientName(INTERNAL_CLIENT_NAME);
    usb_.seq->setClientName(USB_CLIENT_NAME);
    din_.seq->setClientName(DIN_CLIENT_NAME);
    internal_.port = internal_.seq->createSimplePort(
        INTERNAL_CLIENT_NAME, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_APPLICATION);
    usb_.port =
        usb_.seq->createSimplePort(USB_CLIENT_NAME, IO_PORT_CAPS, SND_SEQ_PORT_TYPE_APPLICATION);
    din_.port =
        din_.seq->createSimplePort(DIN_CLIENT_NAME, IO_PORT_CAPS, SND_SEQ_PORT_TYPE_APPLICATION);
    for (Client* c : {&internal_, &usb_, &din_}) c->id = c->seq->clientId();

    queue_ = internal_.seq->allocNamedQueue(ROUTER_QUEUE_NAME);
    // An unlocked queue can be controlled by other clients, not just its owner.
    if (queue_ >= 0) internal_.seq->setQueueLocked(queue_, false);

    subscribePorts(*usb_.seq, USB_HARDWARE_CLIENT, 0, usb_.id, usb_.port);
    subscribePorts(*usb_.seq, usb_.id, usb_.port, USB_HARDWARE_CLIENT, 0);
    attachDin();

    for (Client* c : {&usb_, &din_}) {
        // fds holds four entries, so the count is held to 0..4: -1 asks for none and 6 asks for
        // four. A count of 0 makes clientReadable() report no input.
        const int n = c->seq->pollDescriptorsCount(POLLIN);
        c->fdCount = c->seq->pollDescriptors(
            c->fds.data(), static_cast<unsigned>(n < 4 ? (n < 0 ? 0 : n) : 4), POLLIN);
        if (c->fdCount < 0) c->fdCount = 0;
    }
    // handleSeqInput() may read once more than there are events; in non-blocking mode that read
    // returns an error instead of holding up the loop.
    for (Client* c : {&internal_, &usb_, &din_}) c->seq->setNonblock(true);
    internal_.seq->setClientPoolInput(ROUTER_POOL_EVENTS);
    internal_.seq->setClientPoolOutput(ROUTER_POOL_EVENTS);
    internal_.seq->setInputBufferSize(ROUTER_BUFFER_BYTES);
    internal_.seq->setOutputBufferSize(ROUTER_BUFFER_BYTES);
    return true;
}

void MidiRouter::openControlPipe() {
    controlFd_ = {openPipe(ROUTER_PORT), POLLIN, 0};
    replyFd_ = {openPipe(NOTE_REPLY_PORT), POLLIN, 0};
}

void MidiRouter::startQueue() {
    if (internal_.seq && queue_ >= 0) internal_.seq->startQueue(queue_);
}

// Asks for events to be stamped with the queue's real time on delivery. Without an allocated queue
// the subscription names queue 0.
int MidiRouter::subscribePorts(platform::SeqClient& client, int senderClient, int senderPort,
                               int destClient, int destPort) {
    platform::SeqSubscription s;
    s.sender = {static_cast<unsigned char>(senderClient), static_cast<unsigned char>(senderPort)};
    s.dest = {static_cast<unsigned char>(destClient), static_cast<unsigned char>(destPort)};
    s.queue = queue_ < 0 ? 0 : queue_;
    s.timeUpdate = true;
    s.timeReal = true;
    return client.subscribePort(s);
}

int MidiRouter::unsubscribePorts(platform::SeqClient& client, int senderClient, int senderPort,
                                 int destClient, int destPort) {
    const snd_seq_addr_t sender{static_cast<unsigned char>(senderClient),
                                static_cast<unsigned char>(senderPort)};
    const snd_seq_addr_t dest{static_cast<unsigned char>(destClient),
                              static_cast<unsigned char>(destPort)};
    return client.unsubscribePort(sender, dest);
}

void MidiRouter::detachDin() {
    if (!din_.seq) return;
    unsubscribePorts(*din_.seq, DIN_HARDWARE_CLIENT, 0, din_.id, din_.port);
    unsubscribePorts(*din_.seq, din_.id, din_.port, DIN_HARDWARE_CLIENT, 0);
}

void MidiRouter::attachDin() {
    if (!din_.seq) return;
    subscribePorts(*din_.seq, DIN_HARDWARE_CLIENT, 0, din_.id, din_.port);
    subscribePorts(*din_.seq, din_.id, din_.port, DIN_HARDWARE_CLIENT, 0);
}

// pthread needs a plain function, so the object comes in as the argument. The stop flag is looked
// at between passes, and a pass that has begun is completed.
void* MidiRouter::threadEntry(void* self) {
    auto* router = static_cast<MidiRouter*>(self);
    platform::nameThisThread("midi-router-sother");
    router->begin();
    while (!router->stopRequested_.load(std::memory_order_acquire)) router->runOnce();
    return nullptr;
}

void MidiRouter::start() {
    if (threadStarted_) return;
    // Cleared before the thread exists, so a router that was stopped can be started again.
    stopRequested_ = false;
    platform::ThreadSettings settings{
        "midi_router", SCHED_OTHER, 0, 0, 65536, "pthread_setstacksize(midi_router)"};
    thread_ = platform::startThread(settings, &MidiRouter::threadEntry, this);
    threadStarted_ = true;
}

void MidiRouter::stop() {
    if (!threadStarted_) return;
    stopRequested_ = true;
    pthread_join(thread_, nullptr);
    threadStarted_ = false;
}

double MidiRouter::nowMs() const {
    return static_cast<double>(platform::realtimeNow().count()) * 1e-6;
}

double MidiRouter::nowSeconds() const {
    return nowMs() * 1e-3;
}

void MidiRouter::begin() {
    // A descriptor already set through setPanelPipe() is kept.
    if (panelFd_.fd < 0) panelFd_ = {openPipe(PANEL_MIDI_PORT), POLLIN, 0};
    noteRouter_.setReplyPort(replyFd_.fd);
    noteRouter_.allNotesOff();
    setTempo(120.0, false);
    // All three times share one reading. Left at zero, lastUpdateMs_ would make the first pass
    // count the whole clock value as elapsed time.
    nextInternalPulseMs_ = nowMs();
    lastUpdateMs_ = nextInternalPulseMs_;
    lastSourceCheckMs_ = nextInternalPulseMs_;
}

void MidiRouter::runOnce() {
    drainControl();
    drainReplies();
    drainUi();
    runDueEvents();
    // The exchange takes and clears the request in one step, so several requests before a pass
    // cause one panic. A panic pass reads neither the panel nor the MIDI inputs; their data waits
    // for the next pass.
    if (panicPending_.exchange(0, std::memory_order_acq_rel)) {
        handlePanic();
    } else {
        readPanel();
    }
    applyTempo();
    drainOutputs();
    advanceClock();
}

// Whether a descriptor has data. A hung-up or broken descriptor is reported once and left out
// of later polls, so it never turns the loop into a spin.
bool MidiRouter::readable(pollfd& fd, int timeoutMs, const char* what) {
    if (fd.fd < 0) return false;
    fd.revents = 0;
    if (poll(&fd, 1, timeoutMs) <= 0) return false;
    // Input is tested before hang-up, so data left in a closed pipe is still read before the
    // descriptor is given up.
    if (fd.revents & POLLIN) return true;
    if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        std::fprintf(stderr, "midi router: %s hung up; no longer read\n", what);
        fd.fd = -1;
    }
    return false;
}

bool MidiRouter::clientReadable(Client& c) {
    if (!c.seq || c.hungUp || c.fdCount == 0) return false;
    for (int i = 0; i < c.fdCount; ++i) c.fds[i].revents = 0;
    if (poll(c.fds.data(), static_cast<nfds_t>(c.fdCount), 0) <= 0) return false;
    bool in = false;
    bool broken = false;
    for (int i = 0; i < c.fdCount; ++i) {
        in = in || (c.fds[i].revents & POLLIN);
        broken = broken || (c.fds[i].revents & (POLLHUP | POLLERR | POLLNVAL));
    }
    // As in readable(), a broken client is kept while it still has input. Afterwards hungUp keeps
    // it out of polling for good.
    if (broken && !in) {
        std::fprintf(stderr, "midi router: sequencer client %d hung up; no longer read\n", c.id);
        c.hungUp = true;
    }
    return in;
}

void MidiRouter::drainControl() {
    while (readable(controlFd_, 0, "control pipe")) {
        EngineRouterMessage m;
        // A failed or partial read ends the drain for this pass, so an incomplete message is never
        // handled.
        if (platform::rtPipeRead(controlFd_.fd, &m, sizeof m) != static_cast<ssize_t>(sizeof m))
            break;
        handleControlMessage(m);
    }
}

void MidiRouter::drainReplies() {
    while (readable(replyFd_, 0, "note reply port")) {
        NoteReply r;
        if (platform::rtPipeRead(replyFd_.fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r))
            break;
        noteRouter_.applyReply(r);
    }
}

void MidiRouter::drainUi() {
    if (fromUi_ < 0) return;
    for (;;) {
        char buf[sizeof(UiRouterMessage)];
        // The queue is non-blocking, so the receive fails once it is empty and that ends the loop.
        if (platform::mqReceive(fromUi_, buf, sizeof buf, nullptr) !=
            static_cast<ssize_t>(sizeof buf))
            return;
        UiRouterMessage m;
        std::memcpy(&m, buf, sizeof m);
        handleUiMessage(m);
    }
}

void MidiRouter::runDueEvents() {
    // The fraction is cut off: at position 383.9 an event due at 384 still waits.
    const auto now = static_cast<std::uint32_t>(tickPosition_);
    while (const MidiScheduler::Event* first = scheduler_.first()) {
        if (first->due > now) break;
        // Copied and erased before dispatch, because first points into the scheduler and a handler
        // may change its contents.
        const MidiScheduler::Event e = *first;
        scheduler_.eraseFirst();
        dispatch(e);
    }
}

void MidiRouter::handlePanic() {
    noteRouter_.allNotesOff();
    sendPanicControllers();
}

// Controller 123 is All Notes Off and 121 is Reset All Controllers. The keyboard channel gets
// both, the other channel just the reset.
void MidiRouter::sendPanicControllers() {
    send(seqev::controller(keyboardChannel(), 123, 0));
    send(seqev::controller(keyboardChannel(), 121, 0));
    send(seqev::controller(lhcChannel(), 121, 0));
}

void MidiRouter::readPanel() {
    // Panel messages go first: when the pipe has data, the MIDI inputs are left for a later pass.
    // DIN is likewise read just when USB has nothing waiting.
    if (readable(panelFd_, PANEL_POLL_MS, "panel pipe")) {
        // The port keeps whole messages; take what waits now, a bounded batch per pass.
        for (int i = 0; i < 64; ++i) {
            PanelMidiMessage m;
            if (platform::rtPipeRead(panelFd_.fd, &m, sizeof m) != static_cast<ssize_t>(sizeof m))
                break;
            handlePanelMessage(m);
        }
        return;
    }
    if (panelFd_.fd < 0) {
        // Without the panel pipe the 1 ms wait still paces the loop.
        platform::sleepFor(std::chrono::milliseconds(PANEL_POLL_MS));
    }
    if (clientReadable(usb_))
        handleSeqInput(usb_);
    else if (clientReadable(din_))
        handleSeqInput(din_);
}

void MidiRouter::handleSeqInput(Client& c) {
    // Poll said there is input: read at least once, so an overflow is seen.
    int n = c.seq->eventInputPending(true);
    if (n < 1) n = 1;
    for (int i = 0; i < n; ++i) {
        midiActivityLedCallback_(true);
        snd_seq_event_t ev;
        const int r = c.seq->eventInput(&ev);
        // ALSA reports an input overrun this way: events were lost, possibly note-offs, so notes
        // could hang. The rest of the buffer is dropped, all notes are released, and the user
        // interface is told.
        if (r == -ENOSPC) {
            c.seq->dropInput();
            noteRouter_.allNotesOff();
            sendPanicControllers();
            sendToUi({0, 0, ROUTER_UI_OVERFLOW});
            break;
        }
        // Nothing there (-EAGAIN) or another error: nothing to act on.
        if (r < 0) break;
        handleSeqEvent(ev);
    }
    midiActivityLedCallback_(false);
}

void MidiRouter::drainOutputs() {
    for (Client* c : {&internal_, &usb_, &din_})
        if (c->seq) c->seq->drainOutput();
}

// Goes to whoever subscribes to each port, past the queue and without delay. Events are buffered
// until drainOutputs(). The callback runs even when there are no MIDI clients.
void MidiRouter::send(snd_seq_event_t ev) {
    ev.source.port = static_cast<unsigned char>(internal_.port);
    ev.dest.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
    ev.queue = SND_SEQ_QUEUE_DIRECT;
    if (usb_.seq) usb_.seq->eventOutput(ev);
    if (din_.seq) din_.seq->eventOutput(ev);
    sentCallback_(ev);
}

void MidiRouter::sendToUi(RouterUiMessage m) {
    if (toUi_ < 0) return;
    char buf[sizeof m];
    std::memcpy(buf, &m, sizeof m);
    // The result is ignored: the queue does not block, so a message that finds it full is lost
    // rather than stalling the clock.
    platform::mqSend(toUi_, buf, sizeof buf, 0);
}

void MidiRouter::writeEngineCommand(std::uint8_t command) {
    const RouterEngineCommand c{command};
    // The control pipe is open in both directions, so commands go back on the descriptor
    // drainControl() reads. After a hang-up the descriptor is -1 and commands are dropped.
    if (controlFd_.fd >= 0) platform::rtPipeWrite(controlFd_.fd, &c, sizeof c);
}

void MidiRouter::advanceClock() {
    const double now = nowMs();
    if (now - lastSourceCheckMs_ >= 100.0) {
        // A clock input that fell silent hands the clock back within a second.
        lastSourceCheckMs_ = now;
        updateClockSource();
    }
    advanceTickPosition(now);
    const auto position = static_cast<std::uint32_t>(tickPosition_);
    // Ticks skipped since the last pass are stepped one by one so that none is missed. With the
    // arpeggiator at 100 and the position at 103, this loop runs 101 and 102, and 103 follows
    // below.
    for (std::uint32_t t = arpeggiator_.tick() + 1; t < position; ++t) {
        arpeggiator_.setTick(t);
        arpeggiator_.step();
    }
    arpeggiator_.setTick(position);
    for (std::uint32_t t = sequencerTick_ + 1; t < position; ++t) sequencer_.update(t);
    sequencerTick_ = position;
    // These run on each pass, even when the whole tick has not changed, so both must accept the
    // same tick repeatedly. At the current tick the arpeggiator goes before the sequencer.
    arpeggiator_.step();
    sequencer_.update(position);
}
