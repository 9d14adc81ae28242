// Quick assign through the UI over a real engine object: an offered source opens the assign
// screen and takes a free slot, a second offer drops it, full maps say so; on the mod-map page
// the touched control becomes the selected slot's destination.
#include <gtest/gtest.h>

#include <thread>

#include "engine/ModMapRows.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiScreenProgPages.h"
#include "ui/UiScreenSystemScreens.h"

namespace {

using ui::ProgModMapMode;

// Offers assign sources through the request flag and follows them into the engine's slot tables,
// the panel's source and destination elements and the screen shown. The helpers set the stage:
// fill() decides which slots are free, offer() sends a source through one pump loop, and
// popupText() and sourceOf() read the outcome. The slot tables are kept per timbre, 0 for A and 1
// for B, and linked edit decides whether both are served or just the shown one. Destinations take
// another way, through the panel's changed-element callback, without a pump loop.
class UiQuickAssignTest : public uitest::UiMainTest {
  protected:
    // GoogleTest runs the constructor before SetUp(), so the choice stands by the time the base
    // fixture sets itself up.
    UiQuickAssignTest() { withEngine_ = true; }
    void SetUp() override {
        UiMainTest::SetUp();
        ui_->init();
    }
    ModMapPool& modMap() { return engine_->modulation_.modMap_; }
    // Every slot but the listed free ones in use.
    void fill(int timbre, std::initializer_list<int> freeSlots = {}) {
        for (int i = 0; i < MOD_MAP_SLOTS; ++i) {
            const bool keepFree =
                std::find(freeSlots.begin(), freeSlots.end(), i) != freeSlots.end();
            // A destination row of 0 marks a slot as free. Both kinds are written, so nothing is
            // left over from an earlier fill().
            modMap().slotTable(timbre).slots_[static_cast<std::size_t>(i)].destRow_ =
                keepFree ? 0 : 1;
        }
    }
    void offer(int source) {
        ui_->requests_.assignSource_.set(source);
        ui_->requests_.assignRequest_.raise();
        ui_->pumpOnce();
    }
    // Reads the pop-up of the screen shown at the moment of the call, and gives an empty text when
    // it is hidden.
    const char* popupText() {
        ui::UiScreenBase* s = ui_->screen(ui_->currentScreen());
        if (lv_obj_has_flag(s->popup(), LV_OBJ_FLAG_HIDDEN)) return "";
        return lv_label_get_text(lv_obj_get_child(s->popup(), 0));
    }
    int sourceOf(int slot, int timbre) {
        return panel_->modMapSource[static_cast<std::size_t>(slot)].index(timbre);
    }
};

TEST_F(UiQuickAssignTest, AnOfferedSourceTakesTheFirstFreeSlotAndASecondOfferDropsIt) {
    // Of the free slots 4 and 9 the lower one must be taken.
    fill(0, {4, 9});
    offer(3);  // LFO 2
    EXPECT_EQ(ui_->currentScreen(), 56);
    EXPECT_EQ(ui_->assignScreen_->assignButton_, 3);
    // The slot is remembered for its timbre, which is how the next source can replace this one
    // instead of using up slot 9.
    EXPECT_EQ(modMap().slotTable(0).quickAssignSlot_.load(), 4);
    EXPECT_EQ(sourceOf(4, 0), 3);
    EXPECT_EQ(sourceOf(4, 1), 0) << "only the shown timbre without linked edit";
    EXPECT_EQ(panel_->lfo2AssignButton.ledLevel_, 127);

    offer(9);  // another source moves into the same slot; the old button goes dark
    EXPECT_EQ(sourceOf(4, 0), 9);
    EXPECT_EQ(panel_->lfo2AssignButton.ledLevel_, 0);
    EXPECT_EQ(panel_->filterEgAssignButton.ledLevel_, 127);

    offer(9);  // the same source again ends the assignment
    ui_->pumpOnce();
    EXPECT_EQ(ui_->assignScreen_->assignButton_, 0);
    EXPECT_EQ(panel_->filterEgAssignButton.ledLevel_, 0);
    EXPECT_EQ(ui_->currentScreen(), 26) << "back to the screen that was shown";
}

TEST_F(UiQuickAssignTest, FullMapsAreReportedByTimbre) {
    struct Row {
        bool linked;
        int shown;
        bool fullA, fullB;
        int screen;
        int text;
        bool sourceA, sourceB;
    };
    // Text 867 says both maps are full, 865 is for A alone and 866 for B alone. Screen 26 means
    // the offer was turned down, 56 that at least one timbre took it. Without linked edit a row
    // fills just the shown timbre, since the other one is not asked.
    const Row rows[] = {
        {true, 0, true, true, 26, 867, false, false},
        {false, 0, true, false, 26, 865, false, false},
        {false, 1, false, true, 26, 866, false, false},
        {true, 0, false, true, 56, 866, true, false},  // A assigned, B reported full
        {true, 1, false, false, 56, 0, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "linked " << r.linked << " shown " << r.shown);
        ui_->showScreen(26);
        // Without this reset, offering source 1 again after a row that assigned it would count as
        // the second offer and end the assignment instead of starting one.
        ui_->assignScreen_->assignButton_ = 0;
        for (int t : {0, 1}) {
            modMap().slotTable(t).quickAssignSlot_ = -1;
            for (auto& e : panel_->modMapSource) e.setIndex(t, 0);
        }
        ui_->screen(26)->hidePopup();
        panel_->linkedEdit_ = r.linked;
        panel_->displayTimbre_ = r.shown;
        // Slot 0 is the one left free, so the checks below know where the source must have gone.
        fill(0, r.fullA ? std::initializer_list<int>{} : std::initializer_list<int>{0});
        fill(1, r.fullB ? std::initializer_list<int>{} : std::initializer_list<int>{0});
        offer(1);
        EXPECT_EQ(ui_->currentScreen(), r.screen);
        EXPECT_STREQ(popupText(), r.text != 0 ? localizer_.lookup(r.text) : "");
        EXPECT_EQ(sourceOf(0, 0) == 1, r.sourceA);
        EXPECT_EQ(sourceOf(0, 1) == 1, r.sourceB);
    }
}

TEST_F(UiQuickAssignTest, OnTheModMapPageInASourceStateThePageTakesTheOffer) {
    struct Spy : ui::UiStateModMapBase {
        using UiStateModMapBase::UiStateModMapBase;
        void onSourceOffered(int source) override { offered = source; }
        // No source has this number, so it would show that the page was never asked.
        int offered = -1;
    };
    auto spy = std::make_unique<Spy>(ui_->modMapPage_);
    // The page takes ownership of the state below. This plain pointer stays good as long as the
    // page keeps it.
    Spy* seen = spy.get();
    ui_->modMapPage_->setState(ProgModMapMode::QuickAssignController, std::move(spy));
    ui_->showScreen(27);
    ui_->modMapPage_->changeState(ProgModMapMode::QuickAssignController);
    offer(11);
    EXPECT_EQ(seen->offered, 11);
    EXPECT_EQ(ui_->currentScreen(), 27);
    EXPECT_EQ(ui_->assignScreen_->assignButton_, 0);

    // Dropped while a timbre change is under way.
    ui_->modMapPage_->changeState(ProgModMapMode::Normal);
    engine_->timbreChangePending_ = 1;
    offer(11);
    EXPECT_EQ(ui_->currentScreen(), 27);
}

// Starts on the mod-map page, waiting for a destination for slot 3, so a test has only to touch a
// control.
class UiQuickAssignDestinationTest : public UiQuickAssignTest {
  protected:
    void SetUp() override {
        UiQuickAssignTest::SetUp();
        ui_->showScreen(27);
        ui_->modMapPage_->changeState(ProgModMapMode::QuickAssignDestination);
        ui_->modMapPage_->currentSlot_ = SLOT;
    }
    // A control whose quick-assign code satisfies the test.
    template <class Test>
    BaseElement* control(Test test, int* code = nullptr) {
        // Takes the first control whose code passes the test and hands the code back when asked
        // for it.
        for (const auto& [element, d] : panel_->quickAssignDestinations_) {
            if (test(d)) {
                if (code) *code = d;
                return element;
            }
        }
        // This records the failure but does not stop the test, which goes on with a null control.
        ADD_FAILURE() << "no such control";
        return nullptr;
    }
    void touch(BaseElement* e) {
        // Runs the callback on a second thread, as a change coming from the engine would. The join
        // makes its result visible to the checks, and since no pump follows, the destination must
        // be set within the callback.
        std::thread engine([this, e] { panel_->changedElementCallback_(e); });
        engine.join();
    }
    int destOf(int timbre) { return panel_->modMapDest[SLOT].index(timbre); }
    static constexpr int SLOT = 3;
};

TEST_F(UiQuickAssignDestinationTest, TheTouchedControlBecomesTheSlotsDestination) {
    int code = 0;
    // Codes 1 to 33 stay clear of 34 and 64, whose destination depends on a link switch.
    BaseElement* knob = control([](int d) { return d > 0 && d < 34; }, &code);
    touch(knob);
    EXPECT_EQ(destOf(0), code);
    EXPECT_EQ(destOf(1), 0);

    panel_->linkedEdit_ = true;
    touch(knob);
    EXPECT_EQ(destOf(1), code) << "linked edit sets both timbres";

    // Outside the destination state, and for a value set from MIDI, nothing moves.
    BaseElement* other = control([code](int d) { return d > 0 && d < 34 && d != code; });
    // This control has a code other than the one already set, so a destination that moved by
    // mistake would show.
    other->changeOrigin_ = ORIGIN_MIDI;
    touch(other);
    EXPECT_EQ(destOf(0), code);
    // Back to a panel origin, so that in the next touch the page's state alone keeps the
    // destination from moving.
    other->changeOrigin_ = ORIGIN_PANEL;
    ui_->modMapPage_->changeState(ProgModMapMode::Normal);
    touch(other);
    EXPECT_EQ(destOf(0), code);
}

TEST_F(UiQuickAssignDestinationTest, AGlobalDestinationTakesTheGlobalFormOfAPerVoiceSource) {
    struct Row {
        int source;
        int after;
    };
    // Sources 1, 9 and 10 have a global form and become 20, 24 and 25. Sources 5 and 6 have none
    // and fall back to 0, while 0, 12 and 34 stay as they are.
    const Row rows[] = {{1, 20}, {5, 0}, {6, 0}, {9, 24}, {10, 25}, {0, 0}, {12, 12}, {34, 34}};
    BaseElement* global = control([](int d) { return modMapDestIsGlobal(d) && d != 64; });
    for (const Row& r : rows) {
        // Cleared first, so that every row moves the slot from no destination to the global one.
        panel_->modMapDest[SLOT].setIndex(0, 0);
        panel_->modMapSource[SLOT].setIndex(0, r.source);
        touch(global);
        EXPECT_EQ(panel_->modMapSource[SLOT].index(0), r.after) << r.source;
    }
}

TEST_F(UiQuickAssignDestinationTest, LinkedCutoffsAndDelayPickTheirLinkedDestinations) {
    BaseElement* cutoff = control([](int d) { return d == 34; });
    panel_->filtersLinkCutoffs.state(0) = 1;
    touch(cutoff);
    EXPECT_EQ(destOf(0), 37);
    // The link is looked up at each touch: the same control gives 37 with it on and 34 with it
    // off.
    panel_->filtersLinkCutoffs.state(0) = 0;
    touch(cutoff);
    EXPECT_EQ(destOf(0), 34);

    BaseElement* delay = control([](int d) { return d == 64; });
    panel_->delayLink.state_ = 1;
    touch(delay);
    EXPECT_EQ(destOf(0), 65);
}

}  // namespace
