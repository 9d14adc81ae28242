// The screen table: every id built as its class, the references between screens, the MORE
// pages' titles and section elements, and the soft buttons init gives the screens it sets up.
#include <gtest/gtest.h>

#include <functional>

#include "platform/Framebuffer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenConfirmClearKeyMap.h"
#include "ui/UiScreenConfirmInitModMap.h"
#include "ui/UiScreenConfirms.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenMorePages.h"
#include "ui/UiScreenProgPages.h"
#include "ui/UiScreenSeqScreens.h"
#include "ui/UiScreenSystemScreens.h"

namespace {

using namespace ui;

// Checks the wiring the main UI object has after init, which the fixture runs before each test
// body. Ids are resolved to objects and tested by dynamic_cast, and pointers held by screens are
// compared by address with what the table returns, so a second object of the right class would
// still fail. The expected ids, text ids and button addresses are written out as literal rows, so
// a change to the table needs the same change here. The last test goes on to the LVGL buttons and
// compares one rendered screen with a reference picture.
class UiScreenTableTest : public uitest::UiMainTest {
  protected:
    void SetUp() override {
        UiMainTest::SetUp();
        ui_->init();
    }
    // Gives null when the screen is of another class, and passes a null screen through as null.
    // Tests that need a clean stop therefore assert the pointer before they use it.
    template <class T>
    T* at(int id) {
        return dynamic_cast<T*>(ui_->screen(id));
    }
};

// A function template, so that is<X> can be stored as a plain value in the rows below.
// dynamic_cast also accepts derived classes, which is what lets the same check test for a family's
// base class.
template <class T>
bool is(UiScreenBase* s) {
    return dynamic_cast<T*>(s) != nullptr;
}

TEST_F(UiScreenTableTest, EveryIdIsBuiltAsItsClass) {
    // Ids 24 to 74 have a row each; of the lower ids only 1, 2, 8 and 20 do. Several of the others
    // are reached through their titles in the MORE pages test.
    const std::pair<int, std::function<bool(UiScreenBase*)>> rows[] = {
        {1, is<UiScreenValue>},
        {2, is<UiScreenLfo1More>},
        {8, is<UiScreenAssignMore>},
        {20, is<UiScreenOutputMore>},
        {24, is<UiScreenGlobalEg2More>},
        {25, is<UiScreenProgBank>},
        {26, is<UiScreenProgPatch>},
        {27, is<UiScreenProgModMap>},
        {28, is<UiScreenProgArp>},
        {29, is<UiScreenProgSeq>},
        {30, is<UiScreenProgStep>},
        {31, is<UiScreenManualCal>},
        {32, is<UiScreenPanelCal>},
        {33, is<UiScreenProgOrganizeSeq>},
        {34, is<UiScreenProgCopySeq>},
        {35, is<UiScreenProgSaveSeq>},
        {36, is<UiScreenProgSeqBank>},
        {37, is<UiScreenProgOrganizeSeqBank>},
        {38, is<UiScreenProgPanelUpdate>},
        {39, is<UiScreenConfirmClearKeyMap>},
        {40, is<UiScreenConfirmInitPatch>},
        {41, is<UiScreenConfirmInitBank>},
        {42, is<UiScreenConfirmInitModMap>},
        {43, is<UiScreenConfirmInitMore>},
        {44, is<UiScreenConfirmInitSeq>},
        {45, is<UiScreenConfirmSeqPatchLock>},
        {46, is<UiScreenConfirmInitSeqBank>},
        {47, is<UiScreenConfirmTuning>},
        {48, is<UiScreenConfirmAutocal>},
        {49, is<UiScreenConfirmTuneAndCal>},
        {50, is<UiScreenSeqProb>},
        {51, is<UiScreenSeqSettings>},
        {52, is<UiScreenSeqView>},
        {53, is<UiScreenSeqGesture>},
        {54, is<UiScreenSeqChain>},
        {55, is<UiScreenSeqParamRec>},
        {56, is<UiScreenAssign>},
        {57, is<UiScreenMidi>},
        {58, is<UiScreenMidiMonitor>},
        {59, is<UiScreenCv>},
        {60, is<UiScreenMenu>},
        {61, is<UiScreenTuningMenu>},
        {62, is<UiScreenEditName>},
        {63, is<UiScreenProgOrganizePatch>},
        {64, is<UiScreenProgOrganizeBank>},
        {65, is<UiScreenProgSavePatch>},
        {66, is<UiScreenProgCopyPatch>},
        {67, is<UiScreenArrangement>},
        {68, is<UiScreenChordLearn>},
        {69, is<UiScreenTuning>},
        {70, is<UiScreenAutoCal>},
        {71, is<UiScreenCvCal>},
        {72, is<UiScreenClockTest>},
        {73, is<UiScreenOledTest>},
        {74, is<UiScreenFwUpdate>},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the streamed id tells
    // which row failed.
    for (const auto& [id, check] : rows) EXPECT_TRUE(check(ui_->screen(id))) << id;
    // The families the system relies on.
    for (int id : {2, 13, 24, 50, 51, 57, 59, 60, 61})
        EXPECT_TRUE(is<UiScreenMoreBase>(ui_->screen(id))) << id;
    // The organise pages are later fetched through this base class, so a page that stopped
    // deriving from it would come back as null there.
    for (int id : {33, 37, 63, 64})
        EXPECT_TRUE(is<UiScreenProgOrganizeBase>(ui_->screen(id))) << id;
    for (int id : {47, 48, 49}) EXPECT_TRUE(is<UiScreenConfirmTuningBase>(ui_->screen(id))) << id;
    // Modes 0 to 17 must each lead to some screen; which one is not checked here.
    for (int mode = 0; mode < 18; ++mode) EXPECT_NE(ui_->modeScreen(mode), nullptr);

    // The main object keeps direct pointers to some screens. They must be the table's own objects,
    // or a change made through the pointer would not reach the screen that is shown.
    EXPECT_EQ(ui_->valueScreen_, ui_->screen(1));
    EXPECT_EQ(ui_->assignMorePage_, ui_->screen(8));
    EXPECT_EQ(ui_->bankPage_, ui_->screen(25));
    EXPECT_EQ(ui_->patchPage_, ui_->screen(26));
    EXPECT_EQ(ui_->modMapPage_, ui_->screen(27));
    EXPECT_EQ(ui_->confirmInitMoreScreen_, ui_->screen(43));
    EXPECT_EQ(ui_->assignScreen_, ui_->screen(56));
    EXPECT_EQ(ui_->editNameScreen_, ui_->screen(62));
}

TEST_F(UiScreenTableTest, ScreensHoldTheirReferences) {
    auto* editName = at<UiScreenEditName>(62);
    auto* bank = at<UiScreenProgBank>(25);
    auto* savePatch = at<UiScreenProgSavePatch>(65);
    auto* saveSeq = at<UiScreenProgSaveSeq>(35);
    auto* tuning = at<UiScreenTuning>(69);
    // Stops here if one of the five is missing. A null expected value would otherwise compare
    // equal to a reference that was never set, and the checks below would pass for the wrong
    // reason.
    ASSERT_TRUE(editName && bank && savePatch && saveSeq && tuning);

    // The address operator gives the object the member refers to. Four pages must yield the same
    // save-patch screen, so what is set on it through one page is seen by the others.
    EXPECT_EQ(&bank->savePatchScreen_, savePatch);
    EXPECT_EQ(bank->editNameScreen_, editName);
    EXPECT_EQ(bank->confirmInitBankScreen_, ui_->screen(41));
    auto* patch = at<UiScreenProgPatch>(26);
    EXPECT_EQ(&patch->savePatchScreen_, savePatch);
    EXPECT_EQ(patch->editNameScreen_, editName);
    EXPECT_EQ(patch->copyPatchScreen_, ui_->screen(66));
    EXPECT_EQ(patch->bankPage_, bank);
    EXPECT_EQ(&at<UiScreenProgModMap>(27)->savePatchScreen_, savePatch);
    EXPECT_EQ(&at<UiScreenProgArp>(28)->savePatchScreen_, savePatch);
    auto* seq = at<UiScreenProgSeq>(29);
    // The same sharing for sequences: this page and the step page below refer to one save-sequence
    // screen.
    EXPECT_EQ(&seq->saveSeqScreen_, saveSeq);
    EXPECT_EQ(seq->editNameScreen_, editName);
    EXPECT_EQ(seq->copySeqScreen_, ui_->screen(34));
    EXPECT_EQ(seq->chainScreen_, ui_->screen(54));
    EXPECT_EQ(seq->patchLockScreen_, ui_->screen(45));
    EXPECT_EQ(seq->initSeqScreen_, ui_->screen(44));
    auto* step = at<UiScreenProgStep>(30);
    EXPECT_EQ(&step->saveSeqScreen_, saveSeq);
    EXPECT_EQ(step->probScreen_, ui_->screen(50));
    EXPECT_EQ(step->paramRecScreen_, ui_->screen(55));
    EXPECT_EQ(saveSeq->editNameScreen_, editName);
    auto* seqBank = at<UiScreenProgSeqBank>(36);
    EXPECT_EQ(seqBank->editNameScreen_, editName);
    EXPECT_EQ(seqBank->confirmInitSeqBankScreen_, ui_->screen(46));
    EXPECT_EQ(savePatch->editNameScreen_, editName);
    EXPECT_EQ(savePatch->bankPage_, bank);
    EXPECT_EQ(at<UiScreenProgCopyPatch>(66)->bankPage_, bank);
    EXPECT_EQ(at<UiScreenAssign>(56)->modMapPage_, ui_->screen(27));
    EXPECT_EQ(at<UiScreenConfirmTuning>(47)->tuningScreen_, tuning);
    // Null is the expected value here, while the confirmations 47 and 49 both hold the tuning
    // screen. Code common to the three must not count on the pointer.
    EXPECT_EQ(at<UiScreenConfirmAutocal>(48)->tuningScreen_, nullptr);
    EXPECT_EQ(at<UiScreenConfirmTuneAndCal>(49)->tuningScreen_, tuning);
    EXPECT_EQ(at<UiScreenTuningMenu>(61)->tuningScreen_, tuning);
    EXPECT_EQ(at<UiScreenProgOrganizePatch>(63)->bankPage_, bank);
    EXPECT_EQ(at<UiScreenProgOrganizeBank>(64)->bankPage_, bank);
    // This page has no patch bank page to refer to, unlike the patch and bank organise pages
    // above, which share screen 25.
    EXPECT_EQ(at<UiScreenProgOrganizeSeqBank>(37)->bankPage_, nullptr);
}

TEST_F(UiScreenTableTest, OrganisePagesAndTuningConfirmationsCarryTheirTexts) {
    // The title ids do not rise with the screen ids: 33 and 37 have 925 and 926, while 63 and 64
    // have the lower 923 and 924.
    const std::pair<int, int> organise[] = {{33, 925}, {37, 926}, {63, 923}, {64, 924}};
    for (const auto& [id, title] : organise) {
        auto* page = at<UiScreenProgOrganizeBase>(id);
        ASSERT_NE(page, nullptr) << id;
        EXPECT_EQ(page->titleTextId(), title) << id;
        // The values 0 to 7 are cast to OrganizeState, and the page must hold a state object for
        // each. The assertion comes first because the next check dereferences the state.
        for (int i = 0; i < 8; ++i) {
            auto* state = page->state(static_cast<OrganizeState>(i));
            ASSERT_NE(state, nullptr) << id << " " << i;
            EXPECT_EQ(state->screen(), page) << "a state handed in is bound to its page";
        }
    }
    // Each row is id, title and duration text. The two text ids run side by side five apart, as in
    // 1014 and 1019, so a swapped pair shows up at once.
    const std::tuple<int, int, int> confirms[] = {
        {47, 1014, 1019}, {48, 1015, 1020}, {49, 1016, 1021}};
    for (const auto& [id, title, duration] : confirms) {
        auto* page = at<UiScreenConfirmTuningBase>(id);
        EXPECT_EQ(page->titleTextId(), title);
        EXPECT_EQ(page->durationTextId(), duration);
    }
    // 72 is also the title id expected of screen 2 in the next test. The page pointer is still
    // null because no MORE page has asked for an init yet.
    EXPECT_EQ(at<UiScreenConfirmInitMore>(43)->pageTextId(), 72);
    EXPECT_EQ(at<UiScreenConfirmInitMore>(43)->page(), nullptr);
}

TEST_F(UiScreenTableTest, MorePagesHaveTheirTitlesAndMoreButtons) {
    PanelState& p = *panel_;
    // Each row is id, title and the panel button tied to the page. The addresses are taken from
    // the fixture's own panel, so the check holds only if the UI was given that same panel.
    // Screens 50 and 51 expect null, having no panel button.
    const std::tuple<int, int, GlobalPanelToggle*> rows[] = {
        {2, 72, &p.lfo1MoreButton},
        {3, 73, &p.lfo2MoreButton},
        {4, 74, &p.pitchLfoMoreButton},
        {8, 78, &p.assignMoreButton},
        {13, 82, &p.filtersMoreButton},
        {14, 88, &p.filterEgMoreButton},
        {15, 87, &p.ampEgMoreButton},
        {19, 96, &p.delayMoreButton},
        {20, 99, &p.outputMoreButton},
        {21, 100, &p.lfo1MoreButton},
        {22, 101, &p.lfo2MoreButton},
        {23, 102, &p.filterEgMoreButton},
        {24, 103, &p.ampEgMoreButton},
        {57, 317, &p.midiButton},
        {59, 318, &p.cvButton},
        {60, 319, &p.menuButton},
        {61, 322, &p.tuningButton},
        {50, 550, nullptr},
        {51, 577, nullptr},
    };
    for (const auto& [id, title, button] : rows) {
        auto* page = at<UiScreenMoreBase>(id);
        ASSERT_NE(page, nullptr) << id;
        EXPECT_EQ(page->titleTextId(), title) << id;
        EXPECT_EQ(page->moreButton(), button) << id;
    }
    // The global pages share the element, not the object.
    for (const auto& [global, local] : {std::pair{21, 2}, {22, 3}, {23, 14}, {24, 15}}) {
        EXPECT_NE(ui_->screen(global), ui_->screen(local));
    }
}

TEST_F(UiScreenTableTest, SoftButtonsOfTheScreensInitSetsUp) {
    // Each row is an id and the text ids of its four soft buttons from left to right, where 0
    // stands for no button. Screen 40 fills the row with 65, 63, 64 and 50; screen 4 has none.
    const std::pair<int, std::array<int, 4>> rows[] = {
        {2, {43, 0, 0, 0}},   {4, {0, 0, 0, 0}},      {21, {43, 0, 0, 0}},  {57, {969, 0, 0, 0}},
        {39, {58, 0, 0, 50}}, {40, {65, 63, 64, 50}}, {41, {58, 0, 0, 50}}, {42, {58, 0, 0, 50}},
        {43, {58, 0, 0, 50}}, {44, {941, 0, 0, 50}},  {46, {58, 0, 0, 50}}, {51, {0, 0, 0, 552}},
        {52, {0, 0, 0, 41}},
    };
    for (const auto& [id, texts] : rows) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(ui_->screen(id)->softButtonText(i), texts[i]) << id << " button " << i;
            // Checks both directions: a text id of 0 must come with no button object, and any
            // other id must come with one. A button without a text fails as well as a text without
            // a button.
            EXPECT_EQ(ui_->screen(id)->softButton(i) != nullptr, texts[i] != 0) << id << " " << i;
        }
    }
    // The global pages and the settings page show their button pressed, the timbre pages not.
    auto pressed = [this](int id, int i) {
        // The button must exist before its state is read. For 2, 21 and 51 the rows above show
        // that it does at the index asked for.
        return lv_obj_has_state(ui_->screen(id)->softButton(i), LV_STATE_PRESSED);
    };
    EXPECT_FALSE(pressed(2, 0));
    EXPECT_TRUE(pressed(21, 0));
    EXPECT_TRUE(pressed(24, 0));
    EXPECT_TRUE(pressed(51, 3));

    // The comparison reads the framebuffer, so the screen is shown and the display refreshed
    // first; otherwise the picture could still be that of an earlier screen.
    ui_->showScreen(40);
    refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/screen_init_patch"));
}

}  // namespace
