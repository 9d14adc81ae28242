// The program's first start on a fresh data root: the initial patch it installs and the screen it
// starts on, and what its log says of the MIDI sequencer and of the libraries it loaded.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <libconfig.h++>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Framebuffer.h"
#include "sequencer/SequenceFile.h"
#include "sequencer/SequenceRecords.h"
#include "storage/InitialPatch.h"
#include "storage/LibraryDocument.h"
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

// What is at the initial patch's path is the system's, not the start's to replace: a damaged
// file there is refused as before, and stays.
TEST(FirstStart, AnInitialPatchAlreadyThereIsLeftAsItIs) {
    testsupport::TempRoot root(testsupport::TempRoot::memoryParent());
    Program program(root.path());
    const std::string damaged = "Version = 14;\n";
    program.put(storage::INITIAL_PATCH_FILE, damaged);
    ASSERT_TRUE(program.start());
    const std::string log = program.stop();
    EXPECT_EQ(log.find(INSTALLED), std::string::npos) << log;
    EXPECT_NE(log.find("refused /usr/share/orvo/init.jvp: no setting \""), std::string::npos)
        << log;
    EXPECT_NE(log.find("(0 from files, 256 from the defaults), 256 sequences"), std::string::npos)
        << log;
    EXPECT_EQ(readHostFile(program.host(storage::INITIAL_PATCH_FILE)), damaged);
}

// Without a kernel sequencer the log says so once, in its own form: alsa-lib's account of the
// failed open is the router's line, not a raw line of alsa-lib's before it.
TEST(FirstStart, TheLogSaysOnceInItsOwnFormThatThereIsNoSequencer) {
    if (fs::exists("/dev/snd/seq")) GTEST_SKIP() << "this host has a kernel sequencer";
    testsupport::TempRoot root(testsupport::TempRoot::memoryParent());
    Program program(root.path());
    ASSERT_TRUE(program.start());
    const std::string log = program.stop();
    EXPECT_EQ(log.find("ALSA lib"), std::string::npos) << log;
    std::vector<std::string> told;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("sequencer") != std::string::npos ||
            line.find("/dev/snd") != std::string::npos)
            told.push_back(line);
    }
    EXPECT_EQ(told, std::vector<std::string>{
                        "midi router: no MIDI sequencer (open /dev/snd/seq failed: No such file or "
                        "directory); running without MIDI I/O"});
}

// A current sequence file of the sequencer's writer.
std::string sequenceText() {
    auto sequence = std::make_unique<Sequence>();
    libconfig::Config doc;
    storage::clearDocument(doc);
    seqfile::writeSequence(doc.getRoot(), *sequence);
    return storage::documentText(doc);
}

// Every slot is filled at start; the line says how many of each library came from files and how
// many from the fallback (the initial patch; a sequence's defaults).
TEST(FirstStart, TheLibrariesLineCountsWhatCameFromFiles) {
    const std::string patch(storage::shippedInitialPatch());
    const std::string sequence = sequenceText();
    struct File {
        const char* path;
        const std::string& text;
    };
    const std::string damaged = "Version = ;\n";
    struct Case {
        const char* name;
        std::vector<File> files;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"an empty card",
         {},
         "pylon-engine: libraries loaded: 256 patches (0 from files, 256 from the initial patch), "
         "256 sequences (0 from files, 256 from the defaults)\n"},
        {"a few files",
         {{"/mnt/sd/library/bank01/patch01/A.jvp", patch},
          {"/mnt/sd/library/bank01/patch02/B.jvp", patch},
          {"/mnt/sd/library/bank16/patch16/C.jvp", patch},
          {"/mnt/sd/library/sequences/bank01/seq01/S.jvseq", sequence},
          {"/mnt/sd/library/sequences/bank09/seq04/T.jvseq", sequence}},
         "pylon-engine: libraries loaded: 256 patches (3 from files, 253 from the initial patch), "
         "256 sequences (2 from files, 254 from the defaults)\n"},
        {"a damaged file of each",
         {{"/mnt/sd/library/bank01/patch01/A.jvp", patch},
          {"/mnt/sd/library/bank01/patch02/Damaged.jvp", damaged},
          {"/mnt/sd/library/sequences/bank01/seq01/S.jvseq", sequence},
          {"/mnt/sd/library/sequences/bank01/seq02/Damaged.jvseq", damaged}},
         "pylon-engine: libraries loaded: 256 patches (1 from files, 255 from the initial patch), "
         "256 sequences (1 from files, 255 from the defaults)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempRoot root(testsupport::TempRoot::memoryParent());
        Program program(root.path());
        for (const File& file : c.files) program.put(file.path, file.text);
        ASSERT_TRUE(program.start());
        const std::string log = program.stop();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
}

}  // namespace
