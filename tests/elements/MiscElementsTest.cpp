// Discrete ranges, endless knob, bit vector, sensor and the 360-degree pot.
#include <limits>

#include "ElementFixture.h"
#include "elements/MiscElements.h"
#include "elements/ValueFormat.h"

namespace {

// Adds nothing to ElementTest. notifications() is a running count over the test, so an expected
// number includes what earlier calls in the same test announced.
class MiscElementsTest : public ElementTest {};

TEST_F(MiscElementsTest, DiscreteRangeRoundsAndNotifiesOnChange) {
    GlobalVirtualDiscreteRange range(nullptr, 0, 1, 8, 1);
    attach(range);
    EXPECT_EQ(range.value_, 1);
    EXPECT_EQ(range.position_, 0.0f);
    // 0.5 of the span 1 to 8 is 1 + 0.5 x 7 = 4.5, which rounds up to 5.
    range.setValue(0.5f);
    EXPECT_EQ(range.value_, 5);
    EXPECT_EQ(notifications(), 1u);
    // The value is already 5, so this call must leave the count at 1.
    range.setIntValue(5);
    EXPECT_EQ(notifications(), 1u);
    range.setIntValue(8);
    EXPECT_EQ(range.position_, 1.0f);
    EXPECT_STREQ(range.valueText(), "8");
    EXPECT_STREQ(range.storedValueText(), "?");

    range.increment(-0.25f);  // position 1 - 0.25 / 7 x 4
    // The position is now about 0.857, and 1 + 0.857 x 7 gives 7, so this step moves the range by
    // one value.
    EXPECT_EQ(range.value_, 7);
    range.applyMidiValue(0);
    EXPECT_EQ(range.value_, 1);
}

TEST_F(MiscElementsTest, DiscreteRangeValuesAreLimitedOnEveryPath) {
    GlobalVirtualDiscreteRange split(nullptr, 0, 12, 96, 2);  // default below its minimum
    split.formatter_ = formatNoteName;
    attach(split);
    split.setIntValue(60);
    // The default of 2 is below the minimum of 12, so the reset has to limit it too.
    split.resetToDefault();
    EXPECT_EQ(split.value_, 12);
    EXPECT_STREQ(split.valueText(), "C0");

    // Writing the slot array directly skips the setters, so the limits must be applied at recall:
    // 3 becomes 12 and 500 becomes 96.
    split.slotValues_[3] = 3;
    split.recallSlot(3);
    EXPECT_EQ(split.value_, 12);
    split.slotValues_[3] = 500;
    split.recallSlot(3);
    EXPECT_EQ(split.value_, 96);
    EXPECT_STREQ(split.valueText(), "C7");

    GlobalVirtualDiscreteRange voices(nullptr, 0, 0, 8, 8);
    attach(voices);
    voices.applyMidiValue(127);
    voices.applyMidiValue(255);  // beyond 1.0
    EXPECT_EQ(voices.value_, 8);
    // NaN compares false with both limits, so a clamp built on comparisons can let it through to
    // the integer conversion, which C++ leaves undefined. The test fixes only that the result lies
    // in 0 to 8, not which value it is.
    voices.setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_GE(voices.value_, 0);
    EXPECT_LE(voices.value_, 8);
    voices.setIntValue(-4);
    EXPECT_EQ(voices.value_, 0);
}

TEST_F(MiscElementsTest, DiscreteRangeSlots) {
    GlobalVirtualDiscreteRange range(nullptr, 0, 1, 64, 16);
    attach(range);
    range.slotValues_[0] = 32;
    range.copySlotValue(0, 1);
    range.recallSlot(1);
    EXPECT_EQ(range.value_, 32);
    EXPECT_EQ(range.changeOrigin_, ORIGIN_RECALL);
    EXPECT_TRUE(range.isSlotValueValid(1));
    GlobalVirtualDiscreteRange single(nullptr, 0, 4, 4, 4);  // no span: no division by zero
    // Called before attach, so a step must also work on an element that is not attached yet.
    single.increment(1.0f);
    attach(single);
    single.setValue(0.7f);
    EXPECT_EQ(single.value_, 4);
    // The position keeps what was set even though the value cannot leave 4; it is not recomputed
    // from the value.
    EXPECT_EQ(single.position_, 0.7f);
}

TEST_F(MiscElementsTest, EndlessKnobAccumulatesAndNotifiesFromOneStepOn) {
    GlobalVirtualEndlessKnob knob(nullptr, 0, 1.0f);
    attach(knob);
    knob.increment(0.1f);
    EXPECT_FLOAT_EQ(knob.value_, 0.4f);
    knob.increment(0.1f);
    // Two steps add up to 0.8, still less than one whole step, so nothing is announced. The third
    // reaches 1.2 and is.
    EXPECT_EQ(notifications(), 0u);
    knob.increment(0.1f);
    EXPECT_FLOAT_EQ(knob.value_, 1.2f);
    EXPECT_EQ(notifications(), 1u);
    knob.increment(-0.1f);
    // The knob is back at 0.8, only 0.4 away from the announced 1.2, so the count stays at 1.
    EXPECT_EQ(notifications(), 1u);
    // Neither setValue nor recallSlot touches the accumulated value, which stays 1.2 - 0.4 = 0.8.
    knob.setValue(0.5f);
    knob.recallSlot(0);
    EXPECT_FLOAT_EQ(knob.getValue(), 0.8f);
    // Cleared first, so the check below shows that the reset itself does not mark the knob as
    // changed.
    knob.changed_ = 0;
    knob.resetToDefault();
    EXPECT_EQ(knob.value_, 0.0f);
    EXPECT_FALSE(knob.isChanged());
    EXPECT_STREQ(knob.valueText(), "?");
}

TEST_F(MiscElementsTest, BitVectorRecallNotifiesOnlyOnADifferentWord) {
    GlobalVirtualBitVector bits;
    attach(bits);
    bits.bits_ = ~0ULL;
    bits.slotValues_[4] = ~0ULL;
    bits.recallSlot(4);
    EXPECT_EQ(notifications(), 0u);
    // A recall counts as a touch even when the word is the same and nothing is announced.
    EXPECT_EQ(bits.touched_, 1);
    bits.slotValues_[5] = 0x5;
    bits.copySlotValue(5, 6);
    bits.recallSlot(6);
    EXPECT_EQ(bits.bits_, 0x5u);
    EXPECT_EQ(notifications(), 1u);
    bits.setValue(1.0f);
    bits.increment(1.0f);
    EXPECT_EQ(bits.bits_, 0x5u);
    EXPECT_EQ(bits.getValue(), 0.0f);
    EXPECT_STREQ(bits.storedValueText(), "?");
}

TEST_F(MiscElementsTest, SensorShowsItsConvertedReading) {
    GlobalPanelSensor sensor(nullptr, 0, formatSigned, temperatureConversion);
    attach(sensor);
    sensor.setValue(0.2f);
    // The same reading again still notifies, unlike the discrete range, which stays silent on an
    // unchanged value.
    sensor.setValue(0.2f);
    EXPECT_EQ(notifications(), 2u);
    EXPECT_STREQ(sensor.valueText(), "+30.77");
    sensor.increment(1.0f);
    sensor.recallSlot(0);
    EXPECT_EQ(sensor.getValue(), 0.2f);
    EXPECT_EQ(sensor.lastReported_, 8191);
}

TEST_F(MiscElementsTest, Pot360DoesNothing) {
    Panel360Pot pot;
    attach(pot);
    pot.setValue(0.4f);
    pot.increment(1.0f);
    pot.setMidiValue(100, true, true);
    pot.resetToDefault();
    pot.recallSlot(0);
    EXPECT_EQ(pot.getValue(), 0.0f);
    // A slot reports itself valid although the pot stores nothing in it.
    EXPECT_TRUE(pot.isSlotValueValid(0));
    EXPECT_STREQ(pot.valueText(), "?");
    EXPECT_EQ(pot.wiper1_, 8191);
    EXPECT_EQ(notifications(), 0u);
}

}  // namespace
