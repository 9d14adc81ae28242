// The UI over a real engine object and patch store whose recalls act at once, with the patch
// library's folders on the temporary card, and helpers to press what the pump delivers.
#pragma once

#include <filesystem>
#include <string>

#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "storage/PatchManager.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"

namespace uitest {

class ProgramScreensTest : public UiMainWithEngineTest {
  protected:
    // GoogleTest constructs the fixture before it calls SetUp(), so the base class's SetUp()
    // already runs with this set.
    ProgramScreensTest() { directRecall_ = true; }
    void SetUp() override {
        UiMainWithEngineTest::SetUp();
        // Reset here as well as in TearDown(), so a test starts without commands left over from
        // set-up or from another test.
        platform::commands().reset();
        storage::DiskManager& disk = patches_->disk_;
        // Sixteen banks of sixteen item folders, one for each of the 256 slots filled below. They
        // have to exist before the library is loaded.
        for (int b = 0; b < 16; ++b) {
            for (int i = 0; i < 16; ++i) {
                std::filesystem::create_directories(
                    platform::hostPath(disk.itemPath(i, disk.bankPath(b))));
            }
        }
        disk.loadLibrary("/media/usb0/none");
        for (int slot = 0; slot < 256; ++slot) {
            // A slot number counts through the banks: slot 37 is item 5 of bank 2 (37 / 16 = 2, 37
            // % 16 = 5). The stored and working names start out equal, so a later difference comes
            // from the test.
            patches_->patchNames_[slot] = disk.itemNames_[slot / 16][slot % 16];
            patches_->workingNames_[slot] = patches_->patchNames_[slot];
        }
    }
    void TearDown() override {
        platform::commands().reset();
        UiMainWithEngineTest::TearDown();
    }

    // One pump cycle.
    void pump() { ui_->pumpOnce(); }
    // Raises the flag and runs the pump in the calling thread, so a test can check the result as
    // soon as this returns.
    void press(ui::UiRequest& flag) {
        flag.raise();
        pump();
    }
    void softButton(int i) { press(ui_->requests_.softButtonPressed_[i]); }
    void progStep(int i) {
        // The index goes in before the flag is raised, because the pump that takes the flag needs
        // to find the right step.
        ui_->requests_.progStepPressIndex_.set(i);
        press(ui_->requests_.progStepPressed_);
    }
    // A program-section button: 0 bank, 1 patch, 2 mod map, 3 arpeggiator, 4 sequence, 5 step.
    void section(int button) {
        ui_->requests_.progStateButton_.set(button);
        press(ui_->requests_.progStateRequest_);
    }
    void enter() { press(ui_->requests_.enterPressed_); }
    void back() { press(ui_->requests_.backPressed_); }
    // Press and release are both raised before a single pump, so one cycle gets the complete
    // click.
    void init() {
        ui_->requests_.initPressed_.raise();
        ui_->requests_.initReleased_.raise();
        pump();
    }
    void compare(bool pressed) {
        press(pressed ? ui_->requests_.comparePressed_ : ui_->requests_.compareReleased_);
    }
    // Reads the working name, which may differ from the stored one in patchNames_.
    std::string shownName(int slot) const { return patches_->workingNames_[slot]; }
    std::string fileOf(int bank, int patch) const {
        return platform::hostPath(patches_->disk_.itemFile(bank, patch));
    }
    // Looks at the disk itself and not at the names held in memory, so it shows whether a save or
    // delete reached the card.
    bool fileExists(int bank, int patch) const {
        return std::filesystem::exists(fileOf(bank, patch));
    }
    int stepLedMode(int i) const { return panel_->stepButton[i].ledMode_.load(); }
    int stepLedLevel(int i) const { return panel_->stepButton[i].ledLevel_.load(); }
    // The lit program-section button, -1 when none or more than one.
    int litSection() const {
        // Same order as the numbers section() takes, so the result can be compared with the button
        // pressed.
        const GlobalPanelToggle* buttons[] = {&panel_->progBankButton,   &panel_->progPatchButton,
                                              &panel_->progModMapButton, &panel_->progArpButton,
                                              &panel_->progSeqButton,    &panel_->progStepButton};
        int lit = -1;
        for (int i = 0; i < 6; ++i) {
            if (buttons[i]->ledLevel_ == 0) continue;
            // With buttons 1 and 4 lit, the loop stores 1, then meets 4 and gives up with -1.
            if (lit != -1) return -1;
            lit = i;
        }
        return lit;
    }
    void draw() {
        // Marks the whole screen as dirty, so the refresh repaints all of it and not just the
        // areas LVGL knows have changed.
        lv_obj_invalidate(lv_scr_act());
        ui::refreshDisplayNow();
    }
};

}  // namespace uitest
