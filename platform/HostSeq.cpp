// The in-process sequencer and its clients.
#include "platform/HostSeq.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

namespace platform {
namespace {

// Set at the end of the constructor and cleared first in the destructor; current() reads it
// without taking the lock.
std::atomic<HostSeq*> installed{nullptr};

constexpr unsigned HARDWARE_CAPS = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE |
                                   SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_SUBS_WRITE;
// What a hardware client keeps of what it was sent, so a test can read it back.
constexpr std::size_t HARDWARE_POOL = 1u << 20;

bool sameAddr(const snd_seq_addr_t& a, const snd_seq_addr_t& b) {
    return a.client == b.client && a.port == b.port;
}

// Holds only the host and an id. The client's state lives in the host's clients_ map and is looked
// up under the lock by the calls that need it, so once the entry is erased they return -EBADFD
// instead of using a stale pointer. Destruction closes the client, so the host has to outlive this
// object.
class HostSeqClient final : public SeqClient {
  public:
    HostSeqClient(HostSeq& host, int id) : host_(host), id_(id) {}
    ~HostSeqClient() override { host_.closeClient(id_); }
    HostSeqClient(const HostSeqClient&) = delete;
    HostSeqClient& operator=(const HostSeqClient&) = delete;

    int clientId() override { return id_; }
    int setClientName(const char* name) override {
        return with([&](HostSeq::Client& c) {
            c.name = name;
            return 0;
        });
    }
    // The port number is the index in ports, so the first port is 0. Nothing removes a single
    // port, hence the numbers stay valid as long as the client.
    int createSimplePort(const char* name, unsigned caps, unsigned type) override {
        return with([&](HostSeq::Client& c) {
            c.ports.push_back({name, caps, type});
            return static_cast<int>(c.ports.size() - 1);
        });
    }
    // The new queue belongs to this client and starts out locked and stopped. Its id is its index
    // in queues_, so entries must not be erased; closing the client leaves its queues in place.
    int allocNamedQueue(const char* name) override {
        std::lock_guard lock(host_.mutex_);
        HostSeq::Queue q;
        q.id = static_cast<int>(host_.queues_.size());
        q.owner = id_;
        q.name = name;
        host_.queues_.push_back(q);
        return q.id;
    }
    // Just the owner may change the lock. Another client's queue gives the same -EINVAL as an
    // unknown id.
    int setQueueLocked(int queue, bool locked) override {
        std::lock_guard lock(host_.mutex_);
        if (HostSeq::Queue* q = ownQueue(queue)) {
            q->locked = locked;
            return 0;
        }
        return -EINVAL;
    }
    int startQueue(int queue) override {
        std::lock_guard lock(host_.mutex_);
        if (queue < 0 || queue >= static_cast<int>(host_.queues_.size())) return -EINVAL;
        HostSeq::Queue& q = host_.queues_[queue];
        if (q.locked && q.owner != id_) return -EPERM;
        // Starting a running queue succeeds but leaves start alone; otherwise its clock would jump
        // back to zero and events already scheduled would come late.
        if (!q.running) {
            q.running = true;
            q.start = monotonicNow();
        }
        return 0;
    }
    int subscribePort(const SeqSubscription& s) override {
        std::lock_guard lock(host_.mutex_);
        // The pointer leads into the client's ports vector, so it is good only while the lock is
        // held.
        const auto portOf = [&](const snd_seq_addr_t& a) -> const HostSeq::Port* {
            auto it = host_.clients_.find(a.client);
            if (it == host_.clients_.end() || a.port >= it->second.ports.size()) return nullptr;
            return &it->second.ports[a.port];
        };
        const HostSeq::Port* from = portOf(s.sender);
        const HostSeq::Port* to = portOf(s.dest);
        if (from == nullptr || to == nullptr) return -EINVAL;
        if (!(from->caps & SND_SEQ_PORT_CAP_SUBS_READ) || !(to->caps & SND_SEQ_PORT_CAP_SUBS_WRITE))
            return -EPERM;
        // Each sender and destination pair is kept once. A second entry would deliver every event
        // twice, and unsubscribePort(), which erases one entry, would leave the other active.
        for (const auto& existing : host_.subscriptions_)
            if (sameAddr(existing.s.sender, s.sender) && sameAddr(existing.s.dest, s.dest))
                return -EBUSY;
        host_.subscriptions_.push_back({s});
        return 0;
    }
    int unsubscribePort(const snd_seq_addr_t& sender, const snd_seq_addr_t& dest) override {
        std::lock_guard lock(host_.mutex_);
        auto& subs = host_.subscriptions_;
        auto it = std::find_if(subs.begin(), subs.end(), [&](const HostSeq::Subscription& x) {
            return sameAddr(x.s.sender, sender) && sameAddr(x.s.dest, dest);
        });
        if (it == subs.end()) return -ENOENT;
        subs.erase(it);
        return 0;
    }
    int pollDescriptorsCount(short events) override { return (events & POLLIN) ? 1 : 0; }
    // Returns the number of entries filled: 1, or 0 without space or when POLLIN is not asked for.
    // The descriptor is the read end of the client's pipe, which carries wake-up bytes and no
    // events.
    int pollDescriptors(pollfd* fds, unsigned space, short events) override {
        if (space < 1 || !(events & POLLIN)) return 0;
        return with([&](HostSeq::Client& c) {
            fds[0] = {c.pipeRead, POLLIN, 0};
            return 1;
        });
    }
    int setNonblock(bool nonblock) override {
        return with([&](HostSeq::Client& c) {
            c.nonblocking = nonblock;
            return 0;
        });
    }
    int setClientPoolInput(std::size_t n) override {
        return with([&](HostSeq::Client& c) { return n == 0 ? -EINVAL : (c.inputPool = n, 0); });
    }
    int setClientPoolOutput(std::size_t n) override {
        return with([&](HostSeq::Client& c) { return n == 0 ? -EINVAL : (c.outputPool = n, 0); });
    }
    int setInputBufferSize(std::size_t n) override {
        return with([&](HostSeq::Client& c) {
            return n < sizeof(snd_seq_event_t) ? -EINVAL : (c.inputBufferBytes = n, 0);
        });
    }
    // Refusing less than one event keeps room in eventOutput() at 1 or more.
    int setOutputBufferSize(std::size_t n) override {
        return with([&](HostSeq::Client& c) {
            return n < sizeof(snd_seq_event_t) ? -EINVAL : (c.outputBufferBytes = n, 0);
        });
    }
    int eventInputPending(bool) override {
        return with([&](HostSeq::Client& c) { return static_cast<int>(c.input.size()); });
    }
    // Returns how many events are still waiting after this one, so 0 is a success too: with three
    // queued, the calls return 2, 1 and 0. On an empty input a non-blocking client gets -EAGAIN,
    // while a blocking one sleeps until inputArrived_ is notified.
    int eventInput(snd_seq_event_t* ev) override {
        std::unique_lock lock(host_.mutex_);
        for (;;) {
            // Looked up again on each pass, because the wait releases the lock and an entry erased
            // meanwhile would leave the earlier reference dangling.
            auto it = host_.clients_.find(id_);
            if (it == host_.clients_.end()) return -EBADFD;
            HostSeq::Client& c = it->second;
            // An overflow is reported once, ahead of the events that did fit; the next call
            // carries on with those.
            if (c.overflowed) {
                c.overflowed = false;
                return -ENOSPC;
            }
            if (!c.input.empty()) {
                *ev = c.input.front();
                c.input.pop_front();
                // The pipe holds one byte however many events wait. It is read only when the last
                // event leaves, so poll() reports input until then.
                if (c.input.empty() && c.signalled) {
                    char byte;
                    (void)!read(c.pipeRead, &byte, 1);
                    c.signalled = false;
                }
                return static_cast<int>(c.input.size());
            }
            if (c.nonblocking) return -EAGAIN;
            host_.inputArrived_.wait(lock);
        }
    }
    // Returns the bytes now buffered. A full buffer is sent first: with the default 4096 bytes and
    // 28 bytes per event room is 146, so without a drain the 147th call sends the first 146 and
    // then holds one.
    int eventOutput(const snd_seq_event_t& ev) override {
        std::lock_guard lock(host_.mutex_);
        HostSeq::Client* c = self();
        if (c == nullptr) return -EBADFD;
        const std::size_t room = c->outputBufferBytes / sizeof(snd_seq_event_t);
        if (c->output.size() >= room) flush(*c);
        c->output.push_back(withSource(ev));
        return static_cast<int>(c->output.size() * sizeof(snd_seq_event_t));
    }
    // Goes past the output buffer, so the event can overtake those still waiting there for a
    // drain.
    int eventOutputDirect(const snd_seq_event_t& ev) override {
        std::lock_guard lock(host_.mutex_);
        if (self() == nullptr) return -EBADFD;
        int err = host_.dispatch(withSource(ev));
        return err < 0 ? err : static_cast<int>(sizeof(snd_seq_event_t));
    }
    int drainOutput() override {
        std::lock_guard lock(host_.mutex_);
        HostSeq::Client* c = self();
        if (c == nullptr) return -EBADFD;
        flush(*c);
        return 0;
    }
    int dropInput() override {
        return with([&](HostSeq::Client& c) {
            c.input.clear();
            c.overflowed = false;
            // The wake-up byte has to go with the events, or poll() would report input that is no
            // longer there.
            if (c.signalled) {
                char byte;
                (void)!read(c.pipeRead, &byte, 1);
                c.signalled = false;
            }
            return 0;
        });
    }

  private:
    // Runs f on this client's entry with mutex_ held and passes on its result. The mutex is not
    // recursive, so f must not call a HostSeq method that locks it.
    template <class F>
    int with(F&& f) {
        std::lock_guard lock(host_.mutex_);
        HostSeq::Client* c = self();
        return c == nullptr ? -EBADFD : f(*c);
    }
    HostSeq::Client* self() {
        auto it = host_.clients_.find(id_);
        return it == host_.clients_.end() ? nullptr : &it->second;
    }
    // Null both for an unknown id and for another client's queue. The caller holds mutex_.
    HostSeq::Queue* ownQueue(int queue) {
        if (queue < 0 || queue >= static_cast<int>(host_.queues_.size())) return nullptr;
        HostSeq::Queue& q = host_.queues_[queue];
        return q.owner == id_ ? &q : nullptr;
    }
    // The source client is overwritten with this client's id, whatever the caller put there. The
    // source port stays as given, and dispatch() compares it with the subscriptions.
    snd_seq_event_t withSource(const snd_seq_event_t& ev) const {
        snd_seq_event_t out = ev;
        out.source.client = static_cast<unsigned char>(id_);
        return out;
    }
    // The buffer is swapped out first, so it is already empty while the events are sent in order.
    // Results of dispatch() are not passed on, unlike in eventOutputDirect().
    void flush(HostSeq::Client& c) {
        std::vector<snd_seq_event_t> pending;
        pending.swap(c.output);
        for (const auto& ev : pending) host_.dispatch(ev);
    }

    HostSeq& host_;
    const int id_;
};

}  // namespace

// The hardware clients are set up before the delivery thread starts, because that thread works on
// the same map. Publishing the pointer last keeps current() from returning a host that is half
// built.
HostSeq::HostSeq() {
    for (int id : {USB_CLIENT, DIN_CLIENT}) {
        Client& c = clients_[id];
        c.id = id;
        c.name = id == USB_CLIENT ? "USB MIDI" : "DIN MIDI";
        c.ports.push_back({c.name + " 1", HARDWARE_CAPS,
                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE});
        // The pool is counted in events, here 1,048,576 of them.
        c.inputPool = HARDWARE_POOL;
        c.nonblocking = true;
        int fds[2];
        // If this fails both ends stay -1: signal() then does nothing, while events still collect
        // in input.
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            c.pipeRead = fds[0];
            c.pipeWrite = fds[1];
        }
    }
    delivery_ = std::thread([this] { deliveryLoop(); });
    installed.store(this);
}

// The order matters: current() stops returning the host first, then the thread is told to stop and
// joined, and only then are the pipes closed, since the thread may write to them. Events still
// scheduled are dropped.
HostSeq::~HostSeq() {
    installed.store(nullptr);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    delivery_.join();
    for (auto& [id, c] : clients_) {
        if (c.pipeRead >= 0) close(c.pipeRead);
        if (c.pipeWrite >= 0) close(c.pipeWrite);
    }
}

HostSeq* HostSeq::current() {
    return installed.load();
}

// Null when the client's pipe could not be made.
std::unique_ptr<SeqClient> HostSeq::openClient() {
    const int id = createClient();
    if (id < 0) return nullptr;
    return std::make_unique<HostSeqClient>(*this, id);
}

int HostSeq::createClient() {
    std::lock_guard lock(mutex_);
    int fds[2];
    // Made before the id is taken, so a failure leaves neither a map entry nor a gap in the ids.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return -errno;
    const int id = nextUserClient_++;
    Client& c = clients_[id];
    c.id = id;
    c.name = "Client-" + std::to_string(id);
    c.pipeRead = fds[0];
    c.pipeWrite = fds[1];
    return id;
}

void HostSeq::closeClient(int id) {
    std::lock_guard lock(mutex_);
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    if (it->second.pipeRead >= 0) close(it->second.pipeRead);
    if (it->second.pipeWrite >= 0) close(it->second.pipeWrite);
    clients_.erase(it);
    // Subscriptions go when the client is at either end, so dispatch() does not keep matching a
    // client that is gone.
    std::erase_if(subscriptions_, [id](const Subscription& x) {
        return x.s.sender.client == id || x.s.dest.client == id;
    });
    inputArrived_.notify_all();
}

HostSeq::Client* HostSeq::find(int id) {
    auto it = clients_.find(id);
    return it == clients_.end() ? nullptr : &it->second;
}

const HostSeq::Client* HostSeq::find(int id) const {
    auto it = clients_.find(id);
    return it == clients_.end() ? nullptr : &it->second;
}

// Time since the queue was started, or 0 for an unknown or stopped one. The caller holds mutex_.
Nanos HostSeq::queueTime(int queue) const {
    if (queue < 0 || queue >= static_cast<int>(queues_.size()) || !queues_[queue].running)
        return Nanos{0};
    return monotonicNow() - queues_[queue].start;
}

void HostSeq::stamp(snd_seq_event_t& ev, int queue, bool real) const {
    ev.queue = static_cast<unsigned char>(queue);
    const Nanos t = queueTime(queue);
    ev.flags &= ~(SND_SEQ_TIME_STAMP_MASK | SND_SEQ_TIME_MODE_MASK);
    // The time is split into seconds and the rest: 1,500,000,000 ns becomes tv_sec 1 and tv_nsec
    // 500,000,000.
    if (real) {
        ev.flags |= SND_SEQ_TIME_STAMP_REAL | SND_SEQ_TIME_MODE_ABS;
        ev.time.time.tv_sec = static_cast<unsigned>(t.count() / 1000000000);
        ev.time.time.tv_nsec = static_cast<unsigned>(t.count() % 1000000000);
    } else {
        ev.flags |= SND_SEQ_TIME_STAMP_TICK | SND_SEQ_TIME_MODE_ABS;
        ev.time.tick = 0;
    }
}

// Writes only when no byte is pending, so the pipe cannot fill up and a single read clears it.
// After hangUp() the write end is -1 and nothing is written.
void HostSeq::signal(Client& c) {
    if (c.signalled || c.pipeWrite < 0) return;
    const char byte = 1;
    if (write(c.pipeWrite, &byte, 1) == 1) c.signalled = true;
}

// Works on its own copy of the event, so the destination and stamp set for one subscriber do not
// reach the next. An event for a missing port, or for one without the write capability, is dropped
// without an error.
void HostSeq::deliver(snd_seq_event_t ev, const snd_seq_addr_t& dest, const Subscription* via) {
    Client* c = find(dest.client);
    if (c == nullptr || dest.port >= c->ports.size()) return;
    if (!(c->ports[dest.port].caps & SND_SEQ_PORT_CAP_WRITE)) return;
    ev.dest = dest;
    if (via != nullptr && via->s.timeUpdate) stamp(ev, via->s.queue, via->s.timeReal);
    if ((ev.flags & SND_SEQ_EVENT_LENGTH_MASK) == SND_SEQ_EVENT_LENGTH_VARIABLE) {
        // The data lives in the sender's memory; only its length travels.
        ev.data.ext.ptr = nullptr;
    }
    // The new event is the one lost and the older ones stay. The flag makes the next eventInput()
    // return -ENOSPC, and the signal wakes a poller to find that out.
    if (c->input.size() >= c->inputPool) {
        c->overflowed = true;
        signal(*c);
        return;
    }
    c->input.push_back(ev);
    signal(*c);
    inputArrived_.notify_all();
}

// Parks the event in scheduled_ or delivers it now. Parking needs a real-time stamp that lies
// ahead of a running queue's clock; tick stamps, stopped queues and past times go out at once. A
// parked event returns 0 before its destination is looked at.
int HostSeq::dispatch(const snd_seq_event_t& ev) {
    const bool queued = ev.queue != SND_SEQ_QUEUE_DIRECT && ev.queue < queues_.size() &&
                        queues_[ev.queue].running &&
                        (ev.flags & SND_SEQ_TIME_STAMP_MASK) == SND_SEQ_TIME_STAMP_REAL;
    if (queued) {
        Nanos due = std::chrono::seconds(ev.time.time.tv_sec) + Nanos(ev.time.time.tv_nsec);
        // A relative time counts from the queue's present time: 0.5 s sent at 2 s is due at 2.5 s.
        // The stored copy has the mode bits cleared, which means absolute, so the offset is not
        // added again.
        if ((ev.flags & SND_SEQ_TIME_MODE_MASK) == SND_SEQ_TIME_MODE_REL)
            due += queueTime(ev.queue);
        if (due > queueTime(ev.queue)) {
            snd_seq_event_t later = ev;
            later.flags &= ~SND_SEQ_TIME_MODE_MASK;
            later.time.time.tv_sec = static_cast<unsigned>(due.count() / 1000000000);
            later.time.time.tv_nsec = static_cast<unsigned>(due.count() % 1000000000);
            scheduled_.push_back({due, later});
            wake_.notify_all();
            return 0;
        }
    }
    // Both client and port of the source must match, so a client's other ports do not feed this
    // subscription. Having no subscriber is not an error.
    if (ev.dest.client == SND_SEQ_ADDRESS_SUBSCRIBERS) {
        for (const auto& sub : subscriptions_)
            if (sameAddr(sub.s.sender, ev.source)) deliver(ev, sub.s.dest, &sub);
        return 0;
    }
    if (find(ev.dest.client) == nullptr) return -ENOENT;
    deliver(ev, ev.dest, nullptr);
    return 0;
}

void HostSeq::deliveryLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // The lock is released during the wait. Waking every millisecond is what notices that an
        // event has become due, since wake_ is notified only for a newly parked event or for
        // shutdown.
        wake_.wait_for(lock, std::chrono::milliseconds(1));
        // Due events leave in the order of their times, equal times in the order sent.
        std::stable_sort(scheduled_.begin(), scheduled_.end(),
                         [](const Scheduled& a, const Scheduled& b) { return a.due < b.due; });
        std::size_t taken = 0;
        while (taken < scheduled_.size() &&
               scheduled_[taken].due <= queueTime(scheduled_[taken].ev.queue))
            ++taken;
        std::vector<Scheduled> due(scheduled_.begin(), scheduled_.begin() + taken);
        scheduled_.erase(scheduled_.begin(), scheduled_.begin() + taken);
        for (auto& item : due) {
            // Marked as direct, so dispatch() delivers it now and cannot park it again.
            item.ev.queue = SND_SEQ_QUEUE_DIRECT;
            dispatch(item.ev);
        }
    }
}

int HostSeq::sendFrom(int client, const snd_seq_event_t& ev) {
    std::lock_guard lock(mutex_);
    if (find(client) == nullptr) return -ENOENT;
    snd_seq_event_t out = ev;
    out.source = {static_cast<unsigned char>(client), 0};
    // Client 0 stands for a destination left unset, so a test can send a zeroed event without
    // filling in dest.
    if (out.dest.client != SND_SEQ_ADDRESS_SUBSCRIBERS && out.dest.client == 0)
        out.dest.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
    return dispatch(out);
}

std::vector<snd_seq_event_t> HostSeq::takeReceived(int client) {
    std::lock_guard lock(mutex_);
    Client* c = find(client);
    if (c == nullptr) return {};
    std::vector<snd_seq_event_t> out(c->input.begin(), c->input.end());
    c->input.clear();
    // Clears the wake-up byte as eventInput() does, so the descriptor goes quiet once the input is
    // empty.
    if (c->signalled) {
        char byte;
        (void)!read(c->pipeRead, &byte, 1);
        c->signalled = false;
    }
    return out;
}

// -1 tells an unknown client from one with nothing waiting.
int HostSeq::pendingFor(int client) const {
    std::lock_guard lock(mutex_);
    const Client* c = find(client);
    return c == nullptr ? -1 : static_cast<int>(c->input.size());
}

bool HostSeq::isSubscribed(const snd_seq_addr_t& sender, const snd_seq_addr_t& dest) const {
    std::lock_guard lock(mutex_);
    return std::any_of(subscriptions_.begin(), subscriptions_.end(), [&](const Subscription& x) {
        return sameAddr(x.s.sender, sender) && sameAddr(x.s.dest, dest);
    });
}

int HostSeq::clientByName(const std::string& name) const {
    std::lock_guard lock(mutex_);
    // The map is ordered by id, so the lowest id wins when clients share a name.
    for (const auto& [id, c] : clients_)
        if (c.name == name) return id;
    return -1;
}

std::string HostSeq::portName(const snd_seq_addr_t& port) const {
    std::lock_guard lock(mutex_);
    const Client* c = find(port.client);
    return c != nullptr && port.port < c->ports.size() ? c->ports[port.port].name : std::string();
}

unsigned HostSeq::portCaps(const snd_seq_addr_t& port) const {
    std::lock_guard lock(mutex_);
    const Client* c = find(port.client);
    return c != nullptr && port.port < c->ports.size() ? c->ports[port.port].caps : 0;
}

int HostSeq::queueByName(const std::string& name) const {
    std::lock_guard lock(mutex_);
    for (const auto& q : queues_)
        if (q.name == name) return q.id;
    return -1;
}

bool HostSeq::queueRunning(int queue) const {
    std::lock_guard lock(mutex_);
    return queue >= 0 && queue < static_cast<int>(queues_.size()) && queues_[queue].running;
}

std::size_t HostSeq::inputPool(int client) const {
    std::lock_guard lock(mutex_);
    const Client* c = find(client);
    return c == nullptr ? 0 : c->inputPool;
}

bool HostSeq::isNonblocking(int client) const {
    std::lock_guard lock(mutex_);
    const Client* c = find(client);
    return c != nullptr && c->nonblocking;
}

// Closing the only write end makes poll() report POLLHUP on the read end. Setting it to -1 stops
// signal() from writing there and closeClient() from closing the number a second time.
void HostSeq::hangUp(int client) {
    std::lock_guard lock(mutex_);
    Client* c = find(client);
    if (c == nullptr || c->pipeWrite < 0) return;
    close(c->pipeWrite);
    c->pipeWrite = -1;
}

}  // namespace platform
