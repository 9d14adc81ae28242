// The UI main object over a real sequencer, with the helpers that drive its pump the way the
// panel's requests do: the base of the sequencer screens' tests.
#pragma once

#include <string>

#include "midi/MidiScheduler.h"
#include "sequencer/Sequencer.h"
#include "tests/ui/UiMainFixture.h"

namespace uitest {

class UiSequencerTest : public UiMainWithEngineTest {
  protected:
    static constexpr int STEP_PAGE = 30;

    void SetUp() override {
        UiMainWithEngineTest::SetUp();
        ui_->sequencer_ = &sequencer_;
    }
    // The step page, from which the sequencer screens open.
    void showStepPage() {
        ui_->homePage()->showStepPage();
        ASSERT_EQ(ui_->currentScreen(), STEP_PAGE);
    }
    Sequence& seq() { return sequencer_.currentSequence(); }
    void pump(int n = 1) {
        for (int i = 0; i < n; ++i) ui_->pumpOnce();
    }
    void raise(ui::UiRequest& request) {
        request.raise();
        pump();
    }
    void soft(int i) { raise(ui_->requests_.softButtonPressed_[i]); }
    void stepButton(int button, bool down = true) {
        auto& r = ui_->requests_;
        if (down) {
            r.progStepPressIndex_.set(button);
            r.progStepPressed_.raise();
        } else {
            r.progStepReleaseIndex_.set(button);
            r.progStepReleased_.raise();
        }
        pump();
    }
    static std::string text(lv_obj_t* label) { return lv_label_get_text(label); }

    MidiScheduler scheduler_;
    Sequencer sequencer_{scheduler_};
};

}  // namespace uitest
