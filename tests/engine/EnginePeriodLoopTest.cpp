// The period loop on the stepped board: resynchronisation with the driver and the halves.
#include "tests/engine/EngineFixture.h"

namespace {

TEST_F(EngineTest, FirstPeriodResynchronisesAndTakesTheLogicBuild) {
    board_->setLogicBuild(0x20261217);
    start();
    EXPECT_EQ(startResyncs_, 1);
    EXPECT_EQ(engine_->windows_.fpgaBuild_.load(), 0x20261217u);
    // Reference assignment: outputs in their lower halves, input in its upper half; the first
    // rendered period then exchanges them.
    period();
    EXPECT_EQ(resyncRequests(), 0);
    EXPECT_EQ(engine_->windows_.mapper0Current_, engine_->windows_.mapper0Base_ + 0x4000);
    EXPECT_EQ(engine_->windows_.mapper2Current_, engine_->windows_.mapper2Base_);
}

TEST_F(EngineTest, CounterGapsAndRestartsResynchronise) {
    start();
    period();
    // Up to 0x1080 gaps pass unnoticed.
    board_->setNextCounter(0x1050);
    period();
    EXPECT_EQ(resyncRequests(), 0);
    // Past it, a gap costs one period; so does a driver restarting at 0x1000.
    board_->setNextCounter(0x2000);
    period();
    period();
    EXPECT_EQ(resyncRequests(), 1);
    board_->setNextCounter(0x2005);
    period();
    period();
    EXPECT_EQ(resyncRequests(), 1);
    board_->setNextCounter(0x1000);
    period();
    period();
    EXPECT_EQ(resyncRequests(), 1);
    // After each, the continuity test starts from the second read's counter.
    period();
    period();
    EXPECT_EQ(resyncRequests(), 0);
}

TEST_F(EngineTest, BufferStateAndLogicWordChooseTheHalves) {
    struct Case {
        std::int32_t state;
        std::uint32_t word;
        bool exchanged;
    };
    const Case cases[] = {{1, 1, false}, {0, 0x21, false}, {1, 0x21, true}, {0, 1, true}};
    start();
    for (const Case& c : cases) {
        board_->scriptResync(c.state, c.word);
        board_->setNextCounter(0x1000);
        period();
        period();
        ASSERT_EQ(resyncRequests(), 1);
        const DriverWindows& w = engine_->windows_;
        EXPECT_EQ(w.mapper0Current_ == w.mapper0Base_ + 0x4000, c.exchanged) << c.state;
        EXPECT_EQ(w.mapper3Current_ == w.mapper3Base_ + 0x400, c.exchanged) << c.state;
        EXPECT_EQ(w.mapper2Current_ == w.mapper2Base_, c.exchanged) << c.state;
        // Either way the board reads what the engine wrote.
        period();
        EXPECT_EQ(board_->ledLevel(153), 127) << c.state;
        for (int led = 0; led < 256; ++led)
            ASSERT_EQ(board_->ledLevel(led), panel_->ledLevels_[static_cast<std::size_t>(led)]);
    }
}

}  // namespace

namespace {

TEST(EngineHardware, AMissingDriverOrWindowEndsTheProcessWithItsName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int window;  // -1: the driver itself
        const char* name;
    };
    for (const Case& c : {Case{-1, "pylon-rtdm-platform-driver"}, Case{0, ",mapper0"},
                          Case{2, ",mapper2"}, Case{3, ",mapper3"}}) {
        EXPECT_EXIT(
            {
                platform::SimBoard board;
                SharedRates rates;
                ChordManager chords;
                auto tuning = std::make_unique<TuningData>();
                TuningOffsets offsets{};
                auto panel = std::make_unique<PanelState>();
                PanelProcessor processor(panel.get(), &rates);
                auto engine = std::make_unique<PylonSoundengine>(
                    EngineNeighbours{*panel, processor, rates, chords, *tuning, offsets});
                if (c.window < 0) {
                    board.setDriverPresent(false);
                } else {
                    board.setWindowPresent(c.window, false);
                }
                engine->openHardware();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), c.name);
    }
}

}  // namespace
