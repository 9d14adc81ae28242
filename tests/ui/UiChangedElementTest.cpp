// The changed-element handler, run from another thread as the engine runs it: it ends a
// pending compare once, opens the value screen by request for a shown parameter, and stays
// quiet during a patch recall.
#include <gtest/gtest.h>

#include <thread>

#include "elements/BaseElement.h"
#include "tests/ui/UiMainFixture.h"

namespace {

using uitest::UiMainTest;

class UiChangedElementTest : public UiMainTest {
  protected:
    void SetUp() override {
        UiMainTest::SetUp();
        ui_->init();
        ASSERT_FALSE(panel_->paramPopupElements_.empty());
        shown_ = *panel_->paramPopupElements_.begin();
        panel_->showParamChanges.state_ = 1;
    }
    // Changes an element the way the engine thread does.
    void changeFromOtherThread(BaseElement* e) {
        std::thread engine([this, e] { panel_->changedElementCallback_(e); });
        engine.join();
    }
    BaseElement* shown_ = nullptr;
};

TEST_F(UiChangedElementTest, AShownParameterRequestsTheValueScreenOnItsScreensOnly) {
    struct Row {
        int screen;
        bool showChanges;
        bool requested;
    };
    const Row rows[] = {
        {26, true, true}, {25, true, true}, {1, true, true}, {5, true, false}, {26, false, false}};
    for (const Row& row : rows) {
        ui_->showScreen(row.screen);
        panel_->showParamChanges.state_ = row.showChanges ? 1 : 0;
        ui_->requests_.screenRequest_.clear();
        ui_->valueElement_ = nullptr;
        changeFromOtherThread(shown_);
        EXPECT_EQ(ui_->requests_.screenRequest_.pending(), row.requested) << row.screen;
        if (row.requested) {
            EXPECT_EQ(ui_->requests_.requestedScreen_.get(), 1);
            EXPECT_EQ(ui_->valueElement_.load(), shown_);
            EXPECT_GT(ui_->valueTime_.load(), 0.0f);
        }
    }
    // The pump then opens it.
    panel_->showParamChanges.state_ = 1;
    changeFromOtherThread(shown_);
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 1);
}

TEST_F(UiChangedElementTest, TheFirstPatchEditDuringACompareEndsItOnce) {
    panel_->panelCompareButton.state_ = 1;
    shown_->startupFlag_ = 1;
    ui_->comparePending_ = true;
    changeFromOtherThread(shown_);
    EXPECT_EQ(recalled_, (std::vector<int>{256}));
    // The compare's recall leaves the touched marks as they are.
    EXPECT_EQ(recallClears_, (std::vector<bool>{false}));
    EXPECT_EQ(panel_->panelCompareButton.state_, 0);
    EXPECT_EQ(panel_->panelCompareButton.float_, 0.0f);
    EXPECT_FALSE(ui_->comparePending_);
    changeFromOtherThread(shown_);
    EXPECT_EQ(recalled_.size(), 1u);
}

TEST_F(UiChangedElementTest, ACompareToggleThatAnnouncesItselfDoesNotRecurse) {
    // The compare toggle itself carries the recall flag: switching it off comes back into the
    // handler, which must not switch it again.
    panel_->panelCompareButton.startupFlag_ = 1;
    panel_->panelCompareButton.state_ = 1;
    ui_->comparePending_ = true;
    changeFromOtherThread(&panel_->panelCompareButton);
    EXPECT_EQ(recalled_, (std::vector<int>{256}));
}

TEST_F(UiChangedElementTest, NothingHappensDuringARecall) {
    ui_->recallInProgress_ = true;
    shown_->startupFlag_ = 1;
    ui_->comparePending_ = true;
    changeFromOtherThread(shown_);
    EXPECT_TRUE(recalled_.empty());
    EXPECT_TRUE(ui_->comparePending_);
    EXPECT_FALSE(ui_->requests_.screenRequest_.pending());
}

TEST_F(UiChangedElementTest, NoValueScreenOnTheModMapPageOrForAValueSetFromMidi) {
    ui_->showScreen(27);
    changeFromOtherThread(shown_);
    EXPECT_FALSE(ui_->requests_.screenRequest_.pending());

    ui_->showScreen(26);
    shown_->changeOrigin_ = ORIGIN_MIDI;  // not taken over by the panel
    changeFromOtherThread(shown_);
    EXPECT_FALSE(ui_->requests_.screenRequest_.pending());
    shown_->changeOrigin_ = ORIGIN_PANEL;
    changeFromOtherThread(shown_);
    EXPECT_TRUE(ui_->requests_.screenRequest_.pending());
}

TEST_F(UiChangedElementTest, DestroyingTheUiCutsItsCallbacks) {
    ui_.reset();
    panel_->changedElementCallback_(shown_);  // must not reach the destroyed object
    localizer_.setLanguage(Localizer::FRENCH_LANGUAGE);
}

}  // namespace
