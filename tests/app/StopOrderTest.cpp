// What the instrument stops before it takes anything down: the on-demand workers at the
// shutdown, and nothing at all when the start-up fails after its first threads started.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "app/BringUp.h"
#include "platform/Threads.h"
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

// Standard error that names the failing call and holds no sanitizer report after it (a report
// can end the process with status 1 too, so the status alone does not tell).
class NamesTheCallOnly : public ::testing::MatcherInterface<const std::string&> {
  public:
    explicit NamesTheCallOnly(std::string call) : call_(std::move(call)) {}
    bool MatchAndExplain(const std::string& err, ::testing::MatchResultListener*) const override {
        return err.find(call_) != std::string::npos && err.find("Sanitizer") == std::string::npos &&
               err.find("runtime error") == std::string::npos;
    }
    void DescribeTo(std::ostream* os) const override {
        *os << "names " << call_ << " and holds no sanitizer report";
    }

  private:
    std::string call_;
};

// A thread that cannot be started while the boot-status and loader threads run ends the
// process at once with the call's name and status 1: nothing those threads use is destroyed
// under them (the address sanitizer would report it).
TEST(StopOrderDeathTest, AThreadFailingDuringTheStartUpEndsTheProcessWithItsCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::injectThreadFailure("create", EAGAIN, "load-seq-thread");
            testsupport::Instrument instrument;
        },
        ::testing::ExitedWithCode(1),
        ::testing::MakeMatcher(new NamesTheCallOnly("pthread_create(load-seq-thread): ")));
}

}  // namespace
