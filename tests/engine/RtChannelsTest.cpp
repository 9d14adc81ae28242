/*
 * Drives the message ports between real-time sockets and their pipe ends within one process: each
 * test binds a port as a socket, opens the matching pipe, then sends bytes one way or the other
 * and checks the size and content that arrive. The socket is created before its pipe is opened,
 * because opening the pipe of an unbound port yields a descriptor of -1. Failed binds end the
 * whole process, so those cases run in a child process or a death test.
 */
#include "engine/RtChannels.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "contracts/EngineMessages.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace {

class RtChannelsTest : public ::testing::Test {
  protected:
    // Ports outlive a single test: CLI_PORT is bound by more than one test here, and a second bind
    // of a port still held would exit the test program.
    void SetUp() override { platform::rtResetPorts(); }
    void TearDown() override { platform::rtResetPorts(); }
    testsupport::TempRoot root_;
};

TEST_F(RtChannelsTest, NoteMessageInReplyOutThroughTheEnginePorts) {
    const int noteSocket = createXddpSocket(NOTE_PORT, RT_POOL_BYTES);
    const int replySocket = createXddpSocket(NOTE_REPLY_PORT, RT_POOL_BYTES);
    const pollfd notePipe = openRtPipe(NOTE_PORT);
    const pollfd replyPipe = openRtPipe(NOTE_REPLY_PORT);
    ASSERT_GE(notePipe.fd, 0);
    EXPECT_EQ(notePipe.events, POLLIN | POLLRDBAND);
    EXPECT_EQ(notePipe.revents, 0);

    const NoteMessage note{60, 100, 17, 1, 0x0C, 1, 0xAB, 0xCD, 1};
    ASSERT_EQ(platform::rtPipeWrite(notePipe.fd, &note, sizeof note), 9);
    NoteMessage got;
    ASSERT_TRUE(receiveRtMessage(noteSocket, got));
    EXPECT_EQ(std::memcmp(&got, &note, sizeof note), 0);
    EXPECT_FALSE(receiveRtMessage(noteSocket, got));  // nothing more: never blocks

    // The reply is built from the received copy, so 0xAB and 0xCD in the expected bytes have made
    // the full trip; 0x0C is the value passed to noteReplyFor.
    ASSERT_TRUE(sendRtMessage(replySocket, *noteReplyFor(got, 0x0C)));
    std::uint8_t bytes[5];
    ASSERT_EQ(platform::rtPipeRead(replyPipe.fd, bytes, sizeof bytes), 5);
    const std::uint8_t expected[5] = {0x0C, 1, 0xAB, 0xCD, 2};
    EXPECT_EQ(std::memcmp(bytes, expected, 5), 0);
}

TEST_F(RtChannelsTest, MessagesLargerThanThePortsSizeAreRefused) {
    const int router = createXddpSocket(ROUTER_PORT, RT_POOL_BYTES);
    const pollfd pipe = openRtPipe(ROUTER_PORT);
    const std::uint8_t two[2] = {1, 2};
    EXPECT_EQ(platform::rtPipeWrite(pipe.fd, two, 2), -1);  // router commands are one byte
    EXPECT_EQ(errno, EMSGSIZE);
    const std::uint8_t nine[9] = {};
    EXPECT_EQ(platform::rtSend(router, nine, 9, 0), -1);  // engine messages are eight
    EXPECT_EQ(errno, EMSGSIZE);
    // A message of the right size still goes through after the two refusals.
    EXPECT_TRUE(sendRtMessage(router, EngineRouterMessage::ofInt(EngineRouterCode::HoldB, 1)));
}

TEST_F(RtChannelsTest, PipeOfAnUnboundPortIsPassedOverByPoll) {
    const pollfd record = openRtPipe(UI_PORT);
    EXPECT_EQ(record.fd, -1);
    EXPECT_EQ(record.events, POLLIN | POLLRDBAND);
    pollfd copy = record;
    // poll skips entries with a negative descriptor, and the zero timeout makes it return at once.
    // It writes revents, hence the copy of the const record.
    EXPECT_EQ(poll(&copy, 1, 0), 0);
}

TEST_F(RtChannelsTest, CliPortTakesTwelveByteCommands) {
    const int cli = createXddpSocket(CLI_PORT, CLI_POOL_BYTES);
    const pollfd pipe = openRtPipe(CLI_PORT);
    const CliCommand cmd{46, 3, -1};
    ASSERT_EQ(platform::rtPipeWrite(pipe.fd, &cmd, sizeof cmd), 12);
    CliCommand got;
    ASSERT_EQ(platform::rtRecv(cli, &got, sizeof got, 0), 12);
    EXPECT_EQ(got.code, 46);
    EXPECT_EQ(got.argument2, -1);
}

// Run only as the second instance started by the test below: binds the diagnostic port under
// the data root named by the environment.
TEST(RtChannelsSecondInstance, BindsTheCliPort) {
    if (!std::getenv("PYLON_SECOND_INSTANCE")) GTEST_SKIP() << "started by another test";
    createXddpSocket(CLI_PORT, CLI_POOL_BYTES);
}

// A second process with the same root cannot take the diagnostic port over: it ends with the
// "bind" line and the first keeps receiving.
TEST_F(RtChannelsTest, SecondInstanceWithTheSameRootEndsOnBind) {
    const int cli = createXddpSocket(CLI_PORT, CLI_POOL_BYTES);
    testsupport::ChildProcess second("/proc/self/exe",
                                     {"--gtest_filter=RtChannelsSecondInstance.BindsTheCliPort"},
                                     {"PYLON_ROOT=" + root_.path(), "PYLON_SECOND_INSTANCE=1"});
    // A failed gtest run also exits with 1, so the bind text on stderr is what proves the cause.
    // Had the bind succeeded, the child would exit with 0.
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.err().find("bind: Address already in use"), std::string::npos) << second.err();
    const pollfd pipe = openRtPipe(CLI_PORT);
    ASSERT_GE(pipe.fd, 0);
    const CliCommand cmd{46, 1, 2};
    ASSERT_EQ(platform::rtPipeWrite(pipe.fd, &cmd, sizeof cmd), 12);
    CliCommand got{};
    EXPECT_EQ(platform::rtRecv(cli, &got, sizeof got, 0), 12);
    EXPECT_EQ(got.code, 46);
}

using RtChannelsDeathTest = RtChannelsTest;

TEST_F(RtChannelsDeathTest, BindingAPortTwiceEndsTheProcess) {
    // This style re-executes the binary for each EXPECT_EXIT, so the ports are bound only in the
    // children and UI_PORT stays free in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            createXddpSocket(UI_PORT, RT_POOL_BYTES);
            createXddpSocket(UI_PORT, RT_POOL_BYTES);
        },
        ::testing::ExitedWithCode(1), "^bind: Address already in use");
    EXPECT_EXIT(createXddpSocket(7, RT_POOL_BYTES), ::testing::ExitedWithCode(1), "^bind: ");
    EXPECT_EXIT(createXddpSocket(UI_PORT, 0), ::testing::ExitedWithCode(1), "^setsockopt: ");
}

}  // namespace
