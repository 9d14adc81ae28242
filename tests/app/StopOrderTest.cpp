// What the instrument stops before it takes anything down: the on-demand workers at the
// shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "app/BringUp.h"
#include "tests/app/Instrument.h"

namespace {

using Start = std::function<bool(app::System&, std::function<void()>)>;

struct WorkerRow {
    const char* name;
    Start start;
};

// A worker still going at the shutdown ends, and reports its end, while the system it reports
// into (the screens, the engine) is still there.
TEST(StopOrder, WorkersRunningAtTheShutdownEndBeforeTheSystemGoes) {
    const WorkerRow rows[] = {
        {"quick tune", [](app::System& s, auto done) { return s.tuner.startQuickTune(done); }},
        {"CV pass", [](app::System& s, auto done) { return s.calibrator.startCvCalPass1(done); }},
    };
    for (const WorkerRow& row : rows) {
        testsupport::Instrument instrument;
        ASSERT_TRUE(instrument.step(5)) << row.name;
        std::atomic<int> ends{0};
        std::atomic<bool> systemThere{false};
        ASSERT_TRUE(row.start(instrument.system(), [&] {
            systemThere = app::runningSystem() != nullptr;
            ++ends;
        })) << row.name;
        app::shutDown();
        EXPECT_GE(ends.load(), 1) << row.name;
        EXPECT_TRUE(systemThere.load()) << row.name;
    }
}

}  // namespace
