// The patch page, the save-patch screen and the init-patch confirmation over a real patch
// store: choosing patches, the title and the program-button lights, compare, rename, save and
// initialise, with the faults mended along the way.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <array>
#include <vector>

#include "engine/PylonSoundengine.h"
#include "platform/Framebuffer.h"
#include "platform/MessageQueue.h"
#include "storage/LibraryDocument.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/ProgramScreensFixture.h"
#include "ui/UiPatchActions.h"
#include "ui/UiScreenConfirmInitPatch.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenProgPages.h"

namespace {

// Works the patch page and the screens reached from it by simulated button presses, then looks at
// the live sound, the lights, the working names and the files on the card. The delay mix serves as
// a marker: storeSlot() puts a known value in a slot, sound() reads what is playing and
// mixInFile() reads what was written, so a wrong source slot shows up as a wrong number. Slots
// hold the patches in memory and files hold them on the card, and several tests depend on one
// changing without the other.
class UiPatchPageTest : public uitest::ProgramScreensTest {
  protected:
    ui::UiScreenProgPatch& page() { return *ui_->patchPage_; }
    ui::UiScreenProgSavePatch& saveScreen() {
        return *static_cast<ui::UiScreenProgSavePatch*>(ui_->screen(65));
    }
    ui::UiScreenEditName& editor() { return *ui_->editNameScreen_; }
    // A value every patch stores, set in the live sound.
    void setSound(float v) { panel_->delayMix.setValue(v); }
    float sound() const { return panel_->delayMix.value_; }
    // Stores by way of the live sound, which is left at v. A test that needs an unsaved edit must
    // call setSound() afterwards.
    void storeSlot(int slot, float v) {
        setSound(v);
        patches_->storeCurrentToSlot(slot);
    }
    // Expects the editor to be the current screen, since soft button 2 goes to whichever screen is
    // shown. Loading replaces the text the editor was opened with.
    void typeName(const char* name) {
        editor().loadName(name, 16, 0);
        pump();
        softButton(2);
    }
    // Empties the queue until a receive returns something other than three bytes. The queue must
    // be opened non-blocking, or the last receive would wait for a message.
    std::vector<std::array<char, 3>> routerMessages(int queue) {
        std::vector<std::array<char, 3>> out;
        std::array<char, 3> m{};
        while (platform::mqReceive(queue, m.data(), m.size(), nullptr) == 3) out.push_back(m);
        return out;
    }
    // The delay mix a patch file holds (-1 when the file or the key is missing).
    float mixInFile(int bank, int patch) {
        libconfig::Config doc;
        if (!storage::readDocument(doc, patches_->disk_.itemFile(bank, patch))) return -1.0f;
        const libconfig::Setting& root = doc.getRoot();
        if (!root.exists("delayMix")) return -1.0f;
        const libconfig::Setting& entry = root["delayMix"];
        // The entry may be a plain value or a group of values; in a group the first one is read.
        const libconfig::Setting& value = entry.isAggregate() ? entry[0] : entry;
        // A value that is not a number also gives -1, which no test here stores.
        return value.isNumber() ? static_cast<float>(static_cast<double>(value)) : -1.0f;
    }
};

TEST_F(UiPatchPageTest, TheEncoderStepsThroughTheLibraryAndWraps) {
    // Slot 255 is bank 15, patch 15 (15 * 16 + 15), the last one, reached by stepping left from
    // slot 0.
    storeSlot(255, 0.25f);
    storeSlot(0, 0.75f);
    // Differs from both stored values, so either recall can be heard.
    setSound(0.5f);
    page().stepPatch(LV_KEY_LEFT);
    EXPECT_EQ(patches_->selectedSlot(), 255);
    EXPECT_FLOAT_EQ(sound(), 0.25f);
    EXPECT_EQ(ui_->bankPage_->selectedBank_, 15) << "the bank page follows across banks";
    EXPECT_EQ(stepLedLevel(15), 127);
    page().stepPatch(LV_KEY_RIGHT);
    EXPECT_EQ(patches_->selectedSlot(), 0);
    EXPECT_FLOAT_EQ(sound(), 0.75f);
    EXPECT_FALSE(ui::patchEdited(*panel_)) << "a library recall leaves no edited mark";
}

TEST_F(UiPatchPageTest, TheTitleNamesTheBankPageBankAndBlinksUntilItIsCurrent) {
    patches_->disk_.bankNames_[2] = "Leads";
    // Picks bank 2 on the bank page and returns without choosing a patch. The title then names a
    // bank that is not the current one, and no program button is lit.
    section(0);
    progStep(2);
    section(1);
    EXPECT_STREQ(page().titleText(), "BANK:03 Leads");
    pump();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(stepLedLevel(i), 0) << i;
    bool hidden = false;
    // The phase of the blinking is not known here, so a single hidden title in six updates is
    // enough.
    for (int i = 0; i < 6; ++i) {
        pump();
        hidden = hidden || !page().titleShown();
    }
    EXPECT_TRUE(hidden) << "the title blinks";
    // Choosing a patch makes the titled bank current, which ends the blinking.
    progStep(4);
    EXPECT_EQ(patches_->currentBank_, 2);
    EXPECT_EQ(patches_->currentPatch_, 4);
    EXPECT_EQ(stepLedLevel(4), 127);
    for (int i = 0; i < 12; ++i) pump();
    EXPECT_TRUE(page().titleShown());
}

TEST_F(UiPatchPageTest, ALongBankNameIsCutToTheTitle) {
    patches_->disk_.bankNames_[0] = std::string(40, 'x');
    page().redraw();
    // The eight characters of "BANK:01 " leave room for 23 of the 40, 31 in all.
    EXPECT_EQ(std::string(page().titleText()), "BANK:01 " + std::string(23, 'x'));
}

TEST_F(UiPatchPageTest, CompareParksTheEditAndBringsItBack) {
    storeSlot(0, 0.2f);
    setSound(0.6f);
    compare(true);
    EXPECT_FLOAT_EQ(sound(), 0.2f);
    // This value belongs to neither the edit nor the slot, and it is dropped: the release brings
    // back 0.6, not 0.3.
    setSound(0.3f);  // ends nothing: the compare is still held
    compare(true);   // a second press parks nothing
    compare(false);
    EXPECT_FLOAT_EQ(sound(), 0.6f);
    EXPECT_FALSE(ui_->comparePending_.load());
}

TEST_F(UiPatchPageTest, ProgramChangesGoOutOnlyWhenEnabled) {
    // Opens the receiving end of the queue the UI sends on, non-blocking so that routerMessages()
    // can drain it.
    const int router = platform::mqOpen(ui::PylonUiMain::UI_TO_ROUTER_QUEUE, O_RDONLY | O_NONBLOCK);
    ASSERT_GE(router, 0);
    panel_->sendProgramChange.turnOff();
    progStep(3);
    EXPECT_TRUE(routerMessages(router).empty());
    panel_->sendProgramChange.turnOn();
    // Sets the bank page's choice directly. The message carries bank and patch counted from 0, so
    // 7 and 9 here would read 08 and 10 in the titles.
    ui_->bankPage_->selectedBank_ = 7;
    progStep(9);
    const auto sent = routerMessages(router);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::array<char, 3>{7, 9, 0}));
}

TEST_F(UiPatchPageTest, InitAloneAsksAndInitWithAnotherButtonDoesNothing) {
    // Init acts on its release: pressed and let go alone, it opens the confirmation.
    init();
    EXPECT_EQ(ui_->currentScreen(), 40);
    back();
    EXPECT_EQ(ui_->currentScreen(), 26);
    // Pressed without a release, so init counts as held for the steps that follow.
    press(ui_->requests_.initPressed_);
    progStep(5);
    EXPECT_EQ(patches_->currentPatch_, 0) << "program buttons rest while init is held";
    // Marks the held init as used together with another button, so the release below opens no
    // confirmation.
    page().onInitUsedElsewhere();
    press(ui_->requests_.copyPressed_);
    EXPECT_EQ(ui_->currentScreen(), 26) << "copy rests while init is held";
    press(ui_->requests_.initReleased_);
    EXPECT_EQ(ui_->currentScreen(), 26);
}

TEST_F(UiPatchPageTest, RenamingWritesTheFileUnderTheNewName) {
    storeSlot(0, 0.4f);
    // Puts a file on the card first, so that the rename has an old one to replace.
    ASSERT_EQ(patches_->savePatch(0, 0, 0, true), 0);
    softButton(0);
    ASSERT_EQ(ui_->currentScreen(), 62);
    typeName("Warm Pad");
    EXPECT_EQ(ui_->currentScreen(), 26);
    EXPECT_EQ(shownName(0), "warm pad") << "the editor's letters are lower case";
    EXPECT_TRUE(std::filesystem::exists(fileOf(0, 0)));
    EXPECT_NE(fileOf(0, 0).find("warm pad.jvp"), std::string::npos);
}

// A patch without a file used to be written from the initial patch's slot: it keeps its own.
TEST_F(UiPatchPageTest, RenamingAPatchWithoutAFileWritesItsOwnValues) {
    // The two slots hold different values, so the mix in the file tells which of them was written.
    storeSlot(ui::UiScreenConfirmInitPatch::INITIAL_SLOT, 0.9f);
    storeSlot(0, 0.1f);
    softButton(0);
    typeName("mine");
    ASSERT_TRUE(fileExists(0, 0));
    EXPECT_EQ(patches_->disk_.itemNames_[0][0], "mine");
    EXPECT_NEAR(mixInFile(0, 0), 0.1f, 1e-6f);
}

TEST_F(UiPatchPageTest, ABlankNameIsRefusedAndNoFileIsMade) {
    softButton(0);
    // The editor cuts trailing blanks on confirming, so these three arrive as an empty name.
    typeName("   ");
    EXPECT_EQ(ui_->currentScreen(), 62) << "the editor stays, showing the failure";
    EXPECT_FALSE(lv_obj_has_flag(editor().popup(), LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(std::filesystem::exists(
        platform::hostPath(patches_->disk_.itemPath(0, patches_->disk_.bankPath(0))) + ".jvp"));
    EXPECT_EQ(shownName(0), patches_->disk_.layout().defaultItemName);
}

TEST_F(UiPatchPageTest, SavingChoosesPatchAndBankWithTheirLightsThenStores) {
    // The save screen starts from the current patch, here slot 1 * 16 + 6, shown as B02:P07.
    patches_->currentBank_ = 1;
    patches_->currentPatch_ = 6;
    press(ui_->requests_.savePressed_);
    ASSERT_EQ(ui_->currentScreen(), 65);
    EXPECT_EQ(ui_->currentMode(), 10);
    EXPECT_STREQ(saveScreen().toSlotText(), ":B02:P07 ");
    EXPECT_EQ(litSection(), 1);
    // Mode 4 is the blinking one and marks the destination; the other buttons are in mode 1.
    EXPECT_EQ(stepLedMode(6), 4);
    EXPECT_EQ(stepLedMode(5), 1);
    EXPECT_EQ(panel_->saveButton.ledLevel_.load(), 127);
    // The section buttons switch what the program buttons choose: now the bank, and after
    // section(1) the patch again. Steps 4 and 11 thus give B05:P12.
    section(0);
    EXPECT_EQ(litSection(), 0);
    EXPECT_EQ(stepLedMode(1), 4) << "the bank's button blinks";
    progStep(4);
    EXPECT_EQ(stepLedMode(4), 4);
    section(1);
    progStep(11);
    EXPECT_STREQ(saveScreen().toSlotText(), ":B05:P12 ");
    softButton(0);
    ASSERT_EQ(ui_->currentScreen(), 62);
    EXPECT_EQ(editor().softButtonText(2), 930);
    // While the name is being edited the destination's button leaves the blinking mode for mode 2
    // at full level.
    EXPECT_EQ(stepLedMode(11), 2);
    EXPECT_EQ(stepLedLevel(11), 127);
    softButton(3);  // the editor's cancel keeps the destination
    EXPECT_EQ(ui_->currentScreen(), 65);
    EXPECT_STREQ(saveScreen().toSlotText(), ":B05:P12 ");

    // Changed after the destination was chosen.
    setSound(0.35f);
    softButton(0);
    typeName("saved here");
    EXPECT_EQ(ui_->currentScreen(), 26);
    EXPECT_EQ(ui_->currentMode(), 1);
    EXPECT_EQ(patches_->currentBank_, 4);
    EXPECT_EQ(patches_->currentPatch_, 11);
    EXPECT_EQ(ui_->bankPage_->selectedBank_, 4);
    EXPECT_TRUE(fileExists(4, 11));
    EXPECT_NE(fileOf(4, 11).find("saved here.jvp"), std::string::npos);
    EXPECT_EQ(panel_->saveButton.ledLevel_.load(), 0);
    EXPECT_FALSE(ui::patchEdited(*panel_));
    EXPECT_NE(stepLedMode(5), 4) << "the save screen's blinking is put back";
}

TEST_F(UiPatchPageTest, CancelLeavesTheSaveScreenWithoutStoring) {
    press(ui_->requests_.savePressed_);
    softButton(3);
    EXPECT_EQ(ui_->currentScreen(), 26);
    EXPECT_EQ(litSection(), 1);
    EXPECT_FALSE(fileExists(0, 0));
    // Returns to the save screen, since the cancel above left it.
    press(ui_->requests_.savePressed_);
    press(ui_->requests_.initPressed_);
    press(ui_->requests_.copyPressed_);
    EXPECT_EQ(ui_->currentScreen(), 65) << "init and copy do nothing on the save screen";
}

// A save made while compare is held used to store the patch being compared and drop the edit.
TEST_F(UiPatchPageTest, SavingDuringACompareStoresTheParkedEdit) {
    storeSlot(0, 0.2f);
    setSound(0.8f);
    compare(true);
    // From here the stored 0.2 is live and the 0.8 is parked. Saving what sounds would write 0.2
    // to the file, so the checks below look for 0.8 in the sound as well as on the card.
    ASSERT_FLOAT_EQ(sound(), 0.2f);
    press(ui_->requests_.savePressed_);
    progStep(3);
    softButton(0);
    typeName("Kept Edit");
    EXPECT_FALSE(ui_->comparePending_.load());
    EXPECT_FLOAT_EQ(sound(), 0.8f) << "the saved slot is the edit";
    EXPECT_EQ(patches_->selectedSlot(), 3);
    EXPECT_NEAR(mixInFile(0, 3), 0.8f, 1e-6f);
}

TEST_F(UiPatchPageTest, AFailedWriteIsShownAndTheSlotKeepsItsFile) {
    ASSERT_EQ(patches_->savePatch(0, 0, 2, true), 0);
    // The path contains the patch's name, so it is kept from before the save that tries a new
    // name.
    const std::string before = fileOf(0, 2);
    // Scripts a failing status for the rename command that the save runs.
    platform::commands().scriptStatus(platform::CommandKind::Rename, 1);
    press(ui_->requests_.savePressed_);
    progStep(2);
    softButton(0);
    typeName("Other Name");
    EXPECT_EQ(ui_->currentScreen(), 26) << "the page stays usable";
    EXPECT_FALSE(lv_obj_has_flag(page().popup(), LV_OBJ_FLAG_HIDDEN)) << "FAILURE is shown";
    EXPECT_TRUE(std::filesystem::exists(before));
}

TEST_F(UiPatchPageTest, InitialisingLoadsTheInitialPatchWithoutTouchingTheCard) {
    storeSlot(ui::UiScreenConfirmInitPatch::INITIAL_SLOT, 0.9f);
    patches_->patchNames_[ui::UiScreenConfirmInitPatch::INITIAL_SLOT] = "INITIAL PATCH";
    storeSlot(0, 0.1f);
    // Asks for confirmation; soft button 0 then initialises the whole patch, soft button 2 only
    // timbre B.
    init();
    softButton(0);
    EXPECT_EQ(ui_->currentScreen(), 26);
    EXPECT_FLOAT_EQ(sound(), 0.9f);
    EXPECT_EQ(shownName(0), "INITIAL PATCH");
    EXPECT_FALSE(fileExists(0, 0));
    pump();
    EXPECT_TRUE(page().editedMarkerShown());
    // Initialising changed the live sound and not slot 0, so recalling the slot gives 0.1 again.
    progStep(0);
    EXPECT_FLOAT_EQ(sound(), 0.1f) << "choosing the patch again brings the stored sound";

    // Glide has a value for each timbre. The initial patch is stored with 0.3 in both and the live
    // sound is set to 0.7 in both, so after initialising B alone A must still be 0.7 and B must be
    // 0.3.
    panel_->glide.setTimbreValue(TIMBRE_BOTH, 0.3f);
    patches_->storeCurrentToSlot(ui::UiScreenConfirmInitPatch::INITIAL_SLOT);
    panel_->glide.setTimbreValue(TIMBRE_BOTH, 0.7f);
    init();
    softButton(2);  // timbre B alone
    EXPECT_NEAR(panel_->glide.valueA_, 0.7f, 1e-6f);
    EXPECT_NEAR(panel_->glide.valueB_, 0.3f, 1e-6f);
    EXPECT_NE(shownName(0), "INITIAL PATCH") << "a timbre alone keeps the name";
}

TEST_F(UiPatchPageTest, PageSaveAndInitScreensPixelForPixel) {
    // A fixed name and bank, so that the picture comes out the same in every run.
    patches_->workingNames_[0] = "Pylon Brass";
    ui_->bankPage_->selectedBank_ = 0;
    page().redraw();
    pump();
    draw();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/patch_page"));
    press(ui_->requests_.savePressed_);
    progStep(5);
    draw();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/save_patch"));
    // Init does nothing on the save screen, so the test cancels back to the patch page first.
    softButton(3);
    init();
    draw();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/confirm_init_patch"));
}

TEST_F(UiPatchPageTest, VoiceMetersFillWithEachVoicesLevelInGrey) {
    using Env = Orvo::OnePole;
    struct Row {
        int voice;
        int stage;
        int request;
        float level;
        int grey;
    };
    // A sounding voice's grey runs from 32 at level 0 to 255 at level 1: for 0.5, 32 + 0.5 * 223 =
    // 143.5, expected as 143. An idle voice with no request is black instead.
    const Row rows[] = {
        {0, Env::STAGE_SUSTAIN, Env::REQUEST_NONE, 1.0f, 255},
        {1, Env::STAGE_IDLE, Env::REQUEST_NONE, 0.7f, 0},      // idle: black whatever its level
        {2, Env::STAGE_IDLE, Env::REQUEST_GATE_ON, 0.0f, 32},  // opening and silent: never black
        {3, Env::STAGE_ATTACK, Env::REQUEST_NONE, 0.5f, 143},
        {4, Env::STAGE_RELEASE, Env::REQUEST_NONE, 2.0f, 255},  // clamped
    };
    // Taken before any level is set, to compare with the frame after the meters have been filled.
    const std::uint8_t frame = page().voiceMeter(0).pixel(0, 5);
    for (const Row& r : rows) {
        // The envelope's state is written directly, so no audio has to run to reach a given stage
        // and level.
        Env& envelope = engine_->voices_.voices_[r.voice].vcaEnvelope_;
        envelope.stage_ = r.stage;
        envelope.request_ = r.request;
        envelope.y_ = r.level;
    }
    // The order matters: the engine publishes the levels, the page's update draws them into the
    // meters, and the refresh carries them to the framebuffer.
    engine_->publishVoiceMeters();
    pump();
    ui::refreshDisplayNow();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.voice);
        const auto& meter = page().voiceMeter(r.voice);
        // The grey is reduced to the display's own colour format, because the pixels compared
        // below hold that and not 0 to 255.
        const std::uint8_t grey = lv_color_make(r.grey, r.grey, r.grey).full;
        // Two far corners inside the frame, so a partly filled meter is caught.
        EXPECT_EQ(meter.pixel(1, 1), grey);
        EXPECT_EQ(meter.pixel(13, 10), grey);
        EXPECT_EQ(meter.pixel(0, 5), frame) << "the frame stays";
        // On the display, around the voice's number.
        EXPECT_EQ(platform::framebuffer().pixel(127 + 16 * r.voice + 1, 2 + 1), grey);
        EXPECT_EQ(platform::framebuffer().pixel(127 + 16 * r.voice + 13, 2 + 10), grey);
    }
    // If 32 and 0 became the same display colour, the check that voice 2 is not black would prove
    // nothing.
    EXPECT_NE(lv_color_make(32, 32, 32).full, lv_color_make(0, 0, 0).full);
}

}  // namespace
