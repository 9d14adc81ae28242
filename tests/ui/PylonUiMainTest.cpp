// The UI main object: the screen table and its construction, showScreen and the previous
// screen, the mode and More-button tables, and the page LEDs after init.
#include "ui/PylonUiMain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "platform/Clock.h"
#include "platform/Framebuffer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenProgPages.h"

namespace {

using uitest::UiMainTest;

// A bare screen in place of screen id, for the framework's own look.
ui::UiScreenBase* installPlainScreen(ui::PylonUiMain& ui, PanelState* panel, Localizer* localizer,
                                     int id) {
    const ui::ui_screen_construction_args_t args{&ui, &ui.styleManager_, panel, nullptr, localizer};
    ui.installScreen(id, std::make_unique<ui::UiScreenBase>(args));
    return ui.screen(id);
}

TEST_F(UiMainTest, InitBuildsEveryScreenOnceInOrderAndShowsThePatchPage) {
    ui_->init();
    std::set<ui::UiScreenBase*> distinct;
    for (int id = 0; id < ui::PylonUiMain::SCREEN_COUNT; ++id) {
        ASSERT_NE(ui_->screen(id), nullptr) << id;
        ASSERT_NE(ui_->screen(id)->screenObject(), nullptr) << id;
        distinct.insert(ui_->screen(id));
    }
    EXPECT_EQ(distinct.size(), 75u);
    const auto& order = ui::screenConstructionOrder();
    EXPECT_EQ(ui_->builtOrder(), std::vector<int>(order.begin(), order.end()));
    EXPECT_EQ((std::vector<int>(order.begin(), order.begin() + 4)), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(order[25], 65);
    EXPECT_EQ(order[74], 74);

    EXPECT_EQ(ui_->currentScreen(), 26);
    EXPECT_EQ(ui_->previousScreen(), 0);
    EXPECT_EQ(ui_->currentMode(), 1);
    EXPECT_EQ(lv_scr_act(), ui_->screen(26)->screenObject());
    EXPECT_EQ(panel_->progPatchButton.ledLevel_, 127);
    for (auto* b : {&panel_->progBankButton, &panel_->progModMapButton, &panel_->progArpButton,
                    &panel_->progSeqButton, &panel_->progStepButton}) {
        EXPECT_EQ(b->ledLevel_, 0);
    }
}

TEST_F(UiMainTest, InitLoadsTheSettingsAndGivesTheBankPageTheirBank) {
    settings_->settings_.bytes[storage::SELECTED_PATCH_BANK] = 3;
    ASSERT_TRUE(settings_->writeFile());
    settings_->settings_.bytes[storage::SELECTED_PATCH_BANK] = 0;
    ui_->init();
    EXPECT_EQ(patches_->currentBank_, 3);
    EXPECT_EQ(ui_->bankPage_->selectedBank_, 3);
}

TEST_F(UiMainTest, ModeTableAndHomePages) {
    ui_->init();
    const int modeScreens[18] = {25, 26, 27, 28, 29, 30, 31, 32, 63,
                                 64, 65, 66, 33, 34, 35, 36, 37, 38};
    for (int mode = 0; mode < 18; ++mode) {
        EXPECT_EQ(ui_->modeScreen(mode), ui_->screen(modeScreens[mode])) << mode;
    }
    for (int mode : {-1, 18, 1000}) EXPECT_EQ(ui_->modeScreen(mode), ui_->screen(26)) << mode;
    // A mode's home page is the page its inputs go to, the bank organiser of mode 16 among
    // them.
    for (int mode = 0; mode < 18; ++mode) EXPECT_EQ(ui::homeScreenForMode(mode), modeScreens[mode]);
    for (int mode : {-3, 18}) EXPECT_EQ(ui::homeScreenForMode(mode), 26) << mode;
}

TEST_F(UiMainTest, MoreButtonTable) {
    struct Row {
        int button, local, global;
    };
    const Row rows[] = {{0, 2, 21},   {1, 3, 22},   {2, 4, 4},    {11, 13, 13}, {12, 14, 23},
                        {13, 15, 24}, {14, 16, 16}, {18, 20, 20}, {19, 57, 57}, {20, 59, 59},
                        {21, 60, 60}, {22, 61, 61}, {23, 0, 0},   {-1, 0, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(ui::PylonUiMain::moreScreenFor(r.button, false), r.local) << r.button;
        EXPECT_EQ(ui::PylonUiMain::moreScreenFor(r.button, true), r.global) << r.button;
    }
}

TEST_F(UiMainTest, ShowScreenKeepsThePreviousScreenPastTheValueAndAssignScreens) {
    ui_->init();
    ui_->showScreen(5);
    EXPECT_EQ(ui_->previousScreen(), 26);
    ui_->showScreen(1);  // the value screen opened over page 5
    EXPECT_EQ(ui_->previousScreen(), 5);
    ui_->showScreen(56);
    EXPECT_EQ(ui_->previousScreen(), 5);
    ui_->showScreen(9);
    EXPECT_EQ(ui_->previousScreen(), 5);
    EXPECT_EQ(ui_->currentScreen(), 9);
    EXPECT_EQ(lv_scr_act(), ui_->screen(9)->screenObject());
    // Showing the current screen or an id outside the table changes nothing.
    ui_->showScreen(9);
    ui_->showScreen(75);
    ui_->showScreen(-1);
    EXPECT_EQ(ui_->currentScreen(), 9);
    EXPECT_EQ(ui_->previousScreen(), 5);
    // Back goes to the home page of the mode: mode 16's is the sequence-bank organiser.
    ui_->setCurrentMode(16);
    ui_->screen(9)->onBack();
    EXPECT_EQ(ui_->currentScreen(), 37);
}

TEST_F(UiMainTest, PageSelectSwitchesModeScreenAndLeds) {
    ui_->init();
    ui_->homePage()->showSeqPage();
    EXPECT_EQ(ui_->currentScreen(), 29);
    EXPECT_EQ(ui_->currentMode(), 4);
    EXPECT_EQ(panel_->progSeqButton.ledLevel_, 127);
    EXPECT_EQ(panel_->progPatchButton.ledLevel_, 0);
}

TEST_F(UiMainTest, SoftButtonsSitAlongTheBottomEdgeAndFollowTheLanguage) {
    ui_->init();
    ui::UiScreenBase* s = installPlainScreen(*ui_, panel_.get(), &localizer_, 39);
    s->makeSoftButton(0, 58);
    s->makeSoftButton(3, 50);
    lv_obj_update_layout(s->screenObject());
    EXPECT_EQ(lv_obj_get_x(s->softButton(0)), 0);
    EXPECT_EQ(lv_obj_get_x(s->softButton(3)), 189);
    EXPECT_EQ(lv_obj_get_y(s->softButton(3)), 64 - 9);
    EXPECT_EQ(s->softButton(1), nullptr);
    lv_obj_t* label = lv_obj_get_child(s->softButton(0), 0);
    EXPECT_STREQ(lv_label_get_text(label), localizer_.lookup(58));
    localizer_.setLanguage(Localizer::FRENCH_LANGUAGE);
    s->refreshSoftButtons();
    EXPECT_STREQ(lv_label_get_text(label), localizer_.lookup(58));
}

TEST_F(UiMainTest, FrameworkScreensPixelForPixel) {
    ui_->init();
    ui::UiScreenBase* confirm = installPlainScreen(*ui_, panel_.get(), &localizer_, 39);
    confirm->makeSoftButton(0, 58);
    confirm->makeSoftButton(3, 50);
    ui_->showScreen(39);
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/screen_soft_buttons"));

    ui_->showPopup(1085);
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/screen_popup"));

    // The screen saver's cover hides everything; panel activity takes it away again.
    ui_->requests_.screenSaverRequest_.raise();
    ui_->pumpOnce();
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/screen_saver"));
    ui_->requests_.panelActivity_.raise();
    ui_->pumpOnce();
    EXPECT_TRUE(lv_obj_has_flag(confirm->cover(), LV_OBJ_FLAG_HIDDEN));
}

TEST_F(UiMainTest, SustainPolarityAtStartUp) {
    struct Row {
        int position;
        float level;
        int positions;
        int after;
    };
    const Row rows[] = {{0, -0.6f, 2, 1}, {0, -0.5f, 2, 0}, {0, -0.6f, 1, 0},
                        {1, -0.4f, 2, 0}, {1, -0.5f, 2, 1}, {1, -0.7f, 2, 1}};
    for (const Row& r : rows) {
        EXPECT_EQ(ui::PylonUiMain::sustainPolarityAfter(r.position, r.level, r.positions), r.after)
            << r.position << " " << r.level;
    }
}

}  // namespace

namespace {

// A UI whose start-up check reads the pedal through level, pumped for 3.3 s of virtual time.
void pumpStartUp(std::unique_ptr<ui::PylonUiMain>& ui, PanelState* panel, Localizer* localizer,
                 std::function<std::optional<float>()> level) {
    platform::VirtualClock clock(platform::VirtualClock::Mode::Manual);
    ui.reset();
    ui::UiNeighbours n;
    n.panelState = panel;
    n.localizer = localizer;
    n.sustainLevel = std::move(level);
    ui = std::make_unique<ui::PylonUiMain>(std::move(n));
    ui->init();
    for (int i = 0; i < 100; ++i) {
        clock.advance(std::chrono::milliseconds(33));
        ui->pumpOnce();
    }
}

TEST_F(UiMainTest, TheStartUpTimerRunsOnceAndTheUiIsTornDownAfterIt) {
    int reads = 0;
    pumpStartUp(ui_, panel_.get(), &localizer_, [&reads]() -> std::optional<float> {
        ++reads;
        return -1.0f;
    });
    EXPECT_EQ(reads, 1);
    ui_.reset();  // the spent timer is not deleted twice
}

// An engine whose first period comes late has read no pedal yet: the check looks again until
// it has a level, then turns the polarity over for a held pedal.
TEST_F(UiMainTest, TheStartUpCheckWaitsForAMeasuredPedalLevel) {
    int reads = 0;
    pumpStartUp(ui_, panel_.get(), &localizer_, [&reads]() -> std::optional<float> {
        if (++reads <= 3) return std::nullopt;
        return -1.0f;
    });
    EXPECT_EQ(reads, 4);
    EXPECT_EQ(panel_->sustainInPolarity.index_.load(), 1);
    EXPECT_EQ(ui_->startupTimer_, nullptr);
    ui_.reset();
}

}  // namespace
