/*
 * Drives the simulated ALSA sequencer through its client interface: subscriptions, timed output,
 * input overflow, polling, hang-up and the choice between the kernel's sequencer and the host's.
 * Linked gives a test a client joined both ways to a simulated hardware client. Events then enter
 * with sendFrom and are read with eventInput, or leave through the client's output calls and are
 * collected with takeReceived. Tests that depend on time create a manual VirtualClock before the
 * HostSeq, and move it by hand.
 */
#include "platform/HostSeq.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/Clock.h"

namespace {

using platform::HostSeq;
using namespace std::chrono_literals;

snd_seq_addr_t addr(int client, int port) {
    return {static_cast<unsigned char>(client), static_cast<unsigned char>(port)};
}

// Builds an event that goes at once, without a queue, to whatever is subscribed to its source
// port. The source port stays 0 unless the test sets it, and a test that wants a delay overwrites
// the queue, flags and time.
snd_seq_event_t noteOn(int key) {
    snd_seq_event_t ev{};
    ev.type = SND_SEQ_EVENT_NOTEON;
    ev.queue = SND_SEQ_QUEUE_DIRECT;
    ev.dest.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
    ev.data.note.note = static_cast<unsigned char>(key);
    ev.data.note.velocity = 100;
    return ev;
}

constexpr unsigned IO_CAPS = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE |
                             SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_SUBS_WRITE;

// A client with one read/write port subscribed both ways to a hardware interface.
struct Linked {
    // The port and the queue must exist before the subscriptions name them. Only the inbound
    // subscription takes the stamping flags, since stamps matter on events the client reads. A
    // refused subscription marks the test as failed but does not stop it.
    Linked(HostSeq& host, int hardware, bool stamped = false) {
        client = host.openClient();
        client->setClientName("test");
        port = client->createSimplePort("test", IO_CAPS, SND_SEQ_PORT_TYPE_APPLICATION);
        queue = client->allocNamedQueue("q");
        client->startQueue(queue);
        platform::SeqSubscription in{addr(hardware, 0), addr(client->clientId(), port), queue,
                                     stamped, stamped};
        EXPECT_EQ(client->subscribePort(in), 0);
        platform::SeqSubscription out{addr(client->clientId(), port), addr(hardware, 0), queue};
        EXPECT_EQ(client->subscribePort(out), 0);
    }
    std::unique_ptr<platform::SeqClient> client;
    int port = 0;
    int queue = 0;
};

bool pollsReadable(platform::SeqClient& c, short* revents = nullptr) {
    pollfd fd{};
    EXPECT_EQ(c.pollDescriptors(&fd, 1, POLLIN), 1);
    // A timeout of zero looks at the present state without waiting, so a quiet descriptor gives
    // false at once.
    const int n = poll(&fd, 1, 0);
    if (revents != nullptr) *revents = fd.revents;
    return n > 0 && (fd.revents & POLLIN);
}

TEST(HostSeq, DeliversToSubscribersWithRealTimeStampsAndPolls) {
    platform::VirtualClock clock(platform::VirtualClock::Mode::Manual);
    HostSeq host;
    Linked l(host, HostSeq::USB_CLIENT, true);
    l.client->setNonblock(true);
    EXPECT_FALSE(pollsReadable(*l.client));
    // The queue was started with the clock at its beginning, so an event sent now is stamped 1 s
    // and 500000000 ns.
    clock.advance(1500ms);
    ASSERT_EQ(host.sendFrom(HostSeq::USB_CLIENT, noteOn(60)), 0);
    EXPECT_TRUE(pollsReadable(*l.client));
    EXPECT_EQ(l.client->eventInputPending(true), 1);
    snd_seq_event_t ev;
    ASSERT_GE(l.client->eventInput(&ev), 0);
    EXPECT_EQ(ev.data.note.note, 60);
    EXPECT_EQ(ev.source.client, HostSeq::USB_CLIENT);
    EXPECT_EQ(ev.flags & SND_SEQ_TIME_STAMP_MASK, SND_SEQ_TIME_STAMP_REAL);
    EXPECT_EQ(ev.time.time.tv_sec, 1u);
    EXPECT_EQ(ev.time.time.tv_nsec, 500000000u);
    EXPECT_FALSE(pollsReadable(*l.client));
    // The only event has been read, and a non-blocking client gets an error here where a blocking
    // one would wait.
    EXPECT_EQ(l.client->eventInput(&ev), -EAGAIN);

    // Buffered output reaches the interface only when drained.
    ASSERT_GE(l.client->eventOutput(noteOn(61)), 0);
    EXPECT_TRUE(host.takeReceived(HostSeq::USB_CLIENT).empty());
    EXPECT_EQ(l.client->drainOutput(), 0);
    const auto got = host.takeReceived(HostSeq::USB_CLIENT);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data.note.note, 61);
    EXPECT_EQ(got[0].source.client, l.client->clientId());
}

TEST(HostSeq, QueuedEventsWaitForTheirTime) {
    platform::VirtualClock clock(platform::VirtualClock::Mode::Manual);
    HostSeq host;
    Linked l(host, HostSeq::DIN_CLIENT);
    snd_seq_event_t ev = noteOn(64);
    // Naming a real queue in place of the direct one is what makes the event wait; the relative
    // flag counts its time from the moment of sending.
    ev.queue = static_cast<unsigned char>(l.queue);
    ev.source.port = static_cast<unsigned char>(l.port);
    ev.flags = SND_SEQ_TIME_STAMP_REAL | SND_SEQ_TIME_MODE_REL;
    ev.time.time = {0, 20000000};  // 20 ms from now
    ASSERT_GE(l.client->eventOutputDirect(ev), 0);
    // Real time passes while the virtual clock stands still, which gives a wrongly early delivery
    // the chance to show itself.
    std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(host.takeReceived(HostSeq::DIN_CLIENT).empty());
    clock.advance(20ms);
    std::vector<snd_seq_event_t> got;
    // The delivery may follow the clock's step a little later in real time, so this looks again
    // every millisecond, up to 2000 times, and stops at the first event.
    for (int i = 0; i < 2000 && got.empty(); ++i) {
        got = host.takeReceived(HostSeq::DIN_CLIENT);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data.note.note, 64);
}

TEST(HostSeq, InputOverflowIsReportedOnceAndDroppingClearsIt) {
    HostSeq host;
    Linked l(host, HostSeq::USB_CLIENT);
    l.client->setNonblock(true);
    // With room for two events, 60 and 61 are kept and 62 is lost. The first read reports the
    // loss, and the next one returns 60 as if nothing had happened.
    l.client->setClientPoolInput(2);
    for (int k = 0; k < 3; ++k) host.sendFrom(HostSeq::USB_CLIENT, noteOn(60 + k));
    snd_seq_event_t ev;
    EXPECT_EQ(l.client->eventInput(&ev), -ENOSPC);
    ASSERT_GE(l.client->eventInput(&ev), 0);
    EXPECT_EQ(ev.data.note.note, 60);
    // With 61 still unread, three events again compete for two places. The drop has to clear the
    // pending overflow as well as the events, or the next read would give -ENOSPC instead of
    // -EAGAIN.
    host.sendFrom(HostSeq::USB_CLIENT, noteOn(70));
    host.sendFrom(HostSeq::USB_CLIENT, noteOn(71));
    EXPECT_EQ(l.client->dropInput(), 0);
    EXPECT_EQ(l.client->eventInput(&ev), -EAGAIN);
    EXPECT_FALSE(pollsReadable(*l.client));
}

TEST(HostSeq, SubscriptionsNeedTheCapabilitiesAndCanBeRemoved) {
    HostSeq host;
    auto c = host.openClient();
    const int writeOnly = c->createSimplePort(
        "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, SND_SEQ_PORT_TYPE_APPLICATION);
    // The port can only be written to, so it cannot be the sender of a subscription; the opposite
    // direction is allowed.
    platform::SeqSubscription fromIt{addr(c->clientId(), writeOnly), addr(HostSeq::DIN_CLIENT, 0)};
    EXPECT_EQ(c->subscribePort(fromIt), -EPERM);
    platform::SeqSubscription toIt{addr(HostSeq::DIN_CLIENT, 0), addr(c->clientId(), writeOnly)};
    EXPECT_EQ(c->subscribePort(toIt), 0);
    // The same pair a second time is refused as busy, and a client number that nobody holds, 99,
    // as invalid.
    EXPECT_EQ(c->subscribePort(toIt), -EBUSY);
    EXPECT_EQ(c->subscribePort({addr(99, 0), addr(c->clientId(), writeOnly)}), -EINVAL);
    EXPECT_TRUE(host.isSubscribed(addr(HostSeq::DIN_CLIENT, 0), addr(c->clientId(), writeOnly)));
    EXPECT_EQ(c->unsubscribePort(addr(HostSeq::DIN_CLIENT, 0), addr(c->clientId(), writeOnly)), 0);
    EXPECT_EQ(c->unsubscribePort(addr(HostSeq::DIN_CLIENT, 0), addr(c->clientId(), writeOnly)),
              -ENOENT);
    // A closed client's subscriptions go with it.
    EXPECT_EQ(c->subscribePort(toIt), 0);
    // The number is kept because the client is gone after the reset and can no longer be asked for
    // it.
    const int id = c->clientId();
    c.reset();
    EXPECT_FALSE(host.isSubscribed(addr(HostSeq::DIN_CLIENT, 0), addr(id, writeOnly)));
}

TEST(HostSeq, AHungUpDescriptorReportsPollhup) {
    HostSeq host;
    Linked l(host, HostSeq::USB_CLIENT);
    host.hangUp(l.client->clientId());
    // poll reports POLLHUP even though only POLLIN was asked for, so the raw bits are needed to
    // see it.
    short revents = 0;
    EXPECT_FALSE(pollsReadable(*l.client, &revents));
    EXPECT_TRUE(revents & POLLHUP);
}

TEST(SeqOpen, UsesTheHostSequencerOnlyWhenTheKernelHasNone) {
    int error = 0;
    auto real = platform::alsaSeqOpen(&error);
    if (real != nullptr) GTEST_SKIP() << "this machine has a kernel sequencer";
    EXPECT_LT(error, 0);
    // Without a kernel sequencer and before a HostSeq exists there is nothing to open.
    // Constructing the HostSeq below is what makes the same call succeed.
    EXPECT_EQ(platform::seqOpen(&error), nullptr);
    EXPECT_LT(error, 0);
    HostSeq host;
    auto client = platform::seqOpen(&error);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_GE(client->clientId(), HostSeq::FIRST_USER_CLIENT);
}

// alsa-lib's messages reach the log once, in its form: a failed open's go to the caller, which
// reports the failure with them; the host sequencer's stand-in leaves nothing to report; any
// other goes to the log as a line of its own.
TEST(SeqOpen, AlsaLibsMessagesAreToldOnceInTheLogsForm) {
    if (platform::alsaSeqOpen() != nullptr) GTEST_SKIP() << "this machine has a kernel sequencer";
    int error = 0;
    std::string account;
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::seqOpen(&error, &account), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(account, "open /dev/snd/seq failed: No such file or directory");

    // Without an account string to fill, the same message goes to stderr with the library's
    // prefix.
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::alsaSeqOpen(&error), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "alsa-lib: open /dev/snd/seq failed: No such file or directory\n");

    {
        HostSeq host;
        // A value set beforehand shows that a successful open leaves the caller's string
        // untouched, neither cleared nor appended to.
        account = "left from before";
        testing::internal::CaptureStderr();
        EXPECT_NE(platform::seqOpen(&error, &account), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(account, "left from before") << "no failure to report";
    }

    snd_seq_t* seq = nullptr;
    testing::internal::CaptureStderr();
    // This call goes straight to alsa-lib, so the prefixed line shows that the message handler
    // also works outside the platform's own open functions.
    EXPECT_LT(snd_seq_open(&seq, "no_such_sequencer", SND_SEQ_OPEN_DUPLEX, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "alsa-lib: Unknown SEQ no_such_sequencer\n");
}

}  // namespace
