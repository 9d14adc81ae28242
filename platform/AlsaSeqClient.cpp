// The sequencer client on alsa-lib.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/HostSeq.h"
#include "platform/SeqClient.h"

namespace platform {
namespace {

// alsa-lib's messages while this thread opens a client: the caller reports a failed open with
// them, so they are kept for it instead of logged.
thread_local std::vector<std::string>* gOpenMessages = nullptr;

// The line is built whole and written with one fwrite, which locks the stream once, so messages
// from several threads do not mix within a line.
void logAlsaMessage(const std::string& message) {
    const std::string line = "alsa-lib: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// alsa-lib's error handler: its message and the error's text, as one line of the log.
__attribute__((format(printf, 5, 6))) void onAlsaMessage(const char* /*file*/, int /*line*/,
                                                         const char* /*function*/, int error,
                                                         const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // A message longer than 511 characters is cut here but still terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string message = text;
    if (error != 0) message += std::string(": ") + snd_strerror(error);
    if (gOpenMessages != nullptr) {
        gOpenMessages->push_back(std::move(message));
    } else {
        logAlsaMessage(message);
    }
}

// The handler is global to the process, so it is installed once, however many threads open
// clients.
void routeAlsaMessages() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&onAlsaMessage); });
}

// Owns the handle it is given and closes it on destruction; copying is disabled because two owners
// would close it twice. Results are alsa-lib's own, with negative values as error codes.
class AlsaSeqClient final : public SeqClient {
  public:
    explicit AlsaSeqClient(snd_seq_t* seq) : seq_(seq) {}
    ~AlsaSeqClient() override { snd_seq_close(seq_); }
    AlsaSeqClient(const AlsaSeqClient&) = delete;
    AlsaSeqClient& operator=(const AlsaSeqClient&) = delete;

    int clientId() override { return snd_seq_client_id(seq_); }
    int setClientName(const char* name) override { return snd_seq_set_client_name(seq_, name); }
    int createSimplePort(const char* name, unsigned caps, unsigned type) override {
        return snd_seq_create_simple_port(seq_, name, caps, type);
    }
    int allocNamedQueue(const char* name) override { return snd_seq_alloc_named_queue(seq_, name); }
    // Reads the queue's current settings first and changes only the lock flag, so that writing the
    // block back keeps the other settings.
    int setQueueLocked(int queue, bool locked) override {
        snd_seq_queue_info_t* info;
        snd_seq_queue_info_alloca(&info);
        int err = snd_seq_get_queue_info(seq_, queue, info);
        if (err < 0) return err;
        snd_seq_queue_info_set_locked(info, locked ? 1 : 0);
        return snd_seq_set_queue_info(seq_, queue, info);
    }
    int startQueue(int queue) override {
        int err = snd_seq_start_queue(seq_, queue, nullptr);
        // Starting a queue only puts an event into the output buffer; without the drain the queue
        // would not start until some later flush.
        return err < 0 ? err : snd_seq_drain_output(seq_);
    }
    int subscribePort(const SeqSubscription& s) override {
        snd_seq_port_subscribe_t* sub;
        // The block lives on this function's stack, so it needs no freeing and must not be kept
        // after the return.
        snd_seq_port_subscribe_alloca(&sub);
        snd_seq_port_subscribe_set_sender(sub, &s.sender);
        snd_seq_port_subscribe_set_dest(sub, &s.dest);
        snd_seq_port_subscribe_set_queue(sub, s.queue);
        snd_seq_port_subscribe_set_time_update(sub, s.timeUpdate ? 1 : 0);
        snd_seq_port_subscribe_set_time_real(sub, s.timeReal ? 1 : 0);
        return snd_seq_subscribe_port(seq_, sub);
    }
    int unsubscribePort(const snd_seq_addr_t& sender, const snd_seq_addr_t& dest) override {
        snd_seq_port_subscribe_t* sub;
        snd_seq_port_subscribe_alloca(&sub);
        snd_seq_port_subscribe_set_sender(sub, &sender);
        snd_seq_port_subscribe_set_dest(sub, &dest);
        // Looking the subscription up first gives callers one fixed code, -ENOENT, when the lookup
        // does not find it.
        if (snd_seq_get_port_subscription(seq_, sub) < 0) return -ENOENT;
        return snd_seq_unsubscribe_port(seq_, sub);
    }
    int pollDescriptorsCount(short events) override {
        return snd_seq_poll_descriptors_count(seq_, events);
    }
    int pollDescriptors(pollfd* fds, unsigned space, short events) override {
        return snd_seq_poll_descriptors(seq_, fds, space, events);
    }
    int setNonblock(bool nonblock) override { return snd_seq_nonblock(seq_, nonblock ? 1 : 0); }
    int setClientPoolInput(std::size_t n) override {
        return snd_seq_set_client_pool_input(seq_, n);
    }
    int setClientPoolOutput(std::size_t n) override {
        return snd_seq_set_client_pool_output(seq_, n);
    }
    int setInputBufferSize(std::size_t n) override {
        return snd_seq_set_input_buffer_size(seq_, n);
    }
    int setOutputBufferSize(std::size_t n) override {
        return snd_seq_set_output_buffer_size(seq_, n);
    }
    int eventInputPending(bool fetch) override {
        return snd_seq_event_input_pending(seq_, fetch ? 1 : 0);
    }
    int eventInput(snd_seq_event_t* ev) override {
        // alsa-lib returns a pointer into its own input buffer, so the event is copied out before
        // another read can overwrite it. Variable-length data such as SysEx is not copied: its
        // pointer still leads into that buffer and must be used before the next read.
        snd_seq_event_t* in = nullptr;
        int err = snd_seq_event_input(seq_, &in);
        if (err < 0) return err;
        // A call that succeeds without an event is reported as "nothing to read", so callers may
        // use ev whenever the result is not negative.
        if (in == nullptr) return -EAGAIN;
        *ev = *in;
        return err;
    }
    // The event goes into the output buffer and may wait there until drainOutput. The local copy
    // is needed because alsa-lib takes a non-const pointer.
    int eventOutput(const snd_seq_event_t& ev) override {
        snd_seq_event_t copy = ev;
        return snd_seq_event_output(seq_, &copy);
    }
    // Bypasses the output buffer, so no drain is needed, and the event can overtake ones still
    // buffered by eventOutput.
    int eventOutputDirect(const snd_seq_event_t& ev) override {
        snd_seq_event_t copy = ev;
        return snd_seq_event_output_direct(seq_, &copy);
    }
    int drainOutput() override { return snd_seq_drain_output(seq_); }
    int dropInput() override { return snd_seq_drop_input(seq_); }

  private:
    snd_seq_t* seq_;
};

}  // namespace

// Opens the default sequencer for input and output. On failure it returns null, with alsa-lib's
// messages joined in account, for example "first; second"; on success account is left unchanged.
std::unique_ptr<SeqClient> alsaSeqOpen(int* error, std::string* account) {
    routeAlsaMessages();
    std::vector<std::string> messages;
    // Points at a local vector, so it must be cleared before this function returns. Being
    // thread-local, it leaves messages raised on other threads going to the log.
    gOpenMessages = &messages;
    snd_seq_t* seq = nullptr;
    int err = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0);
    gOpenMessages = nullptr;
    if (error != nullptr) *error = err < 0 ? err : 0;
    const bool opened = err >= 0 && seq != nullptr;
    // Messages are logged when the open succeeded or the caller gave no place for them, so they
    // are not lost.
    if (opened || account == nullptr) {
        for (const std::string& message : messages) logAlsaMessage(message);
    } else {
        account->clear();
        for (const std::string& message : messages)
            *account += (account->empty() ? "" : "; ") + message;
    }
    if (!opened) return nullptr;
    return std::make_unique<AlsaSeqClient>(seq);
}

// Tries alsa-lib first, then the installed host sequencer. Error and account describe a failure
// only when neither is available; in that case they carry alsa-lib's result.
std::unique_ptr<SeqClient> seqOpen(int* error, std::string* account) {
    int alsaError = 0;
    // The host sequencer takes the place of one that does not open: that is no failure.
    std::string alsaAccount;
    if (auto client = alsaSeqOpen(&alsaError, &alsaAccount)) {
        if (error != nullptr) *error = 0;
        return client;
    }
    if (HostSeq* host = HostSeq::current()) {
        if (error != nullptr) *error = 0;
        return host->openClient();
    }
    if (error != nullptr) *error = alsaError;
    if (account != nullptr) *account = alsaAccount;
    return nullptr;
}

}  // namespace platform
