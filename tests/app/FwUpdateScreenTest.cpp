// The firmware update played from its screen on the running instrument, with the USB stick a
// folder under the data root: a good image installs, a bad or corrupted one leaves the installed
// image as it was and the screen says why, and a wait for a missing stick can be cancelled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "elements/PanelState.h"
#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "storage/FirmwareUpdate.h"
#include "tests/app/Instrument.h"
#include "tests/app/PlayerRuns.h"
#include "tests/app/ScreenPlayer.h"
#include "tests/support/Sanitizers.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenMoreBase.h"

namespace {

using testsupport::Instrument;
using testsupport::ScreenPlayer;

constexpr int FW_UPDATE_SCREEN = 74;
constexpr int SYSTEM_MENU = 60;
constexpr int MENU_FW_UPDATE_ROW = 7;
constexpr const char* INSTALLED = "installed image, version 1";
constexpr const char* NEW_IMAGE = "image on the stick, version 2";

void putFile(const char* systemPath, const std::string& contents) {
    const std::filesystem::path file = platform::hostPath(systemPath);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
}

std::string readFile(const char* systemPath) {
    std::ifstream in(platform::hostPath(systemPath), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FwUpdateScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::playerRunsHere()) GTEST_SKIP() << testsupport::PLAYER_SKIPPED;
        platform::commands().reset();
        ASSERT_TRUE(player_.started());
        putFile(storage::FIRMWARE_IMAGE, INSTALLED);
        worker().pollInterval_ = std::chrono::milliseconds(20);
    }
    PanelState& panel() { return instrument_.system().panelState; }
    storage::FirmwareUpdateState& worker() { return player_.ui().firmwareUpdate_; }
    // MENU (unless shown), down to FIRMWARE UPDATE, push.
    void openScreen() {
        if (player_.ui().currentScreen() != SYSTEM_MENU) {
            ASSERT_TRUE(player_.open(panel().menuButton, SYSTEM_MENU));
        }
        auto* menu = static_cast<ui::UiScreenMoreBase*>(player_.ui().screen(SYSTEM_MENU));
        ASSERT_TRUE(player_.focusRow(menu->list(), MENU_FW_UPDATE_ROW));
        player_.pushEncoder();
        ASSERT_TRUE(player_.screenBecomes(FW_UPDATE_SCREEN));
    }
    // Once the worker took over, the engine's periods stop: wait on wall time only.
    bool finishes() {
        return player_.until(
            [&] {
                const auto s = worker().status();
                return s == storage::FW_DONE || s == storage::FW_FAILED;
            },
            10000, false);
    }

    Instrument instrument_;
    ScreenPlayer player_{instrument_};
};

TEST_F(FwUpdateScreenTest, AGoodImageInstallsAndTheScreenAsksForAPowerCycle) {
    putFile(storage::FIRMWARE_USB_IMAGE, NEW_IMAGE);
    openScreen();
    EXPECT_TRUE(player_.screenMatches("ui/fw_update_ready"));
    player_.click(panel().soft0Button);
    ASSERT_TRUE(finishes());
    EXPECT_EQ(worker().status(), storage::FW_DONE);
    EXPECT_EQ(readFile(storage::FIRMWARE_IMAGE), NEW_IMAGE);
    EXPECT_FALSE(instrument_.system().engine.threadsRunning()) << "stopped by their stop flag";
    EXPECT_TRUE(player_.screenMatches("ui/fw_update_done", false));
}

// A failed update asks for a power cycle: each bad image on an instrument of its own.
struct BadImage {
    const char* name;
    std::string image;
    int digestsBeforeCorruption;  // -1: none corrupted
    std::int32_t reason;
    const char* reference;
};

class FwUpdateBadImageTest : public FwUpdateScreenTest,
                             public ::testing::WithParamInterface<BadImage> {};

TEST_P(FwUpdateBadImageTest, LeavesTheInstalledImageAndSaysWhy) {
    const BadImage& c = GetParam();
    putFile(storage::FIRMWARE_USB_IMAGE, c.image);
    if (c.digestsBeforeCorruption >= 0) {
        platform::commands().scriptDigest("0bad", c.digestsBeforeCorruption);
    }
    openScreen();
    player_.click(panel().soft0Button);
    ASSERT_TRUE(finishes());
    EXPECT_EQ(worker().status(), storage::FW_FAILED);
    EXPECT_EQ(worker().failReason(), c.reason);
    EXPECT_EQ(readFile(storage::FIRMWARE_IMAGE), INSTALLED);
    EXPECT_TRUE(player_.screenMatches(c.reference, false));
}

INSTANTIATE_TEST_SUITE_P(
    Images, FwUpdateBadImageTest,
    ::testing::Values(BadImage{"Empty", "", -1, storage::FW_NO_IMAGE,
                               "ui/fw_update_failed_no_file"},
                      BadImage{"CorruptedCopy", NEW_IMAGE, 3, storage::FW_COPY_FAILED,
                               "ui/fw_update_failed_copy"}),
    [](const ::testing::TestParamInfo<BadImage>& info) { return std::string(info.param.name); });

TEST_F(FwUpdateScreenTest, WaitingForAMissingStickCanBeCancelledAndStartedAgain) {
    openScreen();
    player_.click(panel().soft0Button);
    ASSERT_TRUE(player_.until([&] { return worker().status() == storage::FW_WAITING; }));
    EXPECT_TRUE(player_.screenMatches("ui/fw_update_waiting"));
    player_.click(panel().soft0Button);
    ASSERT_TRUE(player_.screenBecomes(SYSTEM_MENU));
    EXPECT_EQ(worker().status(), storage::FW_READY);
    EXPECT_EQ(worker().failReason(), storage::FW_NO_FAILURE);
    EXPECT_TRUE(instrument_.system().engine.threadsRunning()) << "nothing stopped for a cancel";

    openScreen();
    EXPECT_TRUE(player_.screenMatches("ui/fw_update_ready"));
    // The stick arrives while the worker waits: the update goes ahead.
    player_.click(panel().soft0Button);
    ASSERT_TRUE(player_.until([&] { return worker().status() == storage::FW_WAITING; }));
    putFile(storage::FIRMWARE_USB_IMAGE, NEW_IMAGE);
    ASSERT_TRUE(finishes());
    EXPECT_EQ(worker().status(), storage::FW_DONE);
    EXPECT_EQ(readFile(storage::FIRMWARE_IMAGE), NEW_IMAGE);
}

}  // namespace
