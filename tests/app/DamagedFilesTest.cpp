// The program on a root whose every stored file of one kind or another is damaged: each file
// the start reads and cannot use gets one line naming it and why, the start goes on with that
// file's fallback, and the file is left as it was, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "calibration/CalFile.h"
#include "calibration/TuningFile.h"
#include "contracts/CalibrationData.h"
#include "contracts/TuningData.h"
#include "midi/ChordKeyMapFiles.h"
#include "platform/DataRoot.h"
#include "sequencer/SequenceFile.h"
#include "storage/LibraryDocument.h"
#include "storage/UserSettings.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FullLibrary.h"
#include "tests/support/TempRoot.h"
#include "ui/PylonUiMain.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* STARTED = "pylon-engine: every thread started\n";

std::string readBytes(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const std::string& hostPath, const std::string& bytes) {
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream(hostPath, std::ios::binary) << bytes;
}

std::string textOf(const libconfig::Config& doc) {
    return storage::documentText(doc);
}

// One kind of file the start reads: where it lies and a whole, usable file of it.
struct Kind {
    const char* name;
    std::string path;
    std::string whole;
    // A system-made empty file of this kind is its own: read, not refused.
    bool emptyIsOwn = false;
};

// The whole files, as the system writes them (the calibration file through its own writer, on
// the current root).
std::vector<Kind> kinds() {
    storage::UserSettings settings;
    settings.setDefaults();
    std::string keyMap(CHORD_FILE_BYTES, '\0');
    const std::int32_t version = CHORD_FILE_VERSION;
    std::memcpy(keyMap.data(), &version, sizeof version);
    // A learned chord: a start that cleared the map would write it over.
    ChordKeyMap learned;
    learned.entries_[60].intervals_ = {0, 4, 7};
    learned.entries_[60].count_ = 3;
    std::memcpy(keyMap.data() + sizeof version, &learned, sizeof learned);
    auto tuning = std::make_unique<TuningData>();
    buildDefaultTuningTable(*tuning);
    auto calibration = std::make_unique<CalibrationData>();
    fs::create_directories(platform::hostPath("/mnt/nv_data"));
    EXPECT_TRUE(calibration::writeCalFile(*calibration, {}));
    const std::string calText = readBytes(platform::hostPath(calibration::CAL_FILE_PATH));
    fs::remove(platform::hostPath(calibration::CAL_FILE_PATH));
    libconfig::Config sequence;
    storage::clearDocument(sequence);
    seqfile::writeSequence(sequence.getRoot(), *std::make_unique<Sequence>());
    libconfig::Config bank;
    storage::clearDocument(bank);
    seqfile::writeBankSettings(bank.getRoot(), SeqBankSettings{});
    libconfig::Config patch;
    testsupport::freshPatchDocument(patch);
    return {
        {"user settings", storage::USER_SETTINGS_FILE,
         std::string(settings.bytes.begin(), settings.bytes.end())},
        {"chord key map", std::string(SD_CHORD_DIR) + "/keymap1.jvc", keyMap},
        {"tuning", calibration::TUNING_FILE_PATH, calibration::formatTuningData(*tuning)},
        {"calibration", calibration::CAL_FILE_PATH, calText},
        {"sequence", "/mnt/sd/library/sequences/bank01/seq01/Damaged.jvseq", textOf(sequence)},
        {"sequence bank", "/mnt/sd/library/sequences/bank02/Damaged.bank", textOf(bank), true},
        {"patch", "/mnt/sd/library/bank01/patch01/Damaged.jvp", textOf(patch)},
        {"patch bank", "/mnt/sd/library/bank02/Damaged.bank", textOf(bank), true},
    };
}

// A damaged form of a whole file.
struct Form {
    const char* name;
    std::string (*damage)(const std::string& whole);
};

const Form FORMS[] = {
    {"random bytes",
     [](const std::string& whole) {
         std::mt19937 random(7);
         std::string bytes(whole.size(), '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         return bytes;
     }},
    {"truncated", [](const std::string& whole) { return whole.substr(0, whole.size() / 2); }},
    // Beyond the limit of every kind, the calibration file's 4 MiB the largest.
    {"oversized", [](const std::string& whole) { return whole + std::string(5u << 20, ' '); }},
    {"empty", [](const std::string&) { return std::string(); }},
    {"all zeros", [](const std::string& whole) { return std::string(whole.size(), '\0'); }},
    {"text after a NUL",
     [](const std::string& whole) { return whole + std::string("\0and after it", 13); }},
};

// The lines of the log that name the file.
std::vector<std::string> linesNaming(const std::string& log, const std::string& path) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.find(path) != std::string::npos) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Waits until the UI pump has served two screenshot requests, one after the other: the
// requests the start left it (a file to write among them) are then done.
bool pumpLoopedTwice(const std::string& root) {
    const fs::path request = root + ui::PylonUiMain::SCREENSHOT_REQUEST_FILE;
    fs::create_directories(request.parent_path());
    for (int i = 0; i < 2; ++i) {
        std::ofstream{request};
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (fs::exists(request)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
    }
    return true;
}

// Starts the program on the current root, waits for every thread and the UI pump's first
// loops, stops it; its standard error.
std::string runUntilStarted(const std::string& root) {
    testsupport::ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + root});
    EXPECT_TRUE(child.waitForError(STARTED, 90s)) << child.err();
    EXPECT_TRUE(pumpLoopedTwice(root));
    child.sendSignal(SIGTERM);
    EXPECT_EQ(child.wait(60s), 0) << child.err();
    return child.err();
}

// One start per form, with a file of every kind in that form.
TEST(DamagedFiles, EachDamagedFileIsRefusedWithOneLineAndLeftAsItWas) {
    for (const Form& form : FORMS) {
        SCOPED_TRACE(form.name);
        testsupport::TempRoot root(testsupport::TempRoot::memoryParent());
        const std::vector<Kind> all = kinds();
        std::vector<std::string> planted;
        for (const Kind& kind : all) {
            planted.push_back(form.damage(kind.whole));
            writeBytes(platform::hostPath(kind.path), planted.back());
        }
        const std::string log = runUntilStarted(root.path());
        // Every slot is filled all the same: a refused item takes its fallback.
        EXPECT_NE(log.find("pylon-engine: libraries loaded: 256 patches (0 from files, 256 from "
                           "the initial patch), 256 sequences (0 from files, 256 from the "
                           "defaults)\n"),
                  std::string::npos)
            << log;
        for (std::size_t k = 0; k < all.size(); ++k) {
            const Kind& kind = all[k];
            SCOPED_TRACE(kind.name);
            const std::vector<std::string> lines = linesNaming(log, kind.path);
            if (kind.emptyIsOwn && planted[k].empty()) {
                EXPECT_EQ(lines, std::vector<std::string>{}) << log;
            } else {
                EXPECT_EQ(lines.size(), 1u) << log;
                const std::string prefix = "refused " + kind.path + ": ";
                for (const std::string& line : lines) {
                    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
                    EXPECT_GT(line.size(), prefix.size()) << "says why";
                }
            }
            EXPECT_TRUE(readBytes(platform::hostPath(kind.path)) == planted[k]) << "left as it was";
        }
    }
}

// The whole files themselves are read without a word: the refusals above are the damage's.
TEST(DamagedFiles, WholeFilesOfEveryKindAreReadWithoutALine) {
    testsupport::TempRoot root(testsupport::TempRoot::memoryParent());
    const std::vector<Kind> all = kinds();
    for (const Kind& kind : all) writeBytes(platform::hostPath(kind.path), kind.whole);
    const std::string log = runUntilStarted(root.path());
    EXPECT_EQ(log.find("refused "), std::string::npos) << log;
    EXPECT_NE(log.find("libraries loaded: 256 patches (1 from files, 255 from the initial patch), "
                       "256 sequences (1 from files, 255 from the defaults)\n"),
              std::string::npos)
        << log;
    for (const Kind& kind : all) {
        EXPECT_TRUE(readBytes(platform::hostPath(kind.path)) == kind.whole) << kind.name;
    }
}

}  // namespace
