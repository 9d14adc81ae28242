// The firmware-update worker against a USB stick folder under the temporary root, with the
// host command runner failing at chosen steps.
#include "storage/FirmwareUpdate.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Commands.h"
#include "platform/ReplaceFile.h"
#include "tests/storage/StorageFixture.h"

namespace storagetest {
namespace {

using namespace storage;
using platform::CommandKind;

constexpr const char* OLD_IMAGE = "installed image, version 1";
constexpr const char* NEW_IMAGE = "new image from the stick, version 2";

class FirmwareUpdateTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        putFile(FIRMWARE_IMAGE, OLD_IMAGE);
        putFile(FIRMWARE_USB_IMAGE, NEW_IMAGE);
        state_.pollInterval_ = std::chrono::milliseconds(2);
        state_.stopRealTimeThreads_ = [this] {
            ++stops_;
            for (const auto& c : platform::commands().log()) {
                writesBeforeStop_ += c.kind == CommandKind::Copy ? 1 : 0;
            }
        };
    }

    std::string installed() const {
        return fileExists(FIRMWARE_IMAGE) ? readFile(FIRMWARE_IMAGE) : "<none>";
    }

    // The options of the last remount, which must leave the card read-only.
    static std::string lastRemount() {
        std::string options = "<none>";
        for (const auto& c : platform::commands().log()) {
            if (c.kind == CommandKind::Mount) options = c.args.at(2);
        }
        return options;
    }

    bool waitForStatus(std::int32_t status) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (state_.status() != status) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    FirmwareUpdateState state_;
    int stops_ = 0;
    int writesBeforeStop_ = 0;
};

constexpr const char* READ_ONLY =
    "remount,ro,async,noatime,nodiratime,noexec,nodev,errors=continue";

TEST_F(FirmwareUpdateTest, AGoodImageInstallsLeavingNothingBehindAndTheCardReadOnly) {
    firmwareUpdateWorker(state_);
    EXPECT_EQ(state_.status(), FW_DONE);
    EXPECT_EQ(state_.failReason(), FW_NO_FAILURE);
    EXPECT_EQ(installed(), NEW_IMAGE);
    EXPECT_FALSE(fileExists(FIRMWARE_BACKUP));
    EXPECT_FALSE(fileExists(FIRMWARE_TEMPORARY));
    EXPECT_EQ(stops_, 1);
    EXPECT_EQ(writesBeforeStop_, 0);
    const auto log = platform::commands().log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().kind, CommandKind::Mount);
    EXPECT_EQ(log.front().args.at(2),
              "remount,async,noatime,nodiratime,noexec,nodev,errors=continue");
    EXPECT_EQ(lastRemount(), READ_ONLY);
}

TEST_F(FirmwareUpdateTest, WithoutAStickItWaitsAndThenGoesOnAlone) {
    platform::commands().removeRecursive(FIRMWARE_USB_IMAGE);
    startFirmwareUpdate(state_);
    ASSERT_TRUE(waitForStatus(FW_WAITING));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(state_.status(), FW_WAITING);
    EXPECT_EQ(stops_, 0);
    putFile(FIRMWARE_USB_IMAGE, NEW_IMAGE);
    ASSERT_TRUE(waitForStatus(FW_DONE));
    pthread_join(state_.thread_, nullptr);
    EXPECT_EQ(installed(), NEW_IMAGE);
    EXPECT_FALSE(cancelWaitingFirmwareUpdate(state_));
    EXPECT_EQ(state_.status(), FW_DONE);
}

TEST_F(FirmwareUpdateTest, ACancelledWaitTouchesNothingAndReadsReadyAgain) {
    platform::commands().removeRecursive(FIRMWARE_USB_IMAGE);
    EXPECT_FALSE(cancelWaitingFirmwareUpdate(state_));  // no worker yet
    startFirmwareUpdate(state_);
    ASSERT_TRUE(waitForStatus(FW_WAITING));
    ASSERT_TRUE(cancelWaitingFirmwareUpdate(state_));
    EXPECT_EQ(state_.status(), FW_READY);
    EXPECT_EQ(state_.failReason(), FW_NO_FAILURE);
    EXPECT_EQ(stops_, 0);
    EXPECT_EQ(installed(), OLD_IMAGE);
    EXPECT_EQ(lastRemount(), READ_ONLY);
    EXPECT_FALSE(cancelWaitingFirmwareUpdate(state_));
}

// Each way an update can fail: the reason reported, the image left installed, what stays
// beside it, and the card read-only again.
TEST_F(FirmwareUpdateTest, AFailedStepLeavesTheInstalledImageOrItsRestoredBackup) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::int32_t reason;
        const char* image;   // installed afterwards
        const char* backup;  // left beside it, or null
        bool temporaryKept;
        int stops;
    };
    auto& commands = platform::commands();
    // Digests in order: stick, installed, backup, temporary file, installed after the copy,
    // installed after the restore. Steps in order (remounts and digests not counted): remove
    // backup, remove temporary, sync, remove backup, copy to backup, sync, remove temporary,
    // copy to temporary, sync, copy beside the installed image, rename over it, sync, [the
    // same three to restore], ...
    const char* none = nullptr;
    const Case cases[] = {
        {"no installed image", [] { platform::commands().removeRecursive(FIRMWARE_IMAGE); },
         FW_BACKUP_FAILED, "<none>", none, false, 1},
        {"empty image on the stick", [] { putFile(FIRMWARE_USB_IMAGE, ""); }, FW_NO_IMAGE,
         OLD_IMAGE, none, false, 0},
        {"unreadable image on the stick", [&] { commands.scriptDigest(""); }, FW_NO_IMAGE,
         OLD_IMAGE, none, false, 1},
        {"backup copy fails", [&] { commands.scriptFailureAfter(4, 1); }, FW_BACKUP_FAILED,
         OLD_IMAGE, none, false, 1},
        {"backup not synced", [&] { commands.scriptFailureAfter(5, 1); }, FW_BACKUP_FAILED,
         OLD_IMAGE, OLD_IMAGE, false, 1},
        {"backup differs", [&] { commands.scriptDigest("0bad", 2); }, FW_BACKUP_FAILED, OLD_IMAGE,
         OLD_IMAGE, false, 1},
        {"stale backup that cannot be removed",
         [&] {
             putFile(FIRMWARE_BACKUP, "stale backup");
             for (int i = 0; i < 3; ++i) commands.scriptStatus(CommandKind::RemoveRecursive, 1);
         },
         FW_BACKUP_FAILED, OLD_IMAGE, "stale backup", false, 1},
        {"copy to the temporary file fails", [&] { commands.scriptFailureAfter(7, 1); },
         FW_COPY_FAILED, OLD_IMAGE, OLD_IMAGE, false, 1},
        {"corrupted transfer", [&] { commands.scriptDigest("0bad", 3); }, FW_COPY_FAILED, OLD_IMAGE,
         OLD_IMAGE, true, 1},
        {"install copy fails", [&] { commands.scriptFailureAfter(9, 1); }, FW_INSTALL_FAILED,
         OLD_IMAGE, none, false, 1},
        {"installed image differs", [&] { commands.scriptDigest("0bad", 4); }, FW_INSTALL_FAILED,
         OLD_IMAGE, none, false, 1},
        {"restore fails too",
         [&] {
             commands.scriptDigest("0bad", 4);
             commands.scriptFailureAfter(12, 1);
         },
         FW_RESTORE_FAILED, NEW_IMAGE, OLD_IMAGE, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commands.reset();
        putFile(FIRMWARE_IMAGE, OLD_IMAGE);
        putFile(FIRMWARE_USB_IMAGE, NEW_IMAGE);
        commands.removeRecursive(FIRMWARE_BACKUP);
        commands.removeRecursive(FIRMWARE_TEMPORARY);
        stops_ = 0;
        state_.setStatus(FW_READY);
        c.arrange();
        firmwareUpdateWorker(state_);
        EXPECT_EQ(state_.status(), FW_FAILED);
        EXPECT_EQ(state_.failReason(), c.reason);
        EXPECT_EQ(installed(), c.image);
        EXPECT_EQ(fileExists(FIRMWARE_BACKUP) ? readFile(FIRMWARE_BACKUP) : "<none>",
                  c.backup ? c.backup : "<none>");
        EXPECT_EQ(fileExists(FIRMWARE_TEMPORARY), c.temporaryKept);
        EXPECT_EQ(stops_, c.stops);
        EXPECT_EQ(lastRemount(), READ_ONLY);
    }
}

// A failure at any one step, stale leftovers of an earlier attempt present: the update either
// installs the new image and says so, or reports a failure and keeps the old one.
TEST_F(FirmwareUpdateTest, AFailureAtAnyStepNeverLeavesAnUncheckedImage) {
    auto& commands = platform::commands();
    for (int step = 0; step < 20; ++step) {
        SCOPED_TRACE(step);
        commands.reset();
        putFile(FIRMWARE_IMAGE, OLD_IMAGE);
        putFile(FIRMWARE_USB_IMAGE, NEW_IMAGE);
        putFile(FIRMWARE_BACKUP, "stale backup");
        putFile(FIRMWARE_TEMPORARY, "stale copy");
        state_.setStatus(FW_READY);
        commands.scriptFailureAfter(step, 1);
        firmwareUpdateWorker(state_);
        const std::int32_t status = state_.status();
        ASSERT_TRUE(status == FW_DONE || status == FW_FAILED);
        EXPECT_EQ(installed(), status == FW_DONE ? NEW_IMAGE : OLD_IMAGE);
        EXPECT_EQ(lastRemount(), READ_ONLY);
        if (fileExists(FIRMWARE_BACKUP)) {
            EXPECT_NE(readFile(FIRMWARE_BACKUP), "stale backup");
        }
    }
}

// A power cut while the new image is copied in: the copy went to a temporary file beside the
// image, so the installed image is the old one byte for byte, and the replace's temporary file
// is gone.
TEST_F(FirmwareUpdateTest, APowerCutDuringTheInstallLeavesTheInstalledImageWhole) {
    // Copies in order: to the backup, to the temporary file, the install.
    platform::commands().scriptPowerCut(10, 2);
    firmwareUpdateWorker(state_);
    EXPECT_EQ(installed(), OLD_IMAGE);
    EXPECT_EQ(state_.status(), FW_FAILED);
    EXPECT_EQ(state_.failReason(), FW_INSTALL_FAILED);
    EXPECT_EQ(platform::findTemporaries("/mnt/sd/firmware"), std::vector<std::string>{});
}

}  // namespace
}  // namespace storagetest
