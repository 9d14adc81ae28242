#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <thread>
#include <vector>

#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "platform/ReplaceFile.h"
#include "storage/UserSettings.h"
#include "storage/UserSettingsManager.h"
#include "tests/storage/StorageFixture.h"

namespace storagetest {
namespace {

using storage::readUserSettings;
using storage::UserSettings;

UserSettings defaults() {
    UserSettings s;
    s.setDefaults();
    return s;
}

std::vector<std::uint8_t> fileOf(const UserSettings& s) {
    return {s.bytes.begin(), s.bytes.end()};
}

TEST(UserSettingsRecord, DefaultsAreTheDocumentedBytes) {
    const std::uint8_t expected[60] = {
        0x09, 0,    0,    0,    0x00, 0x01, 0x00, 0x10, 0x10, 0x01, 0x01, 0x01, 0x01, 0x04, 0x00,
        0x00, 0,    0,    0,    0,    0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x3f, 0x64, 0x00, 0x00, 0x01, 0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0x01, 0x02, 0,    0,    0,    0,    0x00, 0x0f, 0x01, 0x01, 0,    0,    0,    0};
    EXPECT_EQ(std::memcmp(defaults().bytes.data(), expected, 60), 0);
    EXPECT_FLOAT_EQ(defaults().floatAt(20), 2.0f);
    EXPECT_FLOAT_EQ(defaults().floatAt(28), 0.5f);
}

// A record of the given version whose every byte differs from what a migration would set.
UserSettings oldRecord(std::uint32_t version) {
    UserSettings s;
    s.bytes.fill(7);
    s.setVersion(version);
    s.bytes[13] = 4;
    s.setFloat(20, 3.0f);
    s.setFloat(28, 0.25f);
    s.setFloat(48, 1.5f);
    return s;
}

TEST(UserSettingsRecord, EachOlderVersionMigratesByItsRows) {
    struct Row {
        std::uint32_t version;
        bool row2, row4, row6, row7, row8;  // which migration rows apply
    };
    const Row rows[] = {
        {2, true, true, true, true, true},     {3, false, true, true, true, true},
        {4, false, true, true, true, true},    {5, false, false, true, true, true},
        {6, false, false, true, true, true},   {7, false, false, false, true, true},
        {8, false, false, false, false, true}, {9, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.version);
        const auto file = fileOf(oldRecord(r.version));
        const UserSettings s = readUserSettings(file, true);
        EXPECT_EQ(s.version(), 9u);
        EXPECT_EQ(s.bytes[17], r.row2 ? 0 : 7);
        EXPECT_EQ(s.bytes[19], r.row2 ? 0 : 7);
        EXPECT_EQ(s.bytes[26], r.row4 ? 1 : 7);
        EXPECT_FLOAT_EQ(s.floatAt(28), r.row4 ? 0.5f : 0.25f);
        EXPECT_EQ(s.bytes[32], r.row4 ? 100 : 7);
        EXPECT_EQ(s.bytes[38], r.row4 ? 0 : 7);
        EXPECT_EQ(s.bytes[13], r.row6 ? 0 : 4);
        EXPECT_FLOAT_EQ(s.floatAt(48), r.row7 ? 0.0f : 1.5f);
        EXPECT_EQ(s.bytes[53], r.row8 ? 15 : 7);
        EXPECT_EQ(s.bytes[55], r.row8 ? 1 : 7);
        EXPECT_EQ(s.bytes[56], r.row8 ? 0 : 7);
        EXPECT_EQ(s.bytes[5], 7) << "unlisted bytes are kept";
        EXPECT_FLOAT_EQ(s.floatAt(20), 3.0f);
    }
    UserSettings five = oldRecord(5);
    five.bytes[13] = 3;
    EXPECT_EQ(readUserSettings(fileOf(five), true).bytes[13], 3) << "only clock source 4 moves";
}

// A file that is no record this system reads gives the defaults whole, and says why.
TEST(UserSettingsRecord, UnusableFilesGiveTheDefaultsAndSayWhy) {
    const auto cut = [](std::uint32_t version, std::size_t bytes) {
        auto file = fileOf(oldRecord(version));
        file.resize(bytes, 7);
        return file;
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* why;
    } cases[] = {
        {"version 0", fileOf(oldRecord(0)), "of version 0, which this system does not read"},
        {"version 1", fileOf(oldRecord(1)), "of version 1, which this system does not read"},
        {"version 10", fileOf(oldRecord(10)), "of version 10, which this system does not read"},
        {"all ones", fileOf(oldRecord(0xFFFFFFFFu)),
         "of version 4294967295, which this system does not read"},
        {"all zeros", std::vector<std::uint8_t>(60, 0),
         "of version 0, which this system does not read"},
        {"empty", {}, "empty"},
        {"no whole version", cut(9, 3), "truncated (3 bytes)"},
        {"short version 9", cut(9, 30), "truncated (30 bytes, a version 9 record has 60)"},
        {"longer", cut(9, 61), "too large (61 bytes, at most 60)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(readUserSettings(c.file, true, &why).bytes, defaults().bytes);
        EXPECT_EQ(why, c.why);
    }
    std::string why = "stale";
    EXPECT_EQ(readUserSettings({}, false, &why).bytes, defaults().bytes);
    EXPECT_EQ(why, "") << "no file is no refusal";
}

// An older record may be shorter than the current one: it keeps the defaults for the bytes it
// lacks.
TEST(UserSettingsRecord, AShortOlderRecordKeepsTheDefaultsItLacks) {
    auto file = fileOf(oldRecord(8));
    file.resize(53);
    std::string why;
    const UserSettings shortOne = readUserSettings(file, true, &why);
    EXPECT_EQ(why, "");
    EXPECT_EQ(shortOne.bytes[25], 7);
    EXPECT_EQ(shortOne.bytes[53], 15);
    EXPECT_EQ(shortOne.bytes[57], 0);
}

TEST(UserSettingsRecord, SelectionAndFloatsAreMadeSafe) {
    UserSettings s = oldRecord(9);
    s.bytes[39] = 20;
    s.bytes[40] = 9;
    s.bytes[41] = 255;
    s.setFloat(20, std::numeric_limits<float>::quiet_NaN());
    s.setFloat(48, std::numeric_limits<float>::infinity());
    const UserSettings read = readUserSettings(fileOf(s), true);
    EXPECT_EQ(read.bytes[39], 0);
    EXPECT_EQ(read.bytes[40], 9) << "the patch index is kept";
    EXPECT_EQ(read.bytes[41], 0);
    EXPECT_FLOAT_EQ(read.floatAt(20), 2.0f);
    EXPECT_FLOAT_EQ(read.floatAt(48), 0.0f);
}

TEST(UserSettingsRecord, MessagesStoreTheirFields) {
    UserSettings s = defaults();
    EXPECT_TRUE(storage::storeSettingsMessage(s, 0, 0x0305));
    EXPECT_EQ(s.bytes[4], 5);
    std::uint32_t bits;
    const float tune = -1.25f;
    std::memcpy(&bits, &tune, 4);
    storage::storeSettingsMessage(s, 39, bits);
    EXPECT_FLOAT_EQ(s.floatAt(48), -1.25f);
    storage::storeSettingsMessage(s, 5, 3);
    EXPECT_EQ(s.bytes[53], 3);
    const auto before = s.bytes;
    EXPECT_TRUE(storage::storeSettingsMessage(s, 31, 9));
    EXPECT_TRUE(storage::storeSettingsMessage(s, 41, 9));
    EXPECT_TRUE(storage::storeSettingsMessage(s, 0xFFFFFFFFu, 9));
    EXPECT_EQ(s.bytes, before);
}

class UserSettingsManagerTest : public PatchTest {
  protected:
    void SetUp() override {
        PatchTest::SetUp();
        manager_ = std::make_unique<storage::UserSettingsManager>(*panel_, *patches_,
                                                                  [this](int bank, int seq) {
                                                                      selectedBank_ = bank;
                                                                      selectedSeq_ = seq;
                                                                  });
    }
    std::unique_ptr<storage::UserSettingsManager> manager_;
    int selectedBank_ = -1;
    int selectedSeq_ = -1;
};

TEST_F(UserSettingsManagerTest, LoadPushesTheFileIntoTheElementsAndTheSelection) {
    PanelState& p = *panel_;
    UserSettings s = defaults();
    s.bytes[4] = 9;    // keyboard MIDI out channel 10
    s.bytes[6] = 1;    // multi mode
    s.bytes[7] = 200;  // no such MIDI in channel: left as it is
    s.bytes[32] = 64;  // default velocity
    s.setFloat(20, 4.0f);
    s.bytes[39] = 2;
    s.bytes[40] = 3;
    s.bytes[41] = 4;
    s.bytes[42] = 5;
    putFile(storage::USER_SETTINGS_FILE, std::string(s.bytes.begin(), s.bytes.end()));
    const auto midiIn = p.midiInChannel.index_.load();
    p.glide.setTimbreValue(TIMBRE_BOTH, 0.4f);
    patches_->storeCurrentToSlot(2 * 16 + 3);
    p.glide.setTimbreValue(TIMBRE_BOTH, 0.0f);

    manager_->load();
    EXPECT_EQ(p.keyboardMidiOutChannel.index_, 9);
    EXPECT_EQ(p.midiMultiMode.state_, 1);
    EXPECT_EQ(p.midiInChannel.index_, midiIn);
    EXPECT_EQ(p.seqDefaultVelocity.value_, 64);
    EXPECT_NEAR(p.paramChangeTime.displayValue(), 4.0f, 1e-4f);
    EXPECT_EQ(patches_->currentBank_, 2);
    EXPECT_EQ(patches_->currentPatch_, 3);
    EXPECT_NEAR(p.glide.valueB_, p.glide.toNormal(p.glide.slotValues_[35][1]), 1e-6f);
    EXPECT_EQ(p.glide.touched_, 0) << "recall flags cleared";
    EXPECT_EQ(selectedBank_, 4);
    EXPECT_EQ(selectedSeq_, 5);
}

TEST_F(UserSettingsManagerTest, AMissingFileGivesDefaultsAndWritesNothing) {
    manager_->load();
    EXPECT_EQ(manager_->settings_.bytes, defaults().bytes);
    EXPECT_FALSE(fileExists(storage::USER_SETTINGS_FILE));
    EXPECT_EQ(panel_->midiClockOut.index_, 2);
}

// A FIFO or a link at the path: the load neither waits nor follows; it logs the refusal and
// takes the defaults.
TEST_F(UserSettingsManagerTest, AFileThatIsNotRegularIsRefusedWithoutWaiting) {
    const std::string host = platform::hostPath(storage::USER_SETTINGS_FILE);
    UserSettings s = defaults();
    s.bytes[4] = 9;
    putFile("/mnt/nv_data/elsewhere.dat", std::string(s.bytes.begin(), s.bytes.end()));
    const std::vector<std::function<void()>> plants = {
        [&] { ASSERT_EQ(mkfifo(host.c_str(), 0600), 0); },
        [&] { ASSERT_EQ(symlink("elsewhere.dat", host.c_str()), 0); },
    };
    for (std::size_t i = 0; i < plants.size(); ++i) {
        SCOPED_TRACE(i);
        std::filesystem::remove(host);
        plants[i]();
        manager_->settings_.bytes[4] = 5;
        testing::internal::CaptureStderr();
        std::promise<void> done;
        std::thread load([&] {
            manager_->load();
            done.set_value();
        });
        const bool returned =
            done.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!returned) {
            // Let a reader stuck in the open go, so the test ends.
            ::close(::open(host.c_str(), O_WRONLY | O_NONBLOCK));
        }
        load.join();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(returned) << "the load waited on the FIFO";
        EXPECT_EQ(manager_->settings_.bytes, defaults().bytes);
        EXPECT_NE(log.find("refused /mnt/nv_data/user_settings.dat: not a regular file"),
                  std::string::npos)
            << log;
    }
}

// A file far longer than a record is refused by the size it has, not by the part read, and the
// elements take the defaults; the file stays as it was.
TEST_F(UserSettingsManagerTest, AFileLongerThanARecordIsRefusedWithItsSize) {
    UserSettings s = defaults();
    s.bytes[4] = 9;
    const std::string file = std::string(s.bytes.begin(), s.bytes.end()) + std::string(3u << 20, 0);
    putFile(storage::USER_SETTINGS_FILE, file);
    testing::internal::CaptureStderr();
    manager_->load();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "refused /mnt/nv_data/user_settings.dat: too large (3145788 bytes, at most 60); the "
              "defaults are used\n");
    EXPECT_EQ(manager_->settings_.bytes, defaults().bytes);
    EXPECT_EQ(panel_->keyboardMidiOutChannel.index_, 0);
    EXPECT_EQ(readFile(storage::USER_SETTINGS_FILE), file);
}

// Loaded defaults (no file, or one of an unreadable version) and a loaded file alike are written
// again only once a setting or the selection differs from what was loaded.
TEST_F(UserSettingsManagerTest, OnlyAChangedRecordIsWritten) {
    UserSettings tenth = defaults();
    tenth.setVersion(10);
    const std::string unreadable(tenth.bytes.begin(), tenth.bytes.end());
    for (const bool withFile : {false, true}) {
        if (withFile) putFile(storage::USER_SETTINGS_FILE, unreadable);
        manager_->load();
        const std::string before = withFile ? unreadable : "";
        // The start-up's own requests: the same selection, the loaded values echoed back.
        EXPECT_TRUE(manager_->saveSelection(0, 0, 0, 0));
        EXPECT_TRUE(manager_->storeMessage(39, 0));
        EXPECT_TRUE(manager_->saveIfChanged());
        EXPECT_EQ(fileExists(storage::USER_SETTINGS_FILE) ? readFile(storage::USER_SETTINGS_FILE)
                                                          : std::string(),
                  before)
            << withFile;

        manager_->storeMessage(3, 4);
        EXPECT_TRUE(manager_->saveIfChanged());
        const std::string written = readFile(storage::USER_SETTINGS_FILE);
        ASSERT_EQ(written.size(), 60u);
        EXPECT_EQ(written[7], 4);
        EXPECT_EQ(written[0], 9) << "the defaults, as version 9";
        EXPECT_TRUE(manager_->saveSelection(1, 2, 0, 0));
        EXPECT_EQ(readFile(storage::USER_SETTINGS_FILE)[40], 2);
        std::filesystem::remove(platform::hostPath(storage::USER_SETTINGS_FILE));
        manager_->settings_.setDefaults();
    }
}

TEST_F(UserSettingsManagerTest, ResetKeepsTheSelectionAndWritesTheFile) {
    int refreshed = 0;
    manager_->refreshScreens_ = [&] { ++refreshed; };
    manager_->settings_.bytes[4] = 7;
    manager_->settings_.bytes[39] = 11;
    manager_->settings_.bytes[42] = 12;
    manager_->resetToDefaults();
    EXPECT_EQ(manager_->settings_.bytes[4], 0);
    EXPECT_EQ(manager_->settings_.bytes[39], 11);
    EXPECT_EQ(manager_->settings_.bytes[42], 12);
    EXPECT_EQ(readFile(storage::USER_SETTINGS_FILE).size(), 60u);
    EXPECT_EQ(refreshed, 1);
}

TEST_F(UserSettingsManagerTest, AFailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(manager_->saveSelection(1, 2, 3, 4));
    const std::string before = readFile(storage::USER_SETTINGS_FILE);
    EXPECT_EQ(before[39], 1);
    EXPECT_EQ(before[42], 4);
    platform::commands().scriptStatus(platform::CommandKind::Rename, 1);
    EXPECT_FALSE(manager_->saveSelection(5, 6, 7, 8));
    EXPECT_EQ(readFile(storage::USER_SETTINGS_FILE), before);
    EXPECT_EQ(manager_->settings_.bytes[39], 5) << "the record stays in memory";
    EXPECT_EQ(platform::findTemporaries("/mnt/nv_data"), std::vector<std::string>{});
}

}  // namespace
}  // namespace storagetest
