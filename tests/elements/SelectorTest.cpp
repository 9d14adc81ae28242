// Per-timbre and global selectors: positions, indices, swap, recall and the position texts.
#include <limits>

#include "ElementFixture.h"
#include "elements/IncDec.h"

namespace {

// Checks selectors, which keep a whole-number index beside a normalised position from 0 to 1.
// Input as a position, encoder step or MIDI value is turned into an index, and a change of index
// is what raises a notification. Setting an index goes the other way and derives the position from
// it. Per-timbre selectors keep an A and a B pair of these fields, global ones a single pair.
// Several tests write the fields directly first, to start from a chosen state without notifying.
class SelectorTest : public ElementTest {
  protected:
    // Five positions named "0" to "4" (text ids 2 to 6).
    template <class Selector>
    void nameDigits(Selector& s) {
        // Position i shows the digit i, so a text assertion also tells which index was looked up.
        for (std::size_t i = 0; i < s.valueTextIds_.size(); ++i) {
            s.valueTextIds_[i] = static_cast<int>(i) + 2;
        }
    }
};

TEST_F(SelectorTest, PositionFromANormalisedValue) {
    VirtualIncDec selector(nullptr, 0, 5);
    attach(selector);
    selector.setTimbreValue(TIMBRE_A, 0.5f);
    // 0.5 x 5 = 2.5 is cut to 2, while 1.0 x 5 = 5 is held at the last index, 4.
    EXPECT_EQ(selector.indexA_, 2);
    EXPECT_EQ(selector.positionA_, 0.5f);
    selector.setTimbreValue(TIMBRE_A, 1.0f);
    EXPECT_EQ(selector.indexA_, 4);
    selector.setTimbreValue(TIMBRE_A, -0.3f);
    EXPECT_EQ(selector.indexA_, 0);
    // NaN selects the last position, and the move from 0 to 4 notifies like any other change.
    selector.setTimbreValue(TIMBRE_A, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(selector.indexA_, 4);
    // The index went 0, 2, 4, 0, 4: four changes, four notifications.
    EXPECT_EQ(notifications(), 4u);
    selector.setTimbreValue(TIMBRE_A, 0.99f);  // same index
    EXPECT_EQ(notifications(), 4u);
}

TEST_F(SelectorTest, IncrementAndMidi) {
    VirtualIncDec selector(nullptr, 0, 5);
    attach(selector);
    // The last argument is the position to start from, used in place of positionA_: 0.5 + 4 x 0.25
    // / 5 = 0.7, and 0.7 x 5 = 3.5 gives index 3.
    selector.incrementTimbre(TIMBRE_A, 0.25f, 0.5f);
    EXPECT_FLOAT_EQ(selector.positionA_, 0.7f);
    EXPECT_EQ(selector.indexA_, 3);
    selector.setTimbreMidiValue(TIMBRE_B, 127);
    EXPECT_EQ(selector.indexB_, 4);
    selector.setTimbreMidiValue(TIMBRE_B, 25);  // trunc(25 / 127 x 5) = 0
    EXPECT_EQ(selector.indexB_, 0);
    selector.setTimbreMidiValue(TIMBRE_B, 26);
    EXPECT_EQ(selector.indexB_, 1);
}

TEST_F(SelectorTest, SetIndexAlwaysUpdatesThePositionSelectIndexNever) {
    VirtualIncDec selector(nullptr, 0, 5);
    attach(selector);
    // Index and position are made to disagree, so that the silent repair of the position by
    // setIndex can be seen: 2 / 4 = 0.5. The divisor is the last index, not the number of
    // positions.
    selector.indexA_ = 2;
    selector.positionA_ = 0.1f;
    selector.setIndex(TIMBRE_A, 2);
    EXPECT_EQ(notifications(), 0u);
    EXPECT_FLOAT_EQ(selector.positionA_, 0.5f);
    selector.setIndex(TIMBRE_A, 5);  // not a position
    EXPECT_EQ(selector.indexA_, 2);
    selector.setIndex(TIMBRE_A, -1);
    EXPECT_EQ(selector.indexA_, 2);
    selector.selectIndex(TIMBRE_BOTH, 3);
    EXPECT_EQ(selector.indexB_, 3);
    EXPECT_EQ(selector.positionB_, 0.0f);
    // Both notifications come from selectIndex, A going from 2 to 3 and B from 0 to 3. The
    // rejected indices 5 and -1 sent none.
    EXPECT_EQ(notifications(), 2u);
    selector.setIndexBoth(4);
    EXPECT_EQ(selector.positionA_, 1.0f);
    EXPECT_EQ(selector.positionB_, 1.0f);
}

TEST_F(SelectorTest, SwapExchangesDifferingIndices) {
    VirtualIncDec selector(nullptr, 0, 5);
    attach(selector);
    selector.indexA_ = 1;
    selector.indexB_ = 4;
    // The positions are worked out again from the exchanged indices, 4 / 4 = 1 and 1 / 4 = 0.25,
    // not exchanged themselves.
    selector.swapTimbres();
    EXPECT_EQ(selector.indexA_, 4);
    EXPECT_EQ(selector.indexB_, 1);
    EXPECT_EQ(selector.positionA_, 1.0f);
    EXPECT_EQ(selector.positionB_, 0.25f);
    EXPECT_EQ(notifications(), 2u);
    // With both indices at 4 there is nothing to exchange, so the count stays at two.
    selector.indexB_ = 4;
    selector.swapTimbres();
    EXPECT_EQ(notifications(), 2u);
}

TEST_F(SelectorTest, RecallOfAnUnknownValueKeepsTheIndexAndShowsAQuestionMark) {
    VirtualIncDec selector(nullptr, 0, 5);
    attach(selector);
    nameDigits(selector);
    selector.indexA_ = 3;
    // The pair holds A then B. 255 is no position of a five-way selector, and one bad half makes
    // the slot invalid for TIMBRE_BOTH.
    selector.slotValues_[12] = {255, 1};
    EXPECT_FALSE(selector.isSlotValueValid(12, TIMBRE_A));
    EXPECT_FALSE(selector.isSlotValueValid(12, TIMBRE_BOTH));
    EXPECT_TRUE(selector.isSlotValueValid(12, TIMBRE_B));

    // Each timbre is handled by itself: A keeps index 3 but records the 255 for comparison, while
    // B moves from 0 to 1 and sends the single notification.
    selector.recallSlot(12, TIMBRE_BOTH);
    EXPECT_EQ(selector.indexA_, 3);
    EXPECT_EQ(selector.compareIndexA_, 255);
    EXPECT_EQ(selector.indexB_, 1);
    EXPECT_EQ(selector.compareIndexB_, 1);
    EXPECT_EQ(notifications(), 1u);
    EXPECT_STREQ(selector.timbreStoredValueText(TIMBRE_A), "?");
    EXPECT_STREQ(selector.timbreStoredValueText(TIMBRE_B), "1");
    EXPECT_STREQ(selector.timbreValueText(TIMBRE_A), "3");
}

TEST_F(SelectorTest, DefaultsOfVirtualAndPanelSelectors) {
    VirtualIncDec selector(nullptr, 0, 3, 2);
    attach(selector);
    selector.resetTimbreToDefault(TIMBRE_B);
    EXPECT_EQ(selector.indexB_, 2);
    PanelIncDec panelSelector(nullptr, 0, 3);
    attach(panelSelector);
    panelSelector.indexA_ = 1;
    // A panel selector has no default to go to, so a reset leaves its index alone.
    panelSelector.resetToDefault();
    EXPECT_EQ(panelSelector.indexA_, 1);
    GlobalPanelIncDec globalPanelSelector(nullptr, 0, 4);
    attach(globalPanelSelector);
    globalPanelSelector.setIndex(3);
    globalPanelSelector.resetToDefault();
    EXPECT_EQ(globalPanelSelector.index_, 3);
    EXPECT_FLOAT_EQ(globalPanelSelector.position_, 1.0f);
}

TEST_F(SelectorTest, GlobalSelector) {
    GlobalVirtualIncDec selector(nullptr, 0, 3, 7);  // default beyond the positions
    nameDigits(selector);
    attach(selector);
    selector.index_ = 1;
    // Default 7 is not one of three positions, so the index stays, yet the position is still
    // brought in line with it: 1 / 2 = 0.5.
    selector.resetToDefault();
    EXPECT_EQ(selector.index_, 1);
    EXPECT_EQ(selector.position_, 0.5f);
    EXPECT_EQ(notifications(), 0u);

    selector.increment(0.25f);  // 0.5 + 4 x 0.25 / 3
    EXPECT_EQ(selector.index_, 2);
    selector.applyMidiValue(0);
    EXPECT_EQ(selector.index_, 0);
    EXPECT_STREQ(selector.valueText(), "0");

    selector.slotValues_[1] = 200;
    selector.compareIndex_ = 1;
    selector.recallSlot(1);
    EXPECT_EQ(selector.index_, 0);
    EXPECT_EQ(selector.compareIndex_, 1);  // nothing recorded for an unknown value
    EXPECT_TRUE(selector.isSlotValueValid(1));
    EXPECT_EQ(selector.touched_, 1);

    selector.slotValues_[2] = 2;
    selector.recallSlot(2);
    EXPECT_EQ(selector.index_, 2);
    EXPECT_EQ(selector.position_, 1.0f);
    EXPECT_STREQ(selector.storedValueText(), "2");
}

TEST_F(SelectorTest, KnobModeOfThePanelState) {
    EXPECT_STREQ(panel_->knobMode.displayName(), "KNOB MODE");
    const char* names[] = {"ABSOLUTE", "RELATIVE", "PASS THRU"};
    // The index order is fixed by these names: 0, 1 and 2 must stay absolute, relative and pass
    // thru.
    for (int i = 0; i < 3; ++i) {
        panel_->knobMode.setIndex(i);
        EXPECT_STREQ(panel_->knobMode.valueText(), names[i]);
    }
}

}  // namespace
