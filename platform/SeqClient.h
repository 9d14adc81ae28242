// One client of the MIDI sequencer: ports, subscriptions, a queue, pollable input and buffered
// output of alsa-lib's own events. Backed by alsa-lib's sequencer when it opens, else by the
// in-process host sequencer (platform/HostSeq.h) when one is installed.
#pragma once

#include <alsa/asoundlib.h>
#include <poll.h>

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

struct SeqSubscription {
    snd_seq_addr_t sender{};
    snd_seq_addr_t dest{};
    int queue = 0;
    bool timeUpdate = false;  // stamp each delivered event with the queue's time
    bool timeReal = false;    // ... in real time rather than ticks
};

// Failures return alsa-lib's negative error codes. One thread uses a client at a time.
class SeqClient {
  public:
    virtual ~SeqClient() = default;

    virtual int clientId() = 0;
    virtual int setClientName(const char* name) = 0;
    // The new port's number.
    virtual int createSimplePort(const char* name, unsigned caps, unsigned type) = 0;
    // The new queue's id.
    virtual int allocNamedQueue(const char* name) = 0;
    virtual int setQueueLocked(int queue, bool locked) = 0;
    virtual int startQueue(int queue) = 0;
    virtual int subscribePort(const SeqSubscription& subscription) = 0;
    // -ENOENT when there is no such subscription.
    virtual int unsubscribePort(const snd_seq_addr_t& sender, const snd_seq_addr_t& dest) = 0;

    virtual int pollDescriptorsCount(short events) = 0;
    virtual int pollDescriptors(pollfd* fds, unsigned space, short events) = 0;
    virtual int setNonblock(bool nonblock) = 0;
    virtual int setClientPoolInput(std::size_t events) = 0;
    virtual int setClientPoolOutput(std::size_t events) = 0;
    virtual int setInputBufferSize(std::size_t bytes) = 0;
    virtual int setOutputBufferSize(std::size_t bytes) = 0;

    // Events waiting; with fetch, what the sequencer holds is taken in first.
    virtual int eventInputPending(bool fetch) = 0;
    // Copies the next event into *ev: >= 0 on success, -EAGAIN when none waits (non-blocking),
    // -ENOSPC when input overflowed and events were lost.
    virtual int eventInput(snd_seq_event_t* ev) = 0;
    // Into the output buffer (sent by drainOutput, or earlier when the buffer fills).
    virtual int eventOutput(const snd_seq_event_t& ev) = 0;
    virtual int eventOutputDirect(const snd_seq_event_t& ev) = 0;
    virtual int drainOutput() = 0;
    virtual int dropInput() = 0;
};

// Opens a client on "default" for input and output. alsa-lib's sequencer is used whenever it
// opens; otherwise the installed host sequencer; otherwise nullptr with the error in *error
// and, in *account, alsa-lib's own messages about the failure ("open /dev/snd/seq failed: No
// such file or directory"; empty when it gave none), which the caller then reports.
//
// From the first open on, alsa-lib's messages go to the log as lines of "alsa-lib: <message>";
// those of an open that fails go to *account instead when it is given.
std::unique_ptr<SeqClient> seqOpen(int* error = nullptr, std::string* account = nullptr);
// alsa-lib's sequencer only (nullptr with the error when it does not open).
std::unique_ptr<SeqClient> alsaSeqOpen(int* error = nullptr, std::string* account = nullptr);

}  // namespace platform
