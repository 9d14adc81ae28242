// The firmware-update screen following the worker's record: title, message and bar of every
// phase, the dots behind "UPDATE IN PROGRESS" on a virtual real-time clock, and the failure
// reasons.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "storage/FirmwareUpdate.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiScreenFwUpdate.h"

namespace {

using namespace std::chrono_literals;
using namespace storage;

// The tests take the worker's place: status writes the reason and phase into the update record and
// lets the screen look once. The screen then derives title, message, bar and button from that
// record alone. The dots also depend on the clock, so their test replaces it before the first
// update of a busy phase.
class UiFwUpdateScreenTest : public uitest::UiMainWithEngineTest {
  protected:
    void SetUp() override {
        UiMainWithEngineTest::SetUp();
        ui_->showScreen(74);
        screen_ = static_cast<ui::UiScreenFwUpdate*>(ui_->screen(74));
    }
    // The reason is written before the status, so a screen that sees the failure finds its reason
    // already there. The default clears a reason left by an earlier call.
    void status(std::int32_t s, std::int32_t reason = FW_NO_FAILURE) {
        ui_->firmwareUpdate_.setFailReason(reason);
        ui_->firmwareUpdate_.setStatus(s);
        screen_->update();
    }
    bool soft0Shown() { return !lv_obj_has_flag(screen_->softButton(0), LV_OBJ_FLAG_HIDDEN); }

    ui::UiScreenFwUpdate* screen_ = nullptr;
};

TEST_F(UiFwUpdateScreenTest, EveryPhaseHasItsTitleMessageAndBar) {
    EXPECT_STREQ(screen_->titleText(), "FIRMWARE UPDATE");
    // No status has been written yet, so this is what the screen shows on opening, with the button
    // offering to confirm.
    EXPECT_EQ(screen_->messageText(), "PRESS CONFIRM TO BEGIN UPDATE");
    EXPECT_EQ(screen_->softButtonText(0), 1065);
    status(FW_WAITING);
    EXPECT_EQ(screen_->messageText(), "CHECKING FOR FIRMWARE FILE");
    EXPECT_EQ(screen_->softButtonText(0), 1064) << "CANCEL";

    struct Phase {
        std::int32_t status;
        const char* title;
        int bar;
    };
    // The bar moves in eighths of 100, cut to whole numbers: 3/8 is 37.5 and shows 37, 7/8 is 87.5
    // and shows 87.
    const Phase busy[] = {{FW_BACKING_UP, "CREATING FIRMWARE BACKUP", 37},
                          {FW_CHECKING_BACKUP, "CHECKING BACKUP", 50},
                          {FW_COPYING, "COPYING FIRMWARE UPDATE", 62},
                          {FW_CHECKING_COPY, "CHECKING COPY", 75},
                          {FW_INSTALLING, "INSTALLING NEW FIRMWARE", 87}};
    for (const Phase& p : busy) {
        status(p.status);
        EXPECT_STREQ(screen_->titleText(), p.title);
        EXPECT_EQ(screen_->barValue(), p.bar);
        // A result of 0 means the message starts with these words; the rest is left open because
        // the dots and a warning follow them.
        EXPECT_EQ(screen_->messageText().rfind("UPDATE IN PROGRESS", 0), 0u);
        EXPECT_FALSE(soft0Shown()) << "no way back once the backup starts";
    }
    status(FW_DONE);
    EXPECT_STREQ(screen_->titleText(), "SUCCESS");
    EXPECT_EQ(screen_->messageText(), "SUCCESS\n\nPLEASE POWER-CYCLE YOUR INSTRUMENT");
    EXPECT_EQ(screen_->barValue(), 100);
}

TEST_F(UiFwUpdateScreenTest, FailureReasonsEachGetTheirText) {
    const std::pair<std::int32_t, std::string> reasons[] = {
        {FW_NO_IMAGE, "NO FILE"},
        {FW_BACKUP_FAILED, "BACKUP FAILED"},
        {FW_COPY_FAILED, "COPY FAILED"},
        {FW_INSTALL_FAILED, "INSTALL FAILED"},
        {FW_RESTORE_FAILED, ui::UiScreenFwUpdate::RESTORE_FAILED_TEXT},
        {77, ""},
    };
    for (const auto& [reason, text] : reasons) {
        // Returning to ready in between makes each failure arrive as a change of status, not as a
        // repeat of the last one.
        status(FW_READY);
        status(FW_FAILED, reason);
        EXPECT_STREQ(screen_->titleText(), "UPDATE FAILED");
        EXPECT_EQ(screen_->messageText(),
                  "UPDATE FAILED\n\n" + text + "\n\nPLEASE POWER-CYCLE YOUR INSTRUMENT")
            << reason;
    }
}

TEST_F(UiFwUpdateScreenTest, DotsStepAtMostEveryHalfSecond) {
    // Time moves only through advance, so the twelve updates fall exactly 250 ms apart, starting
    // at 0.
    platform::VirtualClock clock(platform::VirtualClock::Mode::Manual);
    status(FW_COPYING);
    const std::string tail = "\n\nDO NOT TURN OFF YOUR INSTRUMENT";
    std::vector<std::string> seen;
    for (int i = 0; i < 12; ++i) {
        screen_->update();
        seen.push_back(screen_->messageText());
        clock.advance(250ms);
    }
    // The first update (on the status change) drew no dot and stepped to one; then two updates
    // per half second, each count drawn before the step it makes.
    const char* dots[] = {".", ".", ".", "..", "..", "...", "...", "", "", ".", ".", ".."};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)],
                  "UPDATE IN PROGRESS" + std::string(dots[i]) + tail)
            << i;
    }
}

}  // namespace
