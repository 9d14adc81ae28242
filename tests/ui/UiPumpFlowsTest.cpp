// The pump's flows that reach the patch store, the engine and the router: patch recall by
// program change and by the sequencer, the program change sent back, init on the name editor
// and with a MORE button, and the panel-controller update.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <array>
#include <string>

#include "contracts/EngineMessages.h"
#include "engine/RtChannels.h"
#include "platform/MessageQueue.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiScreenConfirms.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenProgPages.h"

namespace {

// Stages a request by flag, queue message or direct call, steps the pump by hand with pumpOnce(),
// and looks at what reached the patch store, the engine, the router queue and the panel. Because
// the tests step the loop themselves, a flow that needs several loops can be checked between them.
// Slots are counted as bank * 16 + patch, and recalled_ collects the slots that were recalled. A
// request's arguments are set before its flag is raised, so they are in place when the pump serves
// it.
class UiPumpFlowsTest : public uitest::UiMainWithEngineTest {};

TEST_F(UiPumpFlowsTest, AProgramChangeRecallsTheSlotAndRefreshesTheBankAndPatchPages) {
    patches_->currentBank_ = 1;
    patches_->currentPatch_ = 2;
    // Slot 1 * 16 + 2 = 18 is the patch being left. Its stored and working names differ, so that
    // giving up the edited name can be seen.
    patches_->patchNames_[18] = "STORED";
    patches_->workingNames_[18] = "EDITED";
    const int queue = platform::mqOpen(ui::PylonUiMain::ROUTER_TO_UI_QUEUE, O_WRONLY | O_NONBLOCK);
    // Bank 4, patch 7 and a zero third byte: slot 4 * 16 + 7 = 71.
    const std::array<char, 3> m = {4, 7, 0};
    ASSERT_EQ(platform::mqSend(queue, m.data(), m.size(), 0), 0);
    ui_->pumpOnce();
    platform::mqClose(queue);

    EXPECT_EQ(patches_->workingNames_[18], "STORED") << "the patch left keeps its stored name";
    EXPECT_EQ(patches_->currentBank_, 4);
    EXPECT_EQ(patches_->currentPatch_, 7);
    EXPECT_EQ(recalled_, (std::vector<int>{4 * 16 + 7}));
    EXPECT_TRUE(ui_->patchPage_->refreshRequest_);
    EXPECT_TRUE(ui_->bankPage_->refreshRequest_);
    EXPECT_EQ(ui_->bankPage_->selectedBank_, 4);
}

TEST_F(UiPumpFlowsTest, ASequencerPatchLoadIsSentOnAsAProgramChangeOnlyWhenAsked) {
    const int router = platform::mqOpen(ui::PylonUiMain::UI_TO_ROUTER_QUEUE, O_RDONLY | O_NONBLOCK);
    ASSERT_GE(router, 0);
    struct Row {
        bool send;
        int bank, patch;
        int slot;
    };
    // Slots 2 * 16 + 3 = 35 and 5 * 16 + 6 = 86. Bank 20 is out of range, so the last row recalls
    // slot 0.
    const Row rows[] = {{true, 2, 3, 35}, {false, 5, 6, 86}, {true, 20, 3, 0}};
    for (const Row& r : rows) {
        panel_->sendProgramChange.state_ = r.send ? 1 : 0;
        // Set again for each row, because the load of the row before has put the page back to
        // Normal.
        ui_->bankPage_->changeState(ui::ProgBankMode::CopySelectingDest);
        ui_->onSequencerLoadPatch(r.bank, r.patch);
        ui_->pumpOnce();
        EXPECT_EQ(recalled_.back(), r.slot);
        EXPECT_EQ(ui_->bankPage_->selectedBank_, r.slot / 16);
        EXPECT_EQ(ui_->bankPage_->currentIndex(), ui::ProgBankMode::Normal)
            << "a pending bank operation is abandoned";
        std::array<char, 3> sent{};
        // The queue was opened non-blocking, so the row that sends nothing gets a negative result
        // at once instead of hanging the test. Reading in each row also keeps one row's message
        // from being taken for the next one's.
        const auto n = platform::mqReceive(router, sent.data(), sent.size(), nullptr);
        if (r.send) {
            ASSERT_EQ(n, 3);
            // The requested numbers, not the clamped ones.
            EXPECT_EQ(sent, (std::array<char, 3>{static_cast<char>(r.bank),
                                                 static_cast<char>(r.patch), 0}));
        } else {
            EXPECT_LT(n, 0);
        }
    }
    platform::mqClose(router);
}

TEST_F(UiPumpFlowsTest, InitOnTheNameEditorDeletesOrInsertsAtTheCursor) {
    auto* editor = ui_->editNameScreen_;
    // A letter is stored as its place in the alphabet, A = 1 up to P = 16 here, and 0 is the blank
    // that cells() shows as '_'. The text needs 16 characters, since the loop reads that many.
    auto setCells = [this](const std::string& text) {
        for (int i = 0; i < 16; ++i)
            panel_->nameCharacter[static_cast<std::size_t>(i)].setIntValue(
                text[static_cast<std::size_t>(i)] - 'A' + 1);
    };
    auto cells = [this] {
        std::string text;
        for (auto& c : panel_->nameCharacter)
            text += c.value_ == 0 ? '_' : static_cast<char>('A' + c.value_ - 1);
        return text;
    };
    auto init = [this] {
        ui_->requests_.initPressed_.raise();
        ui_->pumpOnce();
        ui_->requests_.initReleased_.raise();
        ui_->pumpOnce();
    };
    ui_->showScreen(62);
    setCells("ABCDEFGHIJKLMNOP");
    // The cursor is on C. Without shift that cell is removed, D to P move one to the left and the
    // last cell becomes blank.
    editor->cursor_ = 2;
    init();
    EXPECT_EQ(cells(), "ABDEFGHIJKLMNOP_");

    setCells("ABCDEFGHIJKLMNOP");
    editor->maxLength_ = 8;
    panel_->shiftButton.state_ = 1;
    init();
    EXPECT_EQ(cells(), "AB_CDEFG________")
        << "a blank at the cursor, the cells past the length blank";

    // Elsewhere init leaves the cells alone.
    panel_->shiftButton.state_ = 0;
    ui_->showScreen(26);
    setCells("ABCDEFGHIJKLMNOP");
    init();
    EXPECT_EQ(cells(), "ABCDEFGHIJKLMNOP");
}

TEST_F(UiPumpFlowsTest, InitHeldWithAMoreButtonHandsTheConfirmationItsPage) {
    ui::UiRequests& r = ui_->requests_;
    // The press gets a loop of its own, so that init already counts as held when the MORE request
    // arrives. The confirmation is checked after the release has been pumped too.
    r.initPressed_.raise();
    ui_->pumpOnce();
    r.moreButton_.set(12);  // VCF EG
    r.moreRequest_.raise();
    ui_->pumpOnce();
    r.initReleased_.raise();
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 43);
    EXPECT_EQ(ui_->confirmInitMoreScreen_->pageTextId(), 88);
    // MORE button 12 belongs to screen 12 + 2 = 14, the page the confirmation has to act on.
    EXPECT_EQ(ui_->confirmInitMoreScreen_->page(), ui_->screen(14));
    EXPECT_EQ(ui::PylonUiMain::initPageText(18), 99);
    EXPECT_EQ(ui::PylonUiMain::initPageText(19), 0);
}

TEST_F(UiPumpFlowsTest, APanelUpdateWaitsForTheVersionAndRunsOnlyForAnOldOne) {
    ui::UiRequests& r = ui_->requests_;
    r.panelUpdateRequest_.raise();
    processor_->panelVersion_ = 0;
    ui_->pumpOnce();
    EXPECT_TRUE(r.panelUpdateRequest_.pending()) << "no version yet: asked again next loop";
    EXPECT_EQ(ui_->currentScreen(), 26);

    // Version 4 uses the request up without leaving the home screen, while version 2 below starts
    // the update. The flag has to be raised again for that, as this loop has lowered it.
    processor_->panelVersion_ = 4;
    ui_->pumpOnce();
    EXPECT_FALSE(r.panelUpdateRequest_.pending());
    EXPECT_EQ(ui_->currentScreen(), 26);

    processor_->panelVersion_ = 2;
    r.panelUpdateRequest_.raise();
    ui_->pumpOnce();
    EXPECT_TRUE(ui_->panelUpdateRunning_);
    EXPECT_EQ(ui_->currentScreen(), 38);
    EXPECT_EQ(ui_->currentMode(), 17);
    EXPECT_EQ(panel_->progPatchButton.ledLevel_, 127);
    UiEngineCommand command;
    // Read from the engine's end of the command channel: starting the update must also tell the
    // engine, not just change the screen and the lights.
    EXPECT_TRUE(receiveRtMessage(engineEnd_, command));
    EXPECT_EQ(command.command, 2);
}

TEST_F(UiPumpFlowsTest, AScreenSwitchTakesTheElementOffTheEncoder) {
    // Planted by hand, so that the repeated switch to screen 26 can be seen to leave it alone and
    // the real switch to clear it.
    engine_->encoderTarget_ = &panel_->lfo1MoreButton;
    ui_->showScreen(26);  // already current: nothing happens
    EXPECT_NE(engine_->encoderTarget_.load(), nullptr);
    ui_->showScreen(20);  // a More page without rows
    EXPECT_EQ(engine_->encoderTarget_.load(), nullptr);
    ui_->showScreen(5);  // a page with rows hands its first row's element on
    EXPECT_EQ(engine_->encoderTarget_.load(), &panel_->modulationOscillatorGlide);
}

// A section button pressed in the period of a voice-split change used to be lost: the pump
// now holds it back until the change is over.
TEST_F(UiPumpFlowsTest, ASectionButtonDuringATimbreChangeIsServedOnceItIsOver) {
    ASSERT_EQ(ui_->currentScreen(), 26);
    engine_->timbreChangePending_ = 1;
    // Called directly in the engine's place. The button is pressed once, so the screen change in
    // the second loop can only come from the request held back in the first.
    engine_->callbacks_.progStateButtonCallback_(static_cast<ProgStateButton>(0));
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 26) << "held back";
    engine_->timbreChangePending_ = 0;
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 25);
    EXPECT_EQ(ui_->currentMode(), 0);
}

}  // namespace
