/*
 * Checks the tables that tie panel LED and switch numbers to elements, for both panel layouts.
 * Each layout has separate tables for per-timbre and global elements, and a control that changes
 * owner moves from one kind of table to the other while its number stays the same. The tests
 * compare table sizes, make sure no number has two owners within a layout, and follow single
 * controls through both layouts. The tables come ready-made with the PanelState of the fixture and
 * are only read here.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ElementFixture.h"

namespace {

class PanelLayoutTest : public ElementTest {
  protected:
    const PanelLayout& layout(int n) const {
        return panel_->panelLayouts_[static_cast<std::size_t>(n)];
    }

    template <class Table>
    static auto find(const Table& table, int number) -> decltype(table.front().element) {
        // Returns the first match, or null when the number is not in the table, so comparing with
        // nullptr tests that an entry is absent.
        for (const auto& entry : table) {
            if (entry.number == number) return entry.element;
        }
        return nullptr;
    }
};

TEST_F(PanelLayoutTest, TableSizesOfBothLayouts) {
    // The totals agree between the layouts because controls only move: 33 + 82 = 115 toggle LEDs
    // against 27 + 88 = 115, as six toggles go from per-timbre to global. Two selectors do the
    // same, 8 to 6 and 4 to 6. A new control has to be counted here in both rows.
    struct Sizes {
        std::size_t timbreSelectorLeds, globalSelectorLeds, timbreDown, globalDown,
            timbreToggleLeds, globalToggleLeds, timbreToggleSwitches, globalToggleSwitches;
    };
    // The page buttons have switches but no LED; the split and stack buttons have LEDs but the
    // pass switches them itself.
    const Sizes expected[LAYOUT_COUNT] = {{8, 4, 8, 3, 33, 82, 33, 82},
                                          {6, 6, 6, 5, 27, 88, 27, 88}};
    for (int n = 0; n < LAYOUT_COUNT; ++n) {
        const PanelLayout& l = layout(n);
        const Sizes& e = expected[n];
        EXPECT_EQ(l.timbreSelectorLeds_.size(), e.timbreSelectorLeds) << n;
        EXPECT_EQ(l.globalSelectorLeds_.size(), e.globalSelectorLeds) << n;
        EXPECT_EQ(l.timbreSelectorDownSwitches_.size(), e.timbreDown) << n;
        EXPECT_EQ(l.timbreSelectorUpSwitches_.size(), e.timbreDown) << n;
        // Both layouts have one global selector LED record more than global down switches, so the
        // two tables cannot be walked in step.
        EXPECT_EQ(l.globalSelectorDownSwitches_.size(), e.globalDown) << n;
        EXPECT_EQ(l.globalSelectorUpSwitches_.size(), e.globalDown) << n;
        EXPECT_EQ(l.timbreToggleLeds_.size(), e.timbreToggleLeds) << n;
        EXPECT_EQ(l.globalToggleLeds_.size(), e.globalToggleLeds) << n;
        EXPECT_EQ(l.timbreToggleSwitches_.size(), e.timbreToggleSwitches) << n;
        EXPECT_EQ(l.globalToggleSwitches_.size(), e.globalToggleSwitches) << n;
    }
}

TEST_F(PanelLayoutTest, NoLedOrSwitchHasTwoOwnersInOneLayout) {
    for (int n = 0; n < LAYOUT_COUNT; ++n) {
        const PanelLayout& l = layout(n);
        // A multiset keeps repeated numbers, which a plain set would swallow, and the repeats are
        // what this test looks for.
        std::multiset<int> leds;
        std::multiset<int> switches;
        for (const auto& e : l.timbreToggleLeds_) leds.insert(e.number);
        for (const auto& e : l.globalToggleLeds_) leds.insert(e.number);
        for (const auto& e : l.timbreSelectorLeds_) {
            // Zeros fill the unused places of a five-entry record and are skipped, or they would
            // count as duplicates. In the toggle tables 0 is a real LED number, the one of
            // lfo1MoreButton, so it is not filtered there.
            for (int led : e.leds)
                if (led != 0) leds.insert(led);
        }
        for (const auto& e : l.globalSelectorLeds_) {
            for (int led : e.leds)
                if (led != 0) leds.insert(led);
        }
        for (const auto& e : l.timbreToggleSwitches_) switches.insert(e.number);
        for (const auto& e : l.globalToggleSwitches_) switches.insert(e.number);
        // Down and up switches go into the same collection, so a switch listed for both directions
        // fails as well.
        for (const auto* t : {&l.timbreSelectorDownSwitches_, &l.timbreSelectorUpSwitches_}) {
            for (const auto& e : *t) switches.insert(e.number);
        }
        for (const auto* t : {&l.globalSelectorDownSwitches_, &l.globalSelectorUpSwitches_}) {
            for (const auto& e : *t) switches.insert(e.number);
        }
        for (int led : leds) EXPECT_EQ(leds.count(led), 1u) << "layout " << n << " LED " << led;
        for (int s : switches)
            EXPECT_EQ(switches.count(s), 1u) << "layout " << n << " switch " << s;
        // The split, stack and edit switches are the panel processor's own; the split and
        // stack LEDs light as global toggles.
        EXPECT_EQ(switches.count(121) + switches.count(122), 0u);
        EXPECT_EQ(switches.count(123) + switches.count(124), 0u);
        // As no LED may occur twice, a sum of 2 means that each of the two LEDs has one owner.
        EXPECT_EQ(leds.count(155) + leds.count(156), 2u);
    }
}

TEST_F(PanelLayoutTest, TheLfoAndEnvelopeControlsChangeOwner) {
    PanelState& p = *panel_;
    // Per-timbre and global toggles are different types, so the owner in the first layout needs
    // two pointers, one of them null. The null is checked too: it says that the number is missing
    // from that table.
    struct Owner {
        int led;
        int sw;
        PanelToggle* first;
        GlobalPanelToggle* firstGlobal;
        GlobalPanelToggle* second;
    };
    // The first row reads: LED 7 and switch 3 belong to the per-timbre lfo1KbReset in layout 0 and
    // to the global gLfo1KbReset in layout 1. The assign buttons are global in both layouts but
    // still change to another element.
    const Owner toggles[] = {
        {7, 3, &p.lfo1KbReset, nullptr, &p.gLfo1KbReset},
        {8, 4, nullptr, &p.lfo1AssignButton, &p.gLfo1AssignButton},
        {16, 8, &p.lfo2KbReset, nullptr, &p.gLfo2KbReset},
        {17, 9, nullptr, &p.lfo2AssignButton, &p.gLfo2AssignButton},
        {161, 129, &p.filterEnvelopeLoop, nullptr, &p.gEg1Loop},
        {162, 130, &p.filterEnvelopeVelocity, nullptr, &p.gEg1Velocity},
        {163, 131, nullptr, &p.filterEgAssignButton, &p.gEg1AssignButton},
        {165, 133, &p.vcaEnvelopeLoop, nullptr, &p.gEg2Loop},
        {166, 134, &p.vcaEnvelopeVelocity, nullptr, &p.gEg2Velocity},
        {167, 135, nullptr, &p.ampEgAssignButton, &p.gEg2AssignButton},
    };
    for (const Owner& o : toggles) {
        EXPECT_EQ(find(layout(0).timbreToggleLeds_, o.led), o.first) << o.led;
        EXPECT_EQ(find(layout(0).timbreToggleSwitches_, o.sw), o.first) << o.sw;
        EXPECT_EQ(find(layout(0).globalToggleLeds_, o.led), o.firstGlobal) << o.led;
        EXPECT_EQ(find(layout(0).globalToggleSwitches_, o.sw), o.firstGlobal) << o.sw;
        EXPECT_EQ(find(layout(1).timbreToggleLeds_, o.led), nullptr) << o.led;
        EXPECT_EQ(find(layout(1).globalToggleLeds_, o.led), o.second) << o.led;
        EXPECT_EQ(find(layout(1).globalToggleSwitches_, o.sw), o.second) << o.sw;
    }
    // Switch 1 steps the first LFO's waveform down in both layouts, but its entry moves from the
    // per-timbre table to the global one.
    EXPECT_EQ(find(layout(0).timbreSelectorDownSwitches_, 1), &p.lfo1Waveshape);
    EXPECT_EQ(find(layout(1).timbreSelectorDownSwitches_, 1), nullptr);
    EXPECT_EQ(find(layout(1).globalSelectorDownSwitches_, 1), &p.gLfo1Waveform);
    EXPECT_EQ(find(layout(1).globalSelectorUpSwitches_, 7), &p.gLfo2Waveform);
    // Everything else keeps its owner.
    for (int n = 0; n < LAYOUT_COUNT; ++n) {
        EXPECT_EQ(find(layout(n).globalToggleSwitches_, 67), &p.pageUpButton);
        EXPECT_EQ(find(layout(n).globalToggleSwitches_, 66), &p.pageDownButton);
        EXPECT_EQ(find(layout(n).globalToggleLeds_, 111), &p.progModMapButton);
        EXPECT_EQ(find(layout(n).globalToggleSwitches_, 89), &p.progModMapButton);
        EXPECT_EQ(find(layout(n).globalToggleLeds_, 0), &p.lfo1MoreButton);
        EXPECT_EQ(find(layout(n).timbreToggleLeds_, 24), &p.hold);
        EXPECT_EQ(find(layout(n).globalSelectorDownSwitches_, 12), &p.kbOctave);
        EXPECT_EQ(find(layout(n).globalSelectorUpSwitches_, 69), &p.arpRange);
        EXPECT_EQ(find(layout(n).globalToggleSwitches_, 100), nullptr) << "SHIFT is read directly";
    }
}

TEST_F(PanelLayoutTest, SelectorLedRecords) {
    PanelState& p = *panel_;
    const auto& records = layout(0).globalSelectorLeds_;
    auto ledsOf = [&](const GlobalPanelIncDec* s) {
        for (const auto& r : records) {
            if (r.selector == s) return r.leds;
        }
        // All zeros stands for a selector without a record; it cannot match an expected row below,
        // since each of those has real LEDs.
        return std::array<int, 5>{};
    };
    EXPECT_EQ(ledsOf(&p.programmerPage), (std::array<int, 5>{89, 91, 93, 95, 0}));
    // The LEDs are listed by selector index, not by number: index 1 of kbOctave lights LED 21,
    // index 2 lights LED 20. Sorting them would light the wrong ones.
    EXPECT_EQ(ledsOf(&p.kbOctave), (std::array<int, 5>{19, 21, 20, 0, 0}));
    EXPECT_EQ(ledsOf(&p.arpOrder), (std::array<int, 5>{84, 86, 87, 0, 0}));
    EXPECT_EQ(p.selectorLedNumbers_[0], (std::array<int, 5>{2, 3, 4, 5, 6}));
    // The same numbers as in the programmerPage record above, so the two places have to be changed
    // together.
    EXPECT_EQ(p.selectorLedNumbers_[11], (std::array<int, 5>{89, 91, 93, 95, 0}));
}

}  // namespace
