// The chain screen over a real sequencer (its router passes run by hand): which cells the
// encoder reaches, the data knob's edits, CLEAR, RND and ONE SHOT, following the played entry
// while the sequencer runs, and the bank it names being the bank whose chain it edits.
#include <gtest/gtest.h>

#include <string>

#include "midi/MidiScheduler.h"
#include "platform/Framebuffer.h"
#include "sequencer/Sequencer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenProgPages.h"
#include "ui/UiScreenSeqScreens.h"

namespace {

using ui::UiScreenSeqChain;

constexpr int CHAIN_SCREEN = 54;

class UiChainScreenTest : public uitest::UiMainWithEngineTest {
  protected:
    void SetUp() override {
        UiMainWithEngineTest::SetUp();
        ui_->sequencer_ = &sequencer_;
        screen_ = static_cast<UiScreenSeqChain*>(ui_->screen(CHAIN_SCREEN));
    }
    void open() {
        ui_->showScreen(CHAIN_SCREEN);
        pump();
    }
    void pump() { ui_->pumpOnce(); }
    void soft(int i) {
        ui_->requests_.softButtonPressed_[i].raise();
        pump();
    }
    // One encoder detent forward or back.
    void encoder(bool forward) {
        if (forward) {
            lv_group_focus_next(screen_->group());
        } else {
            lv_group_focus_prev(screen_->group());
        }
        pump();
    }
    // The data knob leaves the chain entry element at v.
    void turn(int v) {
        auto* element = static_cast<GlobalVirtualDiscreteRange*>(engine_->encoderTarget_.load());
        ASSERT_EQ(element, &panel_->seqChainLength);
        element->setIntValue(v);
        pump();
    }
    std::array<std::int32_t, 8>& chain(int bank) {
        return sequencer_.banks()[bank].settings.ChainOrder;
    }
    static std::string text(lv_obj_t* label) { return lv_label_get_text(label); }
    static bool hidden(lv_obj_t* o) { return lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN); }
    void routerPass() { sequencer_.update(++tick_); }

    MidiScheduler scheduler_;
    Sequencer sequencer_{scheduler_};
    UiScreenSeqChain* screen_ = nullptr;
    std::uint32_t tick_ = 0;
};

TEST_F(UiChainScreenTest, AnEmptyChainReachesOnlyCellZeroUntilItIsFilled) {
    open();
    EXPECT_EQ(screen_->focusedCell(), 0);
    EXPECT_EQ(engine_->encoderTarget_.load(), &panel_->seqChainLength);
    for (bool forward : {true, false}) {
        encoder(forward);
        EXPECT_EQ(screen_->focusedCell(), 0);
    }
    turn(4);
    EXPECT_EQ(chain(0)[0], 4);
    EXPECT_EQ(text(screen_->numberLabel(0)), "5");
    EXPECT_FALSE(hidden(screen_->numberLabel(0)));
    EXPECT_TRUE(hidden(screen_->dashLabel(0)));
    EXPECT_TRUE(hidden(screen_->numberLabel(1)));

    // Cell 1 (the first empty entry) is reachable now; past it the focus wraps to cell 0, and
    // back from cell 0 it lands on the first empty entry.
    encoder(true);
    EXPECT_EQ(screen_->focusedCell(), 1);
    EXPECT_EQ(panel_->seqChainLength.value_.load(), -1) << "the element shows the empty entry";
    encoder(true);
    EXPECT_EQ(screen_->focusedCell(), 0);
    EXPECT_EQ(panel_->seqChainLength.value_.load(), 4);
    encoder(false);
    EXPECT_EQ(screen_->focusedCell(), 1);

    // Turning the control down to -1 never empties an entry.
    encoder(false);
    turn(-1);
    EXPECT_EQ(chain(0)[0], 4);
}

TEST_F(UiChainScreenTest, ClearEmptiesEveryEntryAndRandomFillsThemAll) {
    chain(0) = {2, 7, 9, -1, -1, -1, -1, -1};
    open();
    encoder(true);
    encoder(true);
    ASSERT_EQ(screen_->focusedCell(), 2);
    soft(0);  // CLEAR: cell 2 is no longer reachable, the focus moves to cell 0
    for (int e : chain(0)) EXPECT_EQ(e, -1);
    EXPECT_EQ(screen_->focusedCell(), 0);
    EXPECT_EQ(panel_->seqChainLength.value_.load(), -1);
    EXPECT_FALSE(hidden(screen_->dashLabel(2)));

    soft(2);  // RND
    for (int e : chain(0)) {
        EXPECT_GE(e, 0);
        EXPECT_LT(e, 16);
    }
    for (int i = 1; i < 8; ++i) {
        encoder(true);
        EXPECT_EQ(screen_->focusedCell(), i);
    }
    encoder(true);
    EXPECT_EQ(screen_->focusedCell(), 0);
}

TEST_F(UiChainScreenTest, OneShotTogglesTheBanksFlagAndItsButtonFollows) {
    sequencer_.banks()[0].settings.ChainOneShot = true;
    open();
    EXPECT_TRUE(screen_->softButtonPressed(1));
    EXPECT_TRUE(screen_->softButtonPressed(3));
    soft(1);
    EXPECT_FALSE(sequencer_.banks()[0].settings.ChainOneShot);
    EXPECT_FALSE(screen_->softButtonPressed(1));
    soft(1);
    EXPECT_TRUE(sequencer_.banks()[0].settings.ChainOneShot);
    EXPECT_TRUE(screen_->softButtonPressed(1));
    soft(3);  // SEQ CHAIN: back to the current program page
    EXPECT_EQ(ui_->currentScreen(), ui::homeScreenForMode(ui_->currentMode()));
}

TEST_F(UiChainScreenTest, RunningSequencerIsFollowedAndStoppingReturnsToEditingAtCellZero) {
    chain(0) = {1, 2, 3, -1, -1, -1, -1, -1};
    sequencer_.settings().chainMode.store(true);
    sequencer_.requestPlayPosition(0, 2);
    routerPass();
    ASSERT_EQ(sequencer_.playChainEntry(), 2);
    open();
    encoder(true);
    ASSERT_EQ(screen_->focusedCell(), 1);

    sequencer_.settings().playRequest.store(true);  // the transport as asked for
    pump();
    EXPECT_EQ(screen_->followMode_, 1);
    EXPECT_EQ(screen_->focusedCell(), 2) << "the played entry";
    EXPECT_EQ(engine_->encoderTarget_.load(), nullptr);
    EXPECT_EQ(screen_->group(), nullptr);
    panel_->seqChainLength.setIntValue(9);
    pump();
    EXPECT_EQ(chain(0)[2], 3) << "nothing is edited while following";

    sequencer_.settings().playRequest.store(false);
    pump();
    EXPECT_EQ(screen_->followMode_, 0);
    EXPECT_EQ(screen_->group(), screen_->cellGroup_);
    EXPECT_EQ(screen_->focusedCell(), 0);
    EXPECT_EQ(panel_->seqChainLength.value_.load(), 1);
    EXPECT_EQ(chain(0)[0], 1);
}

// The sequencer plays and edits the chain of its current bank; the screen names that bank, also
// when the sequence pages address another one or the current bank changes under it.
TEST_F(UiChainScreenTest, NamesTheBankWhoseChainItEdits) {
    // Bank 6 plays while the sequence pages' program buttons address bank 1.
    sequencer_.postCommand(SeqCommand::Load, {0, 0, 5, 2});
    routerPass();
    ASSERT_EQ(sequencer_.currentBank(), 5);
    ui_->seqNextBank_ = 0;
    chain(5) = {3, 4, -1, -1, -1, -1, -1, -1};
    open();
    EXPECT_EQ(text(screen_->bankLabel()), "BANK:06");
    EXPECT_EQ(text(screen_->titleLabel()), "SELECT SEQ CHAIN ORDER");
    EXPECT_EQ(text(screen_->numberLabel(1)), "5");
    encoder(true);
    encoder(true);
    turn(11);
    EXPECT_EQ(chain(5)[2], 11);
    EXPECT_EQ(chain(0)[2], -1);
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/seq_chain"));

    // A load from another bank while the screen is shown: it names and edits that bank.
    sequencer_.postCommand(SeqCommand::Load, {0, 0, 8, 0});
    routerPass();
    pump();
    EXPECT_EQ(text(screen_->bankLabel()), "BANK:09");
    EXPECT_TRUE(hidden(screen_->numberLabel(0)));
    EXPECT_EQ(chain(8)[2], -1) << "the control's value stays out of the new bank's chain";
    EXPECT_EQ(screen_->focusedCell(), 0);
}

}  // namespace
