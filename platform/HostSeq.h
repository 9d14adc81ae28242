// The in-process MIDI sequencer used where the kernel has none: clients and ports with names
// and capabilities, subscriptions, queues with real-time stamps and scheduled delivery, input
// and output pools and a pollable descriptor per client. Two hardware clients stand for the
// MIDI interfaces: 16 (USB) and 24 (DIN), each with port 0; tests play and read them.
//
// Installed by construction, removed by destruction; one at a time. Clients opened from it
// must be closed before it goes. Every operation takes one lock, so any thread may use it.
#pragma once

#include <alsa/asoundlib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/SeqClient.h"

namespace platform {

class HostSeq {
  public:
    static constexpr int USB_CLIENT = 16;
    static constexpr int DIN_CLIENT = 24;
    static constexpr int FIRST_USER_CLIENT = 128;
    static constexpr std::size_t DEFAULT_POOL = 200;
    static constexpr std::size_t DEFAULT_BUFFER_BYTES = 4096;

    HostSeq();
    ~HostSeq();
    HostSeq(const HostSeq&) = delete;
    HostSeq& operator=(const HostSeq&) = delete;

    static HostSeq* current();

    std::unique_ptr<SeqClient> openClient();

    // --- Test side ---
    // Sends from port 0 of a client (a hardware one as a device would) to its subscribers.
    int sendFrom(int client, const snd_seq_event_t& ev);
    // Takes every event delivered to a client (the hardware clients collect what they get).
    std::vector<snd_seq_event_t> takeReceived(int client);
    int pendingFor(int client) const;
    bool isSubscribed(const snd_seq_addr_t& sender, const snd_seq_addr_t& dest) const;
    // -1 when no client has the name.
    int clientByName(const std::string& name) const;
    std::string portName(const snd_seq_addr_t& port) const;
    unsigned portCaps(const snd_seq_addr_t& port) const;  // 0 when there is no such port
    int queueByName(const std::string& name) const;       // -1 when none
    bool queueRunning(int queue) const;
    std::size_t inputPool(int client) const;
    bool isNonblocking(int client) const;
    // The client's poll descriptor reports a hang-up from now on, as after a device is gone.
    void hangUp(int client);

    // --- Used by the host clients ---
    struct Port {
        std::string name;
        unsigned caps = 0;
        unsigned type = 0;
    };
    struct Client {
        int id = 0;
        std::string name;
        std::vector<Port> ports;
        std::deque<snd_seq_event_t> input;
        std::size_t inputPool = DEFAULT_POOL;
        std::size_t outputPool = DEFAULT_POOL;
        std::size_t inputBufferBytes = DEFAULT_BUFFER_BYTES;
        std::size_t outputBufferBytes = DEFAULT_BUFFER_BYTES;
        std::vector<snd_seq_event_t> output;
        bool overflowed = false;
        bool nonblocking = false;
        int pipeRead = -1;
        int pipeWrite = -1;
        bool signalled = false;
    };
    struct Queue {
        int id = 0;
        int owner = 0;
        std::string name;
        bool locked = true;
        bool running = false;
        Nanos start{0};
    };
    struct Subscription {
        SeqSubscription s;
    };

    mutable std::mutex mutex_;
    std::condition_variable inputArrived_;
    std::map<int, Client> clients_;
    std::vector<Queue> queues_;
    std::vector<Subscription> subscriptions_;

    int createClient();
    void closeClient(int id);
    // Sends an event from its source address; holds mutex_.
    int dispatch(const snd_seq_event_t& ev);

  private:
    struct Scheduled {
        Nanos due;
        snd_seq_event_t ev;
    };

    Client* find(int id);
    const Client* find(int id) const;
    void deliver(snd_seq_event_t ev, const snd_seq_addr_t& dest, const Subscription* via);
    void stamp(snd_seq_event_t& ev, int queue, bool real) const;
    Nanos queueTime(int queue) const;
    void signal(Client& c);
    void deliveryLoop();

    int nextUserClient_ = FIRST_USER_CLIENT;
    std::vector<Scheduled> scheduled_;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread delivery_;
};

}  // namespace platform
