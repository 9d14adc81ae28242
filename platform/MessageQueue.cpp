/*
 * Keeps named, bounded message queues in process memory and hands out numbered descriptors for
 * them. Opening a name finds or builds its queue and ties a new descriptor to it; sending copies a
 * message into a free slot and enters it by priority, and receiving takes the front entry and
 * gives its slot back. One mutex guards the maps, the descriptor counter and the queues; a thread
 * waiting on a full or empty queue releases it while it sleeps.
 */
#include "platform/MessageQueue.h"
#include "platform/BlockingReport.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

struct Message {
    unsigned priority;
    std::size_t length;
    std::size_t slot;
};

// While the lock is free, each slot number is either in freeSlots or in one entry of messages, so
// the two sizes add up to maxMessages and messages never outgrows its reserve.
struct Queue {
    long maxMessages;
    long messageSize;
    std::vector<char> storage;      // maxMessages slots, allocated once
    std::vector<Message> messages;  // receive order; reserved once
    std::vector<std::size_t> freeSlots;
    std::condition_variable changed;
};

struct Descriptor {
    std::shared_ptr<Queue> queue;
    int access;  // O_RDONLY, O_WRONLY or O_RDWR
    bool nonblocking;
};

// Descriptors are small numbers of their own; they are not file descriptors.
constexpr int FIRST_MQD = 1000;

std::mutex gMutex;
std::map<std::string, std::shared_ptr<Queue>> gQueues;
std::map<int, Descriptor> gDescriptors;
// Only counts up, even across mqReset, so a stale number gets EBADF instead of reaching a newer
// queue.
int gNextMqd = FIRST_MQD;

Descriptor* descriptor(int mqd) {
    auto it = gDescriptors.find(mqd);
    if (it == gDescriptors.end()) {
        errno = EBADF;
        return nullptr;
    }
    return &it->second;
}

}  // namespace

int mqOpen(const char* name, int oflag, mode_t /*mode*/, const MqAttr* attr) {
    reportBlocking("message queue");
    // The first character is tested before name + 1 is searched, so an empty string is not read
    // past its end. "/ui" passes; "ui", "/" and "/a/b" do not.
    if (!name || name[0] != '/' || std::strchr(name + 1, '/') || !name[1]) {
        errno = EINVAL;
        return -1;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gQueues.find(name);
    if (it != gQueues.end() && (oflag & O_CREAT) && (oflag & O_EXCL)) {
        errno = EEXIST;
        return -1;
    }
    if (it == gQueues.end()) {
        if (!(oflag & O_CREAT)) {
            errno = ENOENT;
            return -1;
        }
        const MqAttr a = attr ? *attr : MqAttr{};
        if (a.maxMessages <= 0 || a.messageSize <= 0 || a.maxMessages > 65536 ||
            a.messageSize > 65536) {
            errno = EINVAL;
            return -1;
        }
        auto q = std::make_shared<Queue>();
        q->maxMessages = a.maxMessages;
        q->messageSize = a.messageSize;
        q->storage.resize(static_cast<std::size_t>(a.maxMessages * a.messageSize));
        q->messages.reserve(static_cast<std::size_t>(a.maxMessages));
        // Filled from the highest down because slots are taken from the back: the first send gets
        // slot 0.
        for (long i = a.maxMessages - 1; i >= 0; --i)
            q->freeSlots.push_back(static_cast<std::size_t>(i));
        it = gQueues.emplace(name, std::move(q)).first;
    }
    const int mqd = gNextMqd++;
    gDescriptors[mqd] = Descriptor{it->second, oflag & O_ACCMODE, (oflag & O_NONBLOCK) != 0};
    return mqd;
}

int mqSend(int mqd, const char* msg, std::size_t len, unsigned priority) {
    reportBlocking("message queue");
    std::unique_lock<std::mutex> lock(gMutex);
    Descriptor* d = descriptor(mqd);
    if (!d) return -1;
    if (d->access == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    // A shared pointer of its own, since the wait below releases gMutex: another thread may then
    // close this descriptor, so d must not be used after it.
    std::shared_ptr<Queue> q = d->queue;
    if (len > static_cast<std::size_t>(q->messageSize)) {
        errno = EMSGSIZE;
        return -1;
    }
    if (q->freeSlots.empty()) {
        if (d->nonblocking) {
            errno = EAGAIN;
            return -1;
        }
        q->changed.wait(lock, [&] { return !q->freeSlots.empty(); });
    }
    const std::size_t slot = q->freeSlots.back();
    q->freeSlots.pop_back();
    if (len)
        std::memcpy(q->storage.data() + slot * static_cast<std::size_t>(q->messageSize), msg, len);
    // After every message of the same or higher priority.
    auto pos = std::find_if(q->messages.begin(), q->messages.end(),
                            [priority](const Message& m) { return m.priority < priority; });
    // With priorities 5, 5, 1 waiting, a new 5 lands before the 1 and a new 0 at the end.
    q->messages.insert(pos, Message{priority, len, slot});
    // Senders and receivers wait on the same condition variable, so waking just one could pick a
    // thread that still cannot go on.
    q->changed.notify_all();
    return 0;
}

ssize_t mqReceive(int mqd, char* msg, std::size_t len, unsigned* priority) {
    reportBlocking("message queue");
    std::unique_lock<std::mutex> lock(gMutex);
    Descriptor* d = descriptor(mqd);
    if (!d) return -1;
    if (d->access == O_WRONLY) {
        errno = EBADF;
        return -1;
    }
    std::shared_ptr<Queue> q = d->queue;
    // Judged by the queue's message size, not the message at hand: a 1-byte message in a queue of
    // size 3 still needs room for 3.
    if (len < static_cast<std::size_t>(q->messageSize)) {
        errno = EMSGSIZE;
        return -1;
    }
    if (q->messages.empty()) {
        if (d->nonblocking) {
            errno = EAGAIN;
            return -1;
        }
        q->changed.wait(lock, [&] { return !q->messages.empty(); });
    }
    const Message m = q->messages.front();
    q->messages.erase(q->messages.begin());
    if (m.length)
        std::memcpy(msg, q->storage.data() + m.slot * static_cast<std::size_t>(q->messageSize),
                    m.length);
    q->freeSlots.push_back(m.slot);
    if (priority) *priority = m.priority;
    q->changed.notify_all();
    return static_cast<ssize_t>(m.length);
}

int mqClose(int mqd) {
    reportBlocking("message queue");
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDescriptors.erase(mqd) == 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

// Only the name goes. Open descriptors share ownership of the queue and go on using it, while a
// later mqOpen with O_CREAT builds a new one under that name.
int mqUnlink(const char* name) {
    reportBlocking("message queue");
    std::lock_guard<std::mutex> lock(gMutex);
    if (!name || gQueues.erase(name) == 0) {
        errno = ENOENT;
        return -1;
    }
    return 0;
}

long mqCurrentMessages(int mqd) {
    reportBlocking("message queue");
    std::lock_guard<std::mutex> lock(gMutex);
    Descriptor* d = descriptor(mqd);
    return d ? static_cast<long>(d->queue->messages.size()) : -1;
}

void mqReset() {
    std::lock_guard<std::mutex> lock(gMutex);
    gDescriptors.clear();
    gQueues.clear();
}

}  // namespace platform
