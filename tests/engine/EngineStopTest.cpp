// Stopping the engine's threads from two threads at once, as a firmware update that stops them
// while the program shuts down does: each caller returns only once both real-time threads are
// joined, every thread is joined once, and a later stop finds nothing left to do.
#include <latch>
#include <thread>

#include "tests/engine/EngineFixture.h"

namespace {

TEST_F(EngineTest, TwoThreadsStoppingAtOnceEachReturnWithEveryThreadJoined) {
    start();
    ASSERT_TRUE(engine_->threadsRunning());
    std::latch go(2);
    std::atomic<int> stillRunning{0};
    auto stopper = [&] {
        go.arrive_and_wait();
        engine_->stopThreads();
        if (engine_->threadsRunning()) stillRunning.fetch_add(1);
    };
    std::thread worker(stopper);
    std::thread shutdown(stopper);
    worker.join();
    shutdown.join();
    EXPECT_EQ(stillRunning.load(), 0) << "a caller returned before the joins";
    EXPECT_FALSE(engine_->threadsRunning());
    // Nobody reads the driver any more.
    EXPECT_FALSE(board_->releasePeriods(1, std::chrono::milliseconds(50)));
    engine_->stopThreads();
}

}  // namespace
