/*
 * Checks the message queues as the router and the UI use them: two named queues, one for each
 * direction, holding up to 16 messages of three bytes. exerciseQueues opens both ends of both and
 * returns a count of failed checks, which serves equally as a plain result and as the exit status
 * of a child process. The fixture resets the queues before and after each test, so that no name or
 * message passes from one to the next.
 */
#include "platform/MessageQueue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr const char* TO_UI = "/midi_router_ui_mqueue";
constexpr const char* TO_ROUTER = "/ui_midi_router_mqueue";
const platform::MqAttr QUEUE{16, 3};

// The router's and the UI's opens as the system makes them (permission bits 0), then 16
// messages through each queue, a full queue, and an empty one. Returns 0 when all held.
int exerciseQueues() {
    // Failures are counted instead of asserted, because a gtest failure recorded in a forked child
    // would never reach the parent.
    int failures = 0;
    auto check = [&](bool ok) { failures += ok ? 0 : 1; };
    const int routerOut = platform::mqOpen(TO_UI, O_WRONLY | O_CREAT | O_NONBLOCK, 0, &QUEUE);
    const int routerIn = platform::mqOpen(TO_ROUTER, O_RDONLY | O_CREAT | O_NONBLOCK, 0, &QUEUE);
    // The queue already exists here, so O_CREAT without O_EXCL joins it; either side may therefore
    // start first.
    const int uiIn = platform::mqOpen(TO_UI, O_RDONLY | O_CREAT | O_NONBLOCK, 0, &QUEUE);
    const int uiOut = platform::mqOpen(TO_ROUTER, O_WRONLY | O_CREAT | O_NONBLOCK, 0, &QUEUE);
    check(routerOut >= 0 && routerIn >= 0 && uiIn >= 0 && uiOut >= 0);
    for (const auto& [out, in] : {std::pair{routerOut, uiIn}, std::pair{uiOut, routerIn}}) {
        for (char i = 0; i < 16; ++i) {
            const char msg[3] = {i, 0, 1};
            check(platform::mqSend(out, msg, 3, 0) == 0);
        }
        // This is the seventeenth message. O_NONBLOCK turns the wait for a free place into EAGAIN.
        const char extra[3] = {99, 0, 1};
        check(platform::mqSend(out, extra, 3, 0) == -1 && errno == EAGAIN);
        for (char i = 0; i < 16; ++i) {
            char msg[3] = {};
            check(platform::mqReceive(in, msg, 3, nullptr) == 3 && msg[0] == i);
        }
        // After messages 0 to 15 the queue must be empty, which also proves that the refused 99
        // was not stored.
        char msg[3];
        check(platform::mqReceive(in, msg, 3, nullptr) == -1 && errno == EAGAIN);
    }
    return failures;
}

// Runs fn in a child process as the user "nobody"; its exit status (or 100 + signal).
template <class F>
int runAsNobody(F fn) {
    const passwd* nobody = getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    const pid_t pid = fork();
    if (pid == 0) {
        // The group is changed first, since a process that has given up root may no longer change
        // it. When the tests do not run as root, the child keeps the current user. Statuses 90 and
        // 91 tell a failed switch apart from a failing fn.
        if (getuid() == 0 && (setgid(gid) != 0 || setuid(uid) != 0)) _exit(90);
        if (getuid() == 0) _exit(91);
        // The fork copied the parent's queue state, so the child starts again under its own user.
        platform::mqReset();
        // _exit skips the exit handlers and the buffered output inherited from the parent, which
        // would otherwise run or print twice.
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class MessageQueueTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::mqReset(); }
    void TearDown() override { platform::mqReset(); }
};

TEST_F(MessageQueueTest, SixteenThreeByteMessagesEachWay) {
    EXPECT_EQ(exerciseQueues(), 0);
}

TEST_F(MessageQueueTest, WorksForAUserWhoIsNotRoot) {
    EXPECT_EQ(runAsNobody(exerciseQueues), 0);
}

TEST_F(MessageQueueTest, AFreshRunFindsNoMessagesOfAnEarlierOne) {
    // An earlier run leaves three unread messages and ends.
    ASSERT_EQ(runAsNobody([] {
                  const int q = platform::mqOpen(TO_UI, O_WRONLY | O_CREAT | O_NONBLOCK, 0, &QUEUE);
                  const char msg[3] = {1, 2, 3};
                  for (int i = 0; i < 3; ++i)
                      if (platform::mqSend(q, msg, 3, 0) != 0) return 1;
                  return 0;
              }),
              0);
    const int q = platform::mqOpen(TO_UI, O_RDONLY | O_CREAT | O_NONBLOCK, 0, &QUEUE);
    char msg[3];
    // A message left by the child would make this return 3.
    EXPECT_EQ(platform::mqReceive(q, msg, 3, nullptr), -1);
    EXPECT_EQ(errno, EAGAIN);
}

TEST_F(MessageQueueTest, SizesAccessAndPriorities) {
    const int w = platform::mqOpen(TO_UI, O_WRONLY | O_CREAT | O_NONBLOCK, 0, &QUEUE);
    const int r = platform::mqOpen(TO_UI, O_RDONLY | O_NONBLOCK);
    const char four[4] = {1, 2, 3, 4};
    EXPECT_EQ(platform::mqSend(w, four, 4, 0), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(platform::mqSend(r, four, 3, 0), -1);
    EXPECT_EQ(errno, EBADF);
    // The buffer must hold the largest message the queue allows. The queue is empty at this point,
    // so the size is checked before the lack of messages.
    char small[2];
    EXPECT_EQ(platform::mqReceive(r, small, 2, nullptr), -1);
    EXPECT_EQ(errno, EMSGSIZE);

    const char low[3] = {'l', 0, 0}, high[3] = {'h', 0, 0}, low2[3] = {'m', 0, 0};
    // Sent as l, h, m with priorities 0, 5, 0 and received as h, l, m: the higher priority comes
    // first, and equal ones keep their sending order.
    platform::mqSend(w, low, 3, 0);
    platform::mqSend(w, high, 3, 5);
    platform::mqSend(w, low2, 3, 0);
    EXPECT_EQ(platform::mqCurrentMessages(r), 3);
    char got[3];
    unsigned prio = 0;
    platform::mqReceive(r, got, 3, &prio);
    EXPECT_EQ(got[0], 'h');
    EXPECT_EQ(prio, 5u);
    platform::mqReceive(r, got, 3, nullptr);
    EXPECT_EQ(got[0], 'l');
    platform::mqReceive(r, got, 3, nullptr);
    EXPECT_EQ(got[0], 'm');

    EXPECT_EQ(platform::mqOpen("/absent", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(platform::mqOpen(TO_UI, O_RDONLY | O_CREAT | O_EXCL, 0, &QUEUE), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(platform::mqOpen("no-slash", O_RDONLY | O_CREAT, 0, &QUEUE), -1);
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
