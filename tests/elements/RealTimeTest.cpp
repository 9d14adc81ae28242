// The real-time path of the elements allocates nothing.
#include "ElementFixture.h"
#include "elements/CoarseFineKnob.h"
#include "elements/GlobalKnob.h"
#include "elements/IncDec.h"
#include "elements/MiscElements.h"
#include "elements/Toggle.h"
#include "tests/support/RealTimeScope.h"

namespace {

// Runs a sample of per-timbre and global elements through their setters, increments, recalls and
// text methods while a RealTimeScope watches for allocations. Construction, attach and formatter
// assignment come before the scope opens, so their cost is not counted. The loop then repeats the
// same calls with changing values, and the scope is asked for its verdict at the end.
class RealTimeTest : public ElementTest {};

TEST_F(RealTimeTest, SetMarkReadAndFormatAllocateNothing) {
    KnobRange range;
    range.min = 20.0f;
    range.max = 500.0f;
    PanelKnob pot(nullptr, 0, range);
    attach(pot);
    VirtualKnob rateLimit(nullptr, 0, range, 4.3f, rateTableConversion);
    attach(rateLimit);
    rateLimit.formatter_ = formatRateHz;
    VirtualCoarseFineKnob amount(nullptr, KnobRange{}, 1, identityConversion);
    attach(amount);
    GlobalVirtualKnob delayHpf(nullptr, 0, range, 20.0f, identityConversion);
    attach(delayHpf);
    delayHpf.formatter_ = formatHz;
    VirtualToggle toggle(nullptr, 0, TEXT_OFF, TEXT_ON);
    attach(toggle);
    VirtualIncDec selector(nullptr, 0, 5, 0);
    attach(selector);
    GlobalVirtualDiscreteRange split(nullptr, 0, 12, 96, 48);
    attach(split);
    split.formatter_ = formatNoteName;
    // Set before the scope opens, and empty, so notifications raised in the loop add no work of
    // their own.
    panel_->changedElementCallback_ = [](BaseElement*) {};

    testsupport::RealTimeScope scope;
    for (int i = 0; i < 100; ++i) {
        // Runs from 0.00 to 0.99, so the toggle is driven from off to on along the way.
        const float v = static_cast<float>(i) / 100.0f;
        pot.setTimbreValue(TIMBRE_BOTH, v);
        pot.applyPotValue(TIMBRE_A, pot.takeoverPosition(TIMBRE_A, v, KNOB_MODE_RELATIVE), v);
        pot.markChanged(TIMBRE_A);
        (void)pot.timbreDisplayValue(TIMBRE_A);
        (void)pot.valueText();
        rateLimit.increment(0.1f);
        rateLimit.resetToDefault();
        (void)rateLimit.valueText();
        amount.increment(1.0f);
        delayHpf.setValue(v);
        (void)delayHpf.valueText();
        toggle.setValue(v);
        (void)toggle.valueText();
        selector.setValue(v);
        // i % 5 stays within 0 to 4, the five positions of this selector.
        selector.setIndex(TIMBRE_A, i % 5);
        (void)selector.valueText();
        split.setValue(v);
        (void)split.valueText();
        pot.recallSlot(0, TIMBRE_BOTH);
        selector.recallSlot(0, TIMBRE_BOTH);
        (void)pot.changedTimbres();
        pot.markChanged(TIMBRE_NONE);
    }
    // The message is streamed on failure only, so describe() does not run when the check passes.
    EXPECT_TRUE(scope.clean()) << scope.describe();
}

}  // namespace
