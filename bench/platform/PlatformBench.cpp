// The host layer's own cost: one stepped period release and datagram round trips.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "platform/Handoff.h"
#include "platform/RtPort.h"
#include "platform/SimBoard.h"
#include "tests/support/StandInLoop.h"

namespace {

// One release: the period boundary, the stand-in engine period (a read, a render with its
// marks, a hand-off post) and the wait for the idle modulation worker.
void BM_SteppedPeriodRelease(benchmark::State& state) {
    platform::SimBoard board(platform::Pacing::Stepped);
    platform::Handoff handoff;
    testsupport::StandInLoop loop(&handoff);
    loop.start();
    board.releasePeriods(2);  // the first resynchronisation
    for (auto _ : state)
        if (!board.releasePeriods(1)) state.SkipWithError("release timed out");
    loop.stop();
}
BENCHMARK(BM_SteppedPeriodRelease)->UseRealTime();

int bindPort(int port) {
    int s = platform::rtSocket();
    platform::rtSetPoolSize(s, 0x20000);
    platform::rtSetMessageSizes(s, 9, 1);
    platform::rtBind(s, port);
    return s;
}

// Command in through the pipe, taken by the socket side, reply out and read: one thread.
void BM_DatagramRoundTrip(benchmark::State& state) {
    platform::rtResetPorts();
    const int sock = bindPort(5);
    const int pipe = platform::rtPipeOpen("/dev/rtp5", O_RDWR);
    const std::uint8_t cmd = 1;
    std::uint8_t msg[9] = {};
    for (auto _ : state) {
        platform::rtPipeWrite(pipe, &cmd, 1);
        std::uint8_t got;
        platform::rtRecv(sock, &got, 1, MSG_DONTWAIT);
        platform::rtSend(sock, msg, sizeof msg, 0);
        platform::rtPipeRead(pipe, msg, sizeof msg);
    }
    platform::rtResetPorts();
}
BENCHMARK(BM_DatagramRoundTrip);

// The same across two threads: the ordinary side polls for the reply, the real-time side
// blocks in its receive and answers.
void BM_DatagramRoundTripAcrossThreads(benchmark::State& state) {
    platform::rtResetPorts();
    const int sock = bindPort(5);
    const int pipe = platform::rtPipeOpen("/dev/rtp5", O_RDWR);
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        std::uint8_t got = 0, reply[9] = {};
        while (platform::rtRecv(sock, &got, 1, 0) == 1 && got != 0xFF)
            platform::rtSend(sock, reply, sizeof reply, 0);
    });
    const std::uint8_t cmd = 1;
    std::uint8_t msg[9];
    for (auto _ : state) {
        platform::rtPipeWrite(pipe, &cmd, 1);
        pollfd pfd{pipe, POLLIN, 0};
        poll(&pfd, 1, 1000);
        platform::rtPipeRead(pipe, msg, sizeof msg);
    }
    const std::uint8_t quit = 0xFF;
    platform::rtPipeWrite(pipe, &quit, 1);
    echo.join();
    platform::rtResetPorts();
}
BENCHMARK(BM_DatagramRoundTripAcrossThreads)->UseRealTime();

}  // namespace
