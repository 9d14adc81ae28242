// Per-timbre and global knobs: setters, offsets, recall, swap, defaults and the value texts.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ElementFixture.h"
#include "elements/GlobalKnob.h"
#include "elements/Knob.h"

namespace {

// Checks how knobs turn stored values into displayed ones and back, for two-timbre and global
// knobs in their panel and virtual forms. Live values are normally 0 to 1, while slots and
// defaults are in display units and are converted when recalled or applied. A panel knob adds its
// offset to the display and a virtual knob does not. The notification count is checked throughout
// because operations differ in how often they signal. The helper below makes a range with given
// ends and leaves the other settings at their defaults.
KnobRange linearRange(float min, float max) {
    KnobRange r;
    r.min = min;
    r.max = max;
    return r;
}

class KnobTest : public ElementTest {};

TEST_F(KnobTest, IncrementLimitsToTheUnitRange) {
    VirtualKnob knob(nullptr, 0, linearRange(0, 1), 0.0f, identityConversion);
    attach(knob);
    // The step starts from the value passed in: 0.95 + 1.0 * 0.125 = 1.075, limited to 1.
    knob.incrementTimbre(TIMBRE_A, 1.0f, 0.95f);
    EXPECT_EQ(knob.valueA_, 1.0f);
    knob.incrementTimbre(TIMBRE_A, -1.0f, 0.05f);
    EXPECT_EQ(knob.valueA_, 0.0f);
    // A NaN start value ends at the bottom of the range instead of being stored.
    knob.incrementTimbre(TIMBRE_A, 1.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(knob.valueA_, 0.0f);
    // 0.5 + 0.4 * 0.125 = 0.55.
    knob.incrementTimbre(TIMBRE_B, 0.4f, 0.5f);
    EXPECT_FLOAT_EQ(knob.valueB_, 0.55f);
}

TEST_F(KnobTest, PanelKnobShowsItsOffsetVirtualKnobDoesNot) {
    PanelKnob panelKnob(nullptr, 0, linearRange(0, 1));
    attach(panelKnob);
    VirtualKnob virtualKnob(nullptr, 0, linearRange(0, 1), 0.0f, identityConversion);
    attach(virtualKnob);
    for (BaseKnob* knob :
         {static_cast<BaseKnob*>(&panelKnob), static_cast<BaseKnob*>(&virtualKnob)}) {
        knob->valueA_ = 0.5f;
        knob->offsetA_ = 0.05f;
        // Both kinds include the offset in the plain value; they differ in the display value and
        // its text.
        EXPECT_FLOAT_EQ(knob->getTimbreValue(TIMBRE_A), 0.55f);
    }
    EXPECT_FLOAT_EQ(panelKnob.timbreDisplayValue(TIMBRE_A), 0.55f);
    EXPECT_FLOAT_EQ(virtualKnob.timbreDisplayValue(TIMBRE_A), 0.5f);
    EXPECT_STREQ(panelKnob.timbreValueText(TIMBRE_A), "55%");
    EXPECT_STREQ(virtualKnob.timbreValueText(TIMBRE_A), "50%");
    // Setting a value clears the offset.
    panelKnob.setTimbreValue(TIMBRE_A, 0.2f);
    // A leftover offset would shift the newly set value on the panel knob's display.
    EXPECT_EQ(panelKnob.offsetA_, 0.0f);
}

// The apply pass's display value keeps the last curve result per timbre: through a run of
// writes to values and offsets, repeats among them, it gives bit for bit what the knob's own
// display value gives, for each curve and both knob kinds.
TEST_F(KnobTest, ApplyDisplayValueMatchesTheKnobsOwnThroughChanges) {
    using Curve = float (*)(int, float, float, float);
    struct CurveCase {
        Curve curve;
        float min;
        float max;
    };
    const CurveCase curves[] = {
        {linearCurve, -2.0f, 5.0f},          {expTaperCurve, 0.0f, 100.0f},
        {steepExpTaperCurve, 0.0f, 1000.0f}, {wideBipolarLogTaperCurve, -1.0f, 1.0f},
        {bipolarLogTaperCurve, -1.0f, 1.0f}, {bipolarExpTaperCurve, -1.0f, 1.0f}};
    struct Write {
        int timbre;
        float value;
        float offset;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows probe when a kept result may be reused. 0.25 + 0.1 and 0.35 + 0 reach one position
    // from different parts, 0.0 and -0.0 compare equal but differ in bits, and NaN never equals
    // itself. A real value follows the NaN to show that it does not stick.
    const Write writes[] = {
        {TIMBRE_A, 0.25f, 0.0f}, {TIMBRE_B, 0.25f, 0.0f}, {TIMBRE_A, 0.25f, 0.0f},
        {TIMBRE_A, 0.75f, 0.0f}, {TIMBRE_B, 0.25f, 0.1f}, {TIMBRE_B, 0.35f, 0.0f},
        {TIMBRE_A, 0.0f, 0.0f},  {TIMBRE_A, -0.0f, 0.0f}, {TIMBRE_B, 1.0f, -0.5f},
        {TIMBRE_A, nan, 0.0f},   {TIMBRE_A, 0.5f, 0.0f},  {TIMBRE_B, 0.5f, 0.0f}};
    // Comparing patterns tells -0.0 from 0.0 and lets identical NaNs match, which a float
    // comparison would not.
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    for (const CurveCase& c : curves) {
        KnobRange range = linearRange(c.min, c.max);
        range.curve = c.curve;
        // New knobs for each curve, so no result from the previous curve is carried over.
        PanelKnob panelKnob(nullptr, 0, range);
        VirtualKnob virtualKnob(nullptr, 0, range, 0.0f, identityConversion);
        for (BaseKnob* knob :
             {static_cast<BaseKnob*>(&panelKnob), static_cast<BaseKnob*>(&virtualKnob)}) {
            for (std::size_t w = 0; w < std::size(writes); ++w) {
                // Written through references, bypassing the setters: the apply value has to notice
                // the change from its inputs.
                knob->value(writes[w].timbre) = writes[w].value;
                knob->offset(writes[w].timbre) = writes[w].offset;
                // Both timbres are read after each write, so a result kept for one must not leak
                // into the other.
                for (int t : {TIMBRE_A, TIMBRE_B}) {
                    EXPECT_EQ(bits(knob->applyDisplayValue(t)), bits(knob->timbreDisplayValue(t)))
                        << "curve " << (&c - curves) << " write " << w << " timbre " << t
                        << (knob == &panelKnob ? " pot" : " virtual");
                }
            }
        }
    }
}

TEST_F(KnobTest, TimbreSelectorRules) {
    VirtualKnob knob(nullptr, 0, linearRange(0, 1), 0.0f, identityConversion);
    attach(knob);
    // Setting both timbres in one call signals once, unlike a recall of both.
    knob.setTimbreValue(TIMBRE_BOTH, 0.7f);
    EXPECT_EQ(knob.changedTimbres(), TIMBRE_BOTH);
    EXPECT_EQ(notifications(), 1u);

    knob.setTimbreValue(TIMBRE_NONE, 0.1f);  // clears silently, keeps the values
    EXPECT_EQ(knob.changedTimbres(), TIMBRE_NONE);
    EXPECT_EQ(knob.valueA_, 0.7f);
    EXPECT_EQ(notifications(), 1u);

    // An unknown selector stores nothing and signals nothing.
    knob.setTimbreValue(3, 0.1f);
    EXPECT_EQ(knob.valueB_, 0.7f);
    EXPECT_EQ(knob.changedTimbres(), TIMBRE_NONE);
    EXPECT_EQ(notifications(), 1u);

    // Limiting to 0..1 happens in increments, not in this setter.
    knob.setTimbreValue(TIMBRE_A, 1.7f);  // stored unclamped
    EXPECT_EQ(knob.valueA_, 1.7f);
}

TEST_F(KnobTest, SwapExchangesValuesAndOffsetsAndNotifiesOnce) {
    PanelKnob knob(nullptr, 0, linearRange(0, 1));
    attach(knob);
    knob.valueA_ = 0.2f;
    knob.offsetA_ = 0.05f;
    knob.valueB_ = 0.9f;
    knob.compareA_ = 0.3f;
    knob.swapTimbres();
    EXPECT_EQ(knob.valueA_, 0.9f);
    EXPECT_EQ(knob.valueB_, 0.2f);
    EXPECT_EQ(knob.offsetB_, 0.05f);
    EXPECT_EQ(knob.offsetA_, 0.0f);
    // The compare value stays with its timbre; values and offsets move.
    EXPECT_EQ(knob.compareA_, 0.3f);
    EXPECT_EQ(knob.changedTimbres(), TIMBRE_BOTH);
    EXPECT_EQ(notifications(), 1u);

    knob.valueA_ = 0.5f;
    knob.valueB_ = 0.5f;
    // Cleared so that the flags seen next come from the second swap, which signals although both
    // values are equal.
    knob.clearChanged(TIMBRE_BOTH);
    knob.swapTimbres();
    EXPECT_EQ(knob.changedTimbres(), TIMBRE_BOTH);
    EXPECT_EQ(notifications(), 2u);
}

TEST_F(KnobTest, RecallOfBothTimbresNotifiesTwiceAndArmsTakeover) {
    PanelKnob knob(nullptr, 0, linearRange(0, 10));
    attach(knob);
    knob.slotValues_[5] = {2.5f, 7.5f};
    // Takeover state as if a pot had already been moved; the recall has to reset most of it.
    knob.takeoverA_.output = 0.9f;
    knob.takeoverA_.startPosition = 0.35f;
    knob.takeoverA_.target = 0.1f;
    knob.takeoverA_.startSet = 1;
    knob.takeoverA_.pickedUp = 1;
    knob.takeoverA_.awayFromEnds = 1;
    knob.offsetB_ = 0.05f;
    knob.changeOrigin_ = ORIGIN_MIDI;
    knob.recallSlot(5, TIMBRE_BOTH);

    // One notification per recalled timbre.
    EXPECT_EQ(notifications(), 2u);
    // Slots hold display units: 2.5 on 0..10 is stored as 0.25.
    EXPECT_FLOAT_EQ(knob.valueA_, 0.25f);
    EXPECT_FLOAT_EQ(knob.valueB_, 0.75f);
    EXPECT_EQ(knob.offsetB_, 0.0f);
    EXPECT_FLOAT_EQ(knob.compareA_, 0.25f);
    EXPECT_FLOAT_EQ(knob.compareB_, 0.75f);
    EXPECT_EQ(knob.changeOrigin_, ORIGIN_RECALL);
    EXPECT_EQ(knob.touched_, 1);
    // Target and output both move to the recalled value, so the takeover starts from what is now
    // heard.
    EXPECT_FLOAT_EQ(knob.takeoverA_.target, 0.25f);
    EXPECT_FLOAT_EQ(knob.takeoverA_.output, 0.25f);
    EXPECT_EQ(knob.takeoverA_.startPosition, 0.35f);  // kept
    // A sum of 0 shows that the three flags are all cleared.
    EXPECT_EQ(knob.takeoverA_.startSet + knob.takeoverA_.pickedUp + knob.takeoverA_.awayFromEnds,
              0);
    // The text is made from the display value, 7.5, hence 750%. The unknown selector 7 on the next
    // line reads as zero.
    EXPECT_STREQ(knob.timbreStoredValueText(TIMBRE_B), "750%");
    EXPECT_STREQ(knob.timbreStoredValueText(7), "0%");
}

TEST_F(KnobTest, RecallIsSeenAsARecallWhenTheCallbackRuns) {
    PanelKnob knob(nullptr, 0, linearRange(0, 1));
    attach(knob);
    knob.slotValues_[0] = {0.5f, 0.5f};
    int origin = -1;
    // The origin is read inside the callback, so it must be set before the recall signals.
    panel_->changedElementCallback_ = [&](BaseElement* e) { origin = e->changeOrigin_; };
    knob.recallSlot(0, TIMBRE_A);
    EXPECT_EQ(origin, ORIGIN_RECALL);
}

TEST_F(KnobTest, DefaultsGoThroughTheConversion) {
    KnobRange range = linearRange(0, 995);
    VirtualKnob lowLimit(nullptr, 0, range, 4.310422f, rateTableConversion);
    attach(lowLimit);
    lowLimit.resetTimbreToDefault(TIMBRE_BOTH);
    // The default is given in Hz, and the conversion turns 4.310422 into a position of about 90 on
    // the 0..995 range. The formatter maps it back to 4.31HZ below.
    EXPECT_NEAR(lowLimit.timbreDisplayValue(TIMBRE_A), 90.005f, 0.01f);
    EXPECT_NEAR(lowLimit.timbreDisplayValue(TIMBRE_B), 90.005f, 0.01f);
    EXPECT_EQ(notifications(), 1u);
    lowLimit.formatter_ = formatRateHz;
    EXPECT_STREQ(lowLimit.timbreValueText(TIMBRE_A), "4.31HZ");

    PanelKnob pot(nullptr, 0, linearRange(0, 1));
    attach(pot);
    pot.valueA_ = 0.3f;
    // A panel knob ignores the reset: it keeps 0.3 and the count stays at the earlier 1.
    pot.resetToDefault();
    EXPECT_EQ(pot.valueA_, 0.3f);
    EXPECT_EQ(notifications(), 1u);
}

TEST_F(KnobTest, UnitValueSetters) {
    VirtualKnob knob(nullptr, 0, linearRange(-1, 1), 0.0f, identityConversion);
    attach(knob);
    // The argument is in display units: 0.5 on -1..1 is stored as 0.75. Called with false, it
    // neither flags nor signals.
    knob.assignUnitValue(TIMBRE_A, false, 0.5f);
    EXPECT_FLOAT_EQ(knob.valueA_, 0.75f);
    EXPECT_EQ(knob.changedTimbres(), TIMBRE_NONE);
    EXPECT_EQ(notifications(), 0u);
    knob.setUnitValueBoth(-1.0f);
    EXPECT_EQ(knob.valueA_, 0.0f);
    EXPECT_EQ(knob.valueB_, 0.0f);
    EXPECT_EQ(knob.changedTimbres(), TIMBRE_BOTH);
    EXPECT_EQ(knob.timbreDisplayValue(TIMBRE_A), -1.0f);
    EXPECT_EQ(knob.timbreDisplayValue(TIMBRE_B), -1.0f);
}

TEST_F(KnobTest, MidiValueIsScaledNotClamped) {
    VirtualKnob knob(nullptr, 0, linearRange(0, 1), 0.0f, identityConversion);
    attach(knob);
    knob.setTimbreMidiValue(TIMBRE_A, 127);
    EXPECT_FLOAT_EQ(knob.valueA_, 1.0f);
    // 200 / 127 is about 1.57 and is stored as it is.
    knob.setTimbreMidiValue(TIMBRE_A, 200);
    EXPECT_GT(knob.valueA_, 1.0f);
}

TEST_F(KnobTest, GlobalKnobOperations) {
    GlobalVirtualKnob knob(nullptr, 0, linearRange(0, 12000), 6000.0f, identityConversion);
    attach(knob);
    knob.setValue(0.25f);
    knob.setValue(0.25f);
    EXPECT_EQ(notifications(), 2u);  // always notifies
    EXPECT_TRUE(knob.isChanged());

    knob.offset_ = 0.1f;
    knob.step_ = 2.0f;
    // The step is 1.0 * 2.0 * 0.125 = 0.25, so 0.25 becomes 0.5; counting the offset would give
    // 0.6.
    knob.increment(1.0f);  // from the value without its offset
    EXPECT_FLOAT_EQ(knob.value_, 0.5f);
    EXPECT_EQ(knob.offset_, 0.0f);

    knob.resetToDefault();
    // The default of 6000 on 0..12000 is 0.5, which the formatter shows as 6.00 s.
    EXPECT_FLOAT_EQ(knob.value_, 0.5f);
    knob.formatter_ = formatMilliseconds;
    EXPECT_STREQ(knob.valueText(), "6.00 s");

    knob.slotValues_[9] = 3000.0f;
    knob.slotValues_[10] = 13000.0f;
    EXPECT_TRUE(knob.isSlotValueValid(9));
    // 13000 lies above the range's maximum of 12000.
    EXPECT_FALSE(knob.isSlotValueValid(10));
    knob.copySlotValue(9, 11);
    // Slot 11 received 3000 from slot 9, and 3000 / 12000 = 0.25 becomes both value and compare
    // value.
    knob.recallSlot(11);
    EXPECT_FLOAT_EQ(knob.value_, 0.25f);
    EXPECT_FLOAT_EQ(knob.compare_, 0.25f);
    EXPECT_EQ(knob.changeOrigin_, ORIGIN_RECALL);
    EXPECT_STREQ(knob.storedValueText(), "3.00 s");

    knob.applyMidiValue(127);
    EXPECT_FLOAT_EQ(knob.getValue(), 1.0f);
    // A global knob has one value, and the call with both timbre flags set writes it.
    knob.setMidiValue(0, true, true);
    EXPECT_EQ(knob.getValue(), 0.0f);
}

TEST_F(KnobTest, GlobalPanelKnobIgnoresReset) {
    GlobalPanelKnob knob(nullptr, 0, linearRange(0, 1));
    attach(knob);
    knob.value_ = 0.4f;
    knob.resetToDefault();
    EXPECT_EQ(knob.value_, 0.4f);
    // Integer division: the filtered raw reading starts at 8191, the middle of 0..16383.
    EXPECT_EQ(knob.rawFiltered_, 16383 / 2);
    EXPECT_EQ(notifications(), 0u);
}

}  // namespace
