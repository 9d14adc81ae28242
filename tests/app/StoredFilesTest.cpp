// The files and folders the system keeps under its data root: how they are written, what a
// start leaves of an ended run's writes, and who may change the folders it creates.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <libconfig.h++>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calibration/TuningFile.h"
#include "contracts/TuningData.h"
#include "elements/PanelState.h"
#include "midi/ChordKeyMapFiles.h"
#include "platform/DataRoot.h"
#include "platform/ReplaceFile.h"
#include "storage/LibraryDocument.h"
#include "storage/PatchManager.h"
#include "storage/PatchUpgrade.h"
#include "storage/UserSettings.h"
#include "tests/app/Instrument.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FullLibrary.h"
#include "tests/support/TempRoot.h"
#include "ui/PylonUiMain.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void put(const std::string& systemPath, const std::string& text) {
    fs::create_directories(fs::path(platform::hostPath(systemPath)).parent_path());
    std::ofstream(platform::hostPath(systemPath), std::ios::binary) << text;
}

// Another user who can write a folder plants a FIFO under every name a writer could foresee:
// no save ever opens it, so none waits on it (a child process, so a hang shows as a failure).
TEST(StoredFiles, APlantedFifoNeverHoldsASave) {
    testsupport::TempRoot root;
    const std::vector<std::string> folders = {"/mnt/sd/library", "/mnt/nv_data", SD_CHORD_DIR};
    const std::vector<std::string> foreseeable = {
        "/mnt/sd/library/.pylon-write.tmp", "/mnt/nv_data/.pylon-write.tmp",
        "/mnt/nv_data/tuning.dat.tmp", std::string(SD_CHORD_DIR) + "/keymap1.jvc.tmp"};
    for (const std::string& folder : folders) fs::create_directories(platform::hostPath(folder));
    for (const std::string& fifo : foreseeable)
        ASSERT_EQ(mkfifo(platform::hostPath(fifo).c_str(), 0666), 0) << fifo;
    EXPECT_EXIT(
        {
            alarm(20);
            libconfig::Config doc;
            doc.getRoot().add("Version", libconfig::Setting::TypeInt) = 1;
            auto tuning = std::make_unique<TuningData>();
            buildDefaultTuningTable(*tuning);
            const bool saved = storage::writeDocument(doc, "/mnt/sd/library/bank.bank") &&
                               storage::writeDocument(doc, "/mnt/nv_data/cal.dat") &&
                               calibration::writeTuningFile(*tuning) &&
                               saveChordKeyMap(SD_CHORD_DIR, 0, ChordKeyMap{});
            _exit(saved ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    for (const std::string& fifo : foreseeable) {
        struct stat st {};
        ASSERT_EQ(lstat(platform::hostPath(fifo).c_str(), &st), 0) << fifo;
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << fifo << " is left alone";
    }
}

// A write killed between its temporary file and the rename leaves the temporary file: the next
// start removes those, and nothing else.
TEST(StoredFiles, TheProgramRemovesTheLeftoversOfKilledWritesAtStart) {
    testsupport::TempRoot root(testsupport::TempRoot::memoryParent());
    const std::string prefix(platform::TEMPORARY_PREFIX);
    const std::vector<std::string> leftovers = {
        "/mnt/nv_data/" + prefix + "0123456789abcdef",
        "/mnt/sd/library/" + prefix + "fedcba9876543210",
        std::string(SD_CHORD_DIR) + "/" + prefix + "00000000000000aa",
        std::string(USB_CHORD_DIR) + "/" + prefix + "00000000000000bb",
        "/mnt/sd/firmware/" + prefix + "00000000000000cc",
        "/run/pylon/" + prefix + "00000000000000dd",
        "/usr/share/orvo/" + prefix + "00000000000000ee"};
    const std::vector<std::string> kept = {"/mnt/nv_data/.hidden", "/mnt/sd/library/notes.txt",
                                           "/mnt/sd/" + prefix + "outside-the-library"};
    for (const std::string& file : leftovers) put(file, "half a file");
    for (const std::string& file : kept) put(file, "keep");

    testsupport::ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + root.path()});
    ASSERT_TRUE(child.waitForOutput("reached pause()\n", 60s)) << child.err();
    child.sendSignal(SIGTERM);
    ASSERT_EQ(child.wait(), 0) << child.err();
    for (const std::string& file : leftovers)
        EXPECT_FALSE(fs::exists(platform::hostPath(file))) << file;
    for (const std::string& file : kept) EXPECT_TRUE(fs::exists(platform::hostPath(file))) << file;
}

// Every folder a start on a fresh root creates (some 550: the libraries' banks, the data
// partition, the ports) is writable by its owner only, even under a umask that takes nothing,
// and the start logs no refusal.
TEST(StoredFiles, AFreshRootHoldsNoFolderOthersCanWrite) {
    testsupport::TempRoot root(testsupport::TempRoot::memoryParent());
    const mode_t previous = ::umask(0);
    testsupport::ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + root.path()});
    ::umask(previous);
    ASSERT_TRUE(child.waitForOutput("reached pause()\n", 60s)) << child.err();
    child.sendSignal(SIGTERM);
    ASSERT_EQ(child.wait(), 0) << child.err();
    // The initial patch it installs reads whole; no other optional file (calibration, tuning,
    // settings) is there to refuse.
    EXPECT_EQ(child.err().find("refused "), std::string::npos) << child.err();

    int folders = 0;
    std::vector<std::string> open;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root.path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_directory() || it->is_symlink()) continue;
        ++folders;
        struct stat st {};
        if (lstat(it->path().c_str(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            open.push_back(it->path().string());
    }
    EXPECT_GT(folders, 500);
    EXPECT_EQ(open, std::vector<std::string>{});
}

// The start writes no settings file: not when the engine echoes the settings the load gave the
// elements, nor when the save timer that the start's sequence load sets off has run. Without a
// file, with one of an unreadable version or with one of the player's own values alike, the
// first change writes the loaded record with it, the global tune exactly as it was (a default
// 0, not the knob curve's 1.19e-7).
TEST(StoredFiles, TheSettingsAreWrittenOnlyOnceOneChanges) {
    storage::UserSettings defaults;
    defaults.setDefaults();
    storage::UserSettings unreadable = defaults;
    unreadable.setVersion(10);
    unreadable.bytes[7] = 5;
    storage::UserSettings own = defaults;
    own.bytes[4] = 2;         // keyboard MIDI out channel
    own.bytes[9] = 0;         // local keyboard off
    own.bytes[13] = 1;        // clock source
    own.bytes[32] = 64;       // default velocity
    own.setFloat(20, 2.7f);   // parameter change time
    own.setFloat(28, 0.33f);  // default gate
    own.setFloat(48, 0.37f);  // global tune
    struct Case {
        const char* name;
        std::optional<storage::UserSettings> file;
        storage::UserSettings loaded;
    };
    const std::vector<Case> cases = {
        {"no file", std::nullopt, defaults},
        {"version 10", unreadable, defaults},
        {"the player's", own, own},
    };
    const std::string systemFile = storage::USER_SETTINGS_FILE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytesOf = [](const storage::UserSettings& s) {
            return std::string(s.bytes.begin(), s.bytes.end());
        };
        testsupport::InstrumentOptions options;
        options.prepareRoot = [&] {
            if (c.file) put(systemFile, bytesOf(*c.file));
        };
        testsupport::Instrument instrument(options);
        ui::PylonUiMain& ui = instrument.system().ui;
        const std::string file = platform::hostPath(systemFile);
        const auto read = [&] {
            std::ifstream in(file, std::ios::binary);
            return std::string{std::istreambuf_iterator<char>(in), {}};
        };
        const auto inode = [&] {
            struct stat st {};
            return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
        };
        const std::string before = c.file ? bytesOf(*c.file) : std::string();
        const ino_t inodeBefore = inode();
        bool timerRan = false;
        ASSERT_TRUE(instrument.untilOnPump(
            [&] {
                timerRan |= ui.settingsSaveTimer_->paused == 0;
                return timerRan && ui.settingsSaveTimer_->paused == 1;
            },
            30000));
        EXPECT_EQ(read(), before);
        EXPECT_EQ(inode(), inodeBefore) << "rewritten";
        // The data partition is there all the same, for the calibration and tuning files.
        EXPECT_TRUE(fs::is_directory(fs::path(file).parent_path()));

        instrument.runOnPump([&] { instrument.system().panelState.midiInChannel.setIndex(3); });
        ASSERT_TRUE(instrument.untilOnPump([&] { return inode() != inodeBefore; }, 30000));
        storage::UserSettings expected = c.loaded;
        expected.bytes[7] = 3;
        EXPECT_EQ(read(), bytesOf(expected));
        EXPECT_EQ(read().substr(48, 4), bytesOf(c.loaded).substr(48, 4)) << "global tune";
    }
}

// A library patch saved by an older version, without the settings added since, is still the
// player's patch: the start upgrades it, takes it under its own name, and a recall gives its
// stored values (refused, the slot would hold a copy of the initial patch).
TEST(StoredFiles, AnOlderPatchInTheLibraryIsUpgradedWhenTheLibraryLoads) {
    struct OldPatch {
        int version;
        const char* file;
        const char* name;
        float mix;
    };
    const std::vector<OldPatch> old = {
        {13, "/mnt/sd/library/bank01/patch01/Old Keys.jvp", "Old Keys", 0.8f},
        {10, "/mnt/sd/library/bank01/patch02/Older Pad.jvp", "Older Pad", 0.6f},
    };
    testsupport::InstrumentOptions options;
    options.prepareRoot = [&] {
        testsupport::writeInitialPatch();
        for (const OldPatch& p : old) {
            libconfig::Config doc;
            testsupport::freshPatchDocument(doc,
                                            [&](PanelState& s) { s.delayMix.setValue(p.mix); });
            libconfig::Setting& root = doc.getRoot();
            root["Version"] = p.version;
            for (const char* key : storage::keysMissingFrom(p.version)) {
                if (root.exists(key)) root.remove(key);
            }
            testsupport::fulllibrary::put(p.file, doc);
        }
    };
    testsupport::Instrument instrument(options);
    storage::PatchManager& patches = instrument.system().patches;
    ASSERT_TRUE(instrument.runUntil([&] { return patches.loadedCount_.load() == 256; }, 100000));
    for (std::size_t i = 0; i < old.size(); ++i) {
        SCOPED_TRACE(old[i].name);
        const int patch = static_cast<int>(i);
        EXPECT_EQ(instrument.onPump([&] { return patches.patchNames_[patch]; }), old[i].name);
        // The engine thread carries out the recall.
        instrument.runOnPump([&] { instrument.system().ui.recallPatch(0, patch); });
        GlobalPanelKnob& mix = instrument.system().panelState.delayMix;
        EXPECT_TRUE(instrument.runUntil(
            [&] { return std::abs(mix.getValue() - old[i].mix) < 1e-6f; }, 100000))
            << mix.getValue();
    }
}

}  // namespace
