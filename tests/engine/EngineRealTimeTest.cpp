// The engine's two real-time loops over 10,000 periods of full play allocate nothing and make
// no blocking host call beyond the driver read, the datagram ports and the hand-off lock.
#include <atomic>
#include <string>
#include <thread>

#include "tests/engine/EngineFixture.h"
#include "tests/support/RealTimeScope.h"
#include "tests/support/Sanitizers.h"

namespace {

// The sanitizer builds run the same play for fewer periods, to stay a test of seconds.
constexpr int PERIODS = testsupport::scaledCount(10000, 2000);

struct LoopReport {
    bool clean = false;
    std::string text;
};

TEST_F(EngineTest, TenThousandPeriodsAllocateNothingAndNeverBlock) {
    playableTimbres();
    LoopReport period, modulation;
    // The same loop bodies the engine's threads run, each watched on its own thread.
    std::thread modThread([&] {
        testsupport::RealTimeScope scope;
        while (engine_->runOneModulationBlock()) {
        }
        modulation = {scope.clean(), scope.describe()};
    });
    std::thread engineThread([&] {
        testsupport::RealTimeScope scope;
        while (engine_->waitAndRunPeriod()) {
        }
        period = {scope.clean(), scope.describe()};
    });

    ASSERT_TRUE(board_->releasePeriods(2));
    // Eight keys on timbre A, eight notes from the router on timbre B.
    for (int k = 0; k < 8; ++k) board_->setKey(20 + k, true, 90);
    for (int k = 0; k < 8; ++k) {
        NoteMessage n;
        n.note = static_cast<std::uint8_t>(60 + k);
        n.velocity = 100;
        n.timbre = 1;
        n.source = 1;
        send(notePipe_, n);
    }
    for (int i = 0; i < PERIODS; ++i) {
        if (i % 500 == 0) {
            board_->setAnalog(26, static_cast<std::uint16_t>((i / 500) % 2 == 0 ? 16000 : 300));
            send(routerPipe_, RouterEngineCommand{0});
            send(uiPipe_, UiEngineCommand{static_cast<std::uint8_t>((i / 500) % 2)});
        }
        if (i == PERIODS / 2) engine_->setVoiceSplit(4, 4);
        this->period();
        take<NoteReply>(replyPipe_);
        take<EngineRouterMessage>(routerPipe_);
    }
    EXPECT_NE(soundingVoices(), 0u);
    engine_->stopThreads();
    engineThread.join();
    modThread.join();
    EXPECT_TRUE(period.clean) << period.text;
    EXPECT_TRUE(modulation.clean) << modulation.text;
    EXPECT_GE(engine_->modulation_.blocksComputed_.load(),
              static_cast<std::uint64_t>(PERIODS - 10));
}

}  // namespace
