// The program's first start on a fresh data root: the initial patch it installs and the screen it
// starts on.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Framebuffer.h"
#include "storage/InitialPatch.h"
#include "storage/PatchLoader.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;

constexpr const char* STARTED = "pylon-engine: every thread started\n";
constexpr const char* INSTALLED =
    "pylon-engine: initial patch installed at /usr/share/orvo/init.jvp\n";

std::string readHostFile(const std::string& hostFile) {
    std::ifstream in(hostFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program on one data root.
class Program {
  public:
    explicit Program(const std::string& root) : root_(root) {}

    std::string host(const std::string& systemPath) const { return root_ + systemPath; }
    void put(const std::string& systemPath, const std::string& text) const {
        fs::create_directories(fs::path(host(systemPath)).parent_path());
        std::ofstream(host(systemPath), std::ios::binary) << text;
    }

    // Starts it and waits for every thread.
    ::testing::AssertionResult start() {
        child_ = std::make_unique<ChildProcess>(PYLON_ENGINE_PATH, std::vector<std::string>{},
                                                std::vector<std::string>{"PYLON_ROOT=" + root_});
        if (child_->waitForError(STARTED, 90s)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no start:\n" << child_->err();
    }

    // The screen as the program shows it: screenshots on request until two in a row agree (the
    // first may come before the pump has drawn its first screen whole).
    ::testing::AssertionResult screen(platform::Framebuffer& shown) {
        const std::string request = host("/run/pylon/ui-screenshot");
        const std::string png = host("/run/pylon/ui-screen.png");
        platform::Framebuffer previous;
        for (int shot = 0; shot < 20; ++shot) {
            std::error_code ec;
            fs::remove(png, ec);
            fs::create_directories(fs::path(request).parent_path());
            std::ofstream{request};
            const auto limit = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(testsupport::conditionWait(2000));
            while (!fs::exists(png) && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(5ms);
            if (!shown.readPng(png)) return ::testing::AssertionFailure() << "no screenshot";
            if (shot > 0 && std::equal(shown.pixels().begin(), shown.pixels().end(),
                                       previous.pixels().begin())) {
                return ::testing::AssertionSuccess();
            }
            previous = shown;
        }
        return ::testing::AssertionFailure() << "the screen never settled";
    }

    // Ends it with SIGTERM; its standard error.
    std::string stop() {
        child_->sendSignal(SIGTERM);
        EXPECT_EQ(child_->wait(60s), 0) << child_->err();
        return child_->err();
    }

  private:
    std::string root_;
    std::unique_ptr<ChildProcess> child_;
};

// A fresh root gets the shipped initial patch before the loader reads it: the first screen
// shows it, not "INIT PATCH ERR". A start on a root that has it leaves it as it is.
TEST(FirstStart, AFreshRootGetsTheShippedInitialPatchAndStartsOnIt) {
    testsupport::TempRoot root(testsupport::TempRoot::memoryParent());
    Program program(root.path());
    const std::string installed = program.host(storage::INITIAL_PATCH_FILE);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "fresh root" : "second start");
        ASSERT_TRUE(program.start());
        platform::Framebuffer shown;
        ASSERT_TRUE(program.screen(shown));
        EXPECT_TRUE(testsupport::matchesReference(shown, "app/first_start_initial_patch"));
        const std::string log = program.stop();
        EXPECT_EQ(log.find(INSTALLED) != std::string::npos, start == 0) << log;
        EXPECT_EQ(log.find("refused "), std::string::npos) << log;
        EXPECT_EQ(readHostFile(installed), storage::shippedInitialPatch());
    }
}

}  // namespace
