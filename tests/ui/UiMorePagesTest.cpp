// The More pages over a real engine object: every page as it first appears, the rows' elements,
// focus and the endless encoder, the scroll thumb, G MOD EDIT, the page-specific rows and the
// init confirmation of a page.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "contracts/EngineMessages.h"
#include "engine/RtChannels.h"
#include "platform/Clock.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiMorePageRows.h"
#include "ui/UiScreenConfirms.h"
#include "ui/UiScreenMorePages.h"
#include "ui/UiScreenProgPages.h"

namespace {

// Screen ids of the More pages. The row-name test and the picture test both loop over this list,
// so a page that is not listed is not checked by either.
constexpr int MORE_PAGE_IDS[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 57, 59};

// Opens More pages by screen id on a clock that moves only when a test advances it. A test focuses
// a row, pumps once, and then reads the list, the scroll thumb or the element the data knob would
// edit.
class UiMorePagesTest : public uitest::UiMainWithEngineTest {
  protected:
    // Lets the list's scrolling run out on the frozen clock, so pictures do not depend on the
    // machine's speed.
    void settle() {
        // Forty steps of 25 ms make one second of display time. The clock moves before each
        // handler call, because LVGL advances its animations by the time passed since the previous
        // call.
        for (int i = 0; i < 40; ++i) {
            clock_.advance(std::chrono::milliseconds(25));
            lv_timer_handler();
        }
    }
    // The cast is unchecked, so pass only ids of More pages. Other screens, such as 26 or 43, are
    // reached through ui_->screen().
    ui::UiScreenMoreBase* page(int id) {
        return static_cast<ui::UiScreenMoreBase*>(ui_->screen(id));
    }
    // Null while a button row has the focus or no More page is in front, since the data knob then
    // has nothing to edit.
    BaseElement* target() { return engine_->encoderTarget_.load(); }
    // Rows are counted as displayed, button rows included, so an index here can lie beyond the end
    // of elements(). The layout is brought up to date at once, so a pump that follows works with
    // the new positions.
    void focusRow(ui::UiScreenMoreBase* p, int row) {
        lv_group_focus_obj(p->list().rowObject(static_cast<unsigned>(row)));
        lv_obj_update_layout(p->screenObject());
    }
    // A member, so it exists before SetUp builds the UI and the display runs on manual time from
    // the start.
    platform::VirtualClock clock_{platform::VirtualClock::Mode::Manual};
    std::vector<std::string> rowNames(int id) {
        std::vector<std::string> names;
        for (BaseElement* e : page(id)->list().elements()) names.emplace_back(e->displayName());
        return names;
    }
};

TEST_F(UiMorePagesTest, EveryRowNameIsAnElementOfThePanel) {
    for (int id : MORE_PAGE_IDS) {
        // The rows are found on the panel by name, so a misspelt name in the table would come back
        // as null.
        for (const char* name : ui::morePageRowNames(id)) {
            EXPECT_NE(panel_->element(name), nullptr) << id << " " << name;
        }
        // Only parameter rows have elements. A page with button rows therefore has a higher
        // rowCount() than elements().size().
        EXPECT_EQ(page(id)->list().elements().size(), ui::morePageRowNames(id).size()) << id;
    }
    EXPECT_EQ(page(20)->list().rowCount(), 0);
    EXPECT_EQ(rowNames(7), (std::vector<std::string>{"GLIDE", "1>2 FM MIN AMT", "1>2 FM MAX AMT",
                                                     "2>1 FM MIN AMT", "2>1 FM MAX AMT"}));
    EXPECT_EQ(rowNames(3).front(), "USER WAVE");
    EXPECT_EQ(rowNames(3).back(), "ASSIGN POLARITY");
    // Button rows follow the parameter rows; the clock page's auto-source row follows row 0.
    EXPECT_EQ(page(16)->list().rowCount(), 5);
    EXPECT_EQ(page(17)->list().rowCount(), 2);
    EXPECT_EQ(page(57)->list().rowCount(), 13);
    EXPECT_EQ(page(9)->list().rowCount(), 11);
}

TEST_F(UiMorePagesTest, EveryPageAsItFirstAppearsPixelForPixel) {
    for (int id : MORE_PAGE_IDS) {
        ui_->showScreen(id);
        // The pump brings the texts and thumb up to date, then the forced refresh draws them into
        // the framebuffer that is compared.
        ui_->pumpOnce();
        ui::refreshDisplayNow();
        EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(),
                                                  "ui/more_page_" + std::to_string(id)));
    }
}

TEST_F(UiMorePagesTest, TheEncoderMovesTheFocusAndTheDataKnobEditsTheFocusedRow) {
    ui::UiScreenMoreBase* lfo2 = page(3);
    ui_->showScreen(3);
    EXPECT_EQ(panel_->lfo2MoreButton.ledLevel_, 127);
    // Showing a page puts the focus on its first row, so the data knob edits that element without
    // any turn of the encoder.
    EXPECT_EQ(target(), &panel_->lfo2UserWaveform);
    focusRow(lfo2, 4);
    EXPECT_EQ(lfo2->list().focusedIndex(), 4);
    EXPECT_EQ(target(), lfo2->list().elements()[4]);
    ui_->pumpOnce();
    // The thumb travels 38 pixels from the first row to the last. Row 4 of a list whose last index
    // is 8 gives 4 / 8 * 38 = 19.
    EXPECT_EQ(lfo2->scrollBar().thumbY(), static_cast<int>(4.0f / 8.0f * 38.0f));

    // Leaving on the fifth row and coming back opens on row 0 again.
    ui_->showScreen(26);
    EXPECT_EQ(panel_->lfo2MoreButton.ledLevel_, 0);
    EXPECT_EQ(target(), nullptr);
    ui_->showScreen(3);
    ui_->pumpOnce();
    EXPECT_EQ(lfo2->list().focusedIndex(), 0);
    EXPECT_EQ(lfo2->scrollBar().thumbY(), 0);
    EXPECT_EQ(target(), &panel_->lfo2UserWaveform);
}

TEST_F(UiMorePagesTest, ThumbFollowsTheFocusedRowAndStaysUpOnShortPages) {
    ui::UiScreenMoreBase* seq = page(12);  // eleven rows
    ui_->showScreen(12);
    // Row 10 is the last of eleven, so the thumb must reach the full 38.
    focusRow(seq, 10);
    ui_->pumpOnce();
    EXPECT_EQ(seq->scrollBar().thumbY(), 38);
    // Focusing the last row scrolls the list with an animation. Without this the picture would
    // catch it part of the way.
    settle();
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/more_page_12_last_row"));

    // With one row the last index is 0, so row divided by last index has no value; the thumb is
    // expected to rest at the top.
    for (int id : {10, 13, 5, 59, 20}) {  // one row, or none
        ui_->showScreen(id);
        ui_->pumpOnce();
        EXPECT_EQ(page(id)->scrollBar().thumbY(), 0) << id;
    }
    // The OUTPUT page has nothing to refresh or push.
    page(20)->onEncoderPress();
    EXPECT_EQ(ui_->currentScreen(), 20);
}

TEST_F(UiMorePagesTest, VisibleRowsFollowTheirElementsWhileTheFocusedOneIsShown) {
    ui::UiScreenMoreBase* delay = page(19);  // fourteen rows, about four on the display
    ui_->showScreen(19);
    ui_->pumpOnce();
    // Valid for parameter rows only, as the cast assumes one. It reads the label's present text,
    // which may be older than the element's value.
    auto valueOf = [&](int row) {
        auto* param = static_cast<ui::UiComponentListParamBase*>(delay->list().row(row));
        return std::string(lv_label_get_text(param->valueLabel()));
    };
    BaseElement* second = delay->list().elements()[1];
    BaseElement* last = delay->list().elements()[13];
    second->increment(1.0f);
    // Jumps to the far end of the range from wherever the value is, so the new text is sure to
    // differ from the old one.
    last->setValue(last->getValue() > 0.5f ? 0.0f : 1.0f);
    ui_->pumpOnce();
    EXPECT_EQ(valueOf(1), second->valueText()) << "a row on the display is refreshed";
    // Refreshing only the visible rows saves work in each pump, at the price of stale text on a
    // row until it is shown.
    EXPECT_NE(valueOf(13), last->valueText()) << "a row off the display keeps its last text";
}

TEST_F(UiMorePagesTest, GModEditSwitchesThePairAndTheControllerMap) {
    auto* modMap = ui_->screen(27);
    // pressed() reads the button's state, so the button has to exist. It is made here only if the
    // page has not made its own.
    if (modMap->softButton(2) == nullptr) modMap->makeSoftButton(2, 43);  // its G MOD EDIT
    auto* assignMore = ui_->screen(8);
    auto pressed = [](ui::UiScreenBase* s, int button) {
        return lv_obj_has_state(s->softButton(button), LV_STATE_PRESSED);
    };
    ui_->showScreen(2);
    // Page 2 and page 21 are a pair, and G MOD EDIT swaps one for the other. It also sends the
    // engine command 0 for the global map and command 1 for the way back.
    ui_->screen(2)->onSoftButton0Press();
    EXPECT_EQ(ui_->currentScreen(), 21);
    EXPECT_TRUE(ui_->globalMorePages_);
    UiEngineCommand command;
    // Each command is read straight after its press. One left in the port would be taken for the
    // answer to the next press.
    ASSERT_TRUE(receiveRtMessage(engineEnd_, command));
    EXPECT_EQ(command.command, 0);
    EXPECT_TRUE(pressed(modMap, 2));
    EXPECT_TRUE(pressed(assignMore, 0));

    ui_->screen(21)->onSoftButton0Press();
    EXPECT_EQ(ui_->currentScreen(), 2);
    ASSERT_TRUE(receiveRtMessage(engineEnd_, command));
    EXPECT_EQ(command.command, 1);
    EXPECT_FALSE(pressed(modMap, 2));
    EXPECT_FALSE(pressed(assignMore, 0));

    // The ASSIGN page switches the map but stays.
    ui_->showScreen(8);
    assignMore->onSoftButton0Press();
    EXPECT_EQ(ui_->currentScreen(), 8);
    EXPECT_TRUE(pressed(assignMore, 0));
    ASSERT_TRUE(receiveRtMessage(engineEnd_, command));
    EXPECT_EQ(command.command, 0);

    // A pending timbre change leaves the page where it is.
    ui_->showScreen(15);
    // Set after the page is shown, so only the button press meets the pending change.
    engine_->timbreChangePending_ = 1;
    ui_->screen(15)->onSoftButton0Press();
    EXPECT_EQ(ui_->currentScreen(), 15);
    EXPECT_FALSE(ui_->globalMorePages_);
}

TEST_F(UiMorePagesTest, ClockPageShowsTheDetectedSourceOnlyInAutoAndKeepsItsLightForAnOffset) {
    auto* clock = static_cast<ui::UiScreenClockMore*>(page(9));
    lv_obj_t* autoRow = clock->list().rowObject(1);
    // Replaces the clock detection with a fixed answer, so the text does not depend on any real
    // clock. The value 2 is shown as "MIDI IN".
    ui_->autoClockSource_ = [] { return 2; };
    panel_->clockSource.setIndex(0);
    ui_->showScreen(9);
    ui_->pumpOnce();
    EXPECT_TRUE(lv_obj_has_flag(autoRow, LV_OBJ_FLAG_HIDDEN));
    // Index 4 is the AUTO setting. Row 1 exists all along and is only hidden or shown, so the rows
    // after it keep their indices.
    panel_->clockSource.setIndex(4);
    ui_->pumpOnce();
    EXPECT_FALSE(lv_obj_has_flag(autoRow, LV_OBJ_FLAG_HIDDEN));
    EXPECT_STREQ(clock->autoSourceText(), "(AUTO SOURCE:MIDI IN)");
    auto* button = static_cast<ui::UiComponentListButton*>(clock->list().row(1));
    EXPECT_STREQ(lv_label_get_text(button->label()), "(AUTO SOURCE:MIDI IN)");

    EXPECT_EQ(panel_->clockMoreButton.ledLevel_, 127);
    panel_->midiClockOffsetBpm.setUnitValue(3.0f);
    ui_->showScreen(26);
    EXPECT_EQ(panel_->clockMoreButton.ledLevel_, 127) << "a clock offset keeps the light on";
    panel_->midiClockOffsetBpm.setUnitValue(0.0f);
    // The page is opened and left once more, so that the light is decided again with the offset at
    // zero.
    ui_->showScreen(9);
    ui_->showScreen(26);
    EXPECT_EQ(panel_->clockMoreButton.ledLevel_, 0);
}

TEST_F(UiMorePagesTest, ButtonRowsRunTheirActionsOnAPush) {
    ui_->showScreen(17);
    focusRow(page(17), 1);
    // A button row has no element, so the data knob must let go of the row that had the focus
    // before.
    EXPECT_EQ(target(), nullptr);
    page(17)->onEnterPress();
    EXPECT_EQ(ui_->currentScreen(), 39) << "CLEAR CURRENT KEY MAP asks first";

    ui_->showScreen(57);
    focusRow(page(57), 12);
    page(57)->onEncoderPress();
    EXPECT_EQ(ui_->currentScreen(), 58) << "MIDI MONITOR";

    // The timbres get different values so that the swap can be seen: A goes from 1 to 2 and B from
    // 2 to 1.
    panel_->lfo2UserWaveform.setIndex(TIMBRE_A, 1);
    panel_->lfo2UserWaveform.setIndex(TIMBRE_B, 2);
    ui_->showScreen(16);
    focusRow(page(16), 4);
    page(16)->onEnterPress();
    EXPECT_EQ(panel_->lfo2UserWaveform.indexA_, 2) << "SWAP TIMBRE SETTINGS";
    EXPECT_EQ(panel_->lfo2UserWaveform.indexB_, 1);

    // Clears any earlier mark, so the changed flag below can only come from the button.
    panel_->midiPanic.clearChanged();
    ui_->screen(57)->onSoftButton0Press();
    EXPECT_TRUE(panel_->midiPanic.isChanged());
}

TEST_F(UiMorePagesTest, InitConfirmationResetsThePageOnlyOnConfirm) {
    auto* confirm = ui_->confirmInitMoreScreen_;
    const auto& elements = page(3)->list().elements();
    auto moveAll = [&] {
        for (BaseElement* e : elements) e->setValue(1.0f);
    };
    // Counts the elements that a reset does not change. It resets every one of them as it counts,
    // so the page is at its defaults afterwards and moveAll() has to run again before the next
    // case.
    auto atDefault = [&] {
        int n = 0;
        for (BaseElement* e : elements) {
            const float v = e->getValue();
            e->resetToDefault();
            n += e->getValue() == v;
        }
        return n;
    };
    moveAll();
    // INIT down, the More button, INIT up: each gets a pump of its own, so the UI sees them in the
    // order a player would make them.
    ui_->requests_.initPressed_.raise();
    ui_->pumpOnce();
    ui_->requests_.moreButton_.set(1);  // LFO 2
    ui_->requests_.moreRequest_.raise();
    ui_->pumpOnce();
    ui_->requests_.initReleased_.raise();
    ui_->pumpOnce();
    ASSERT_EQ(ui_->currentScreen(), 43);
    EXPECT_STREQ(confirm->titleText(), "INIT LFO 2 MORE MENU");
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/confirm_init_more"));

    confirm->onSoftButton3Press();
    EXPECT_EQ(ui_->currentScreen(), 26);
    // Fewer than nine, not zero, because an element whose default is already 1.0 counts as being
    // at its default even after moveAll().
    EXPECT_LT(atDefault(), 9) << "CANCEL leaves the elements as they were";

    moveAll();
    // Shown directly this time. The confirmation still resets the LFO 2 page chosen by the button
    // sequence above.
    ui_->showScreen(43);
    confirm->onSoftButton0Press();
    EXPECT_EQ(ui_->currentScreen(), 26);
    EXPECT_EQ(atDefault(), 9);
}

}  // namespace
