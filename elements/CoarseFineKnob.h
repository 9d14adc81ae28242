// Virtual knob edited in coarse grid steps, or finely while SHIFT is on (modulation amounts).
#pragma once

#include <cstdint>

#include "elements/Knob.h"

// Edit state of one timbre: the value split into a grid part and a fine remainder.
struct CoarseFineState {
    float value = 0.0f;
    float coarse = 0.0f;
    float fine = 0.0f;
    std::uint8_t inDetent = 0;
};

class VirtualCoarseFineKnob : public VirtualKnob {
  public:
    VirtualCoarseFineKnob(Localizer* localizer, const KnobRange& range, int coarseSteps,
                          Conversion conversion);

    void setTimbreValue(int timbre, float v) override;
    void incrementTimbre(int timbre, float delta, float current) override;
    void recallSlotValue(int timbre, int slot) override;

    // One encoder step on an edit state; the result becomes the value of timbre(s) t.
    void stepValue(int timbre, CoarseFineState& state, float delta);

    CoarseFineState& editState(int timbre) { return timbre == TIMBRE_B ? editB_ : editA_; }

    float fineUnit_;
    float coarseUnit_ = 0.01f / 128.0f;
    std::int32_t coarseSteps_;
    CoarseFineState editA_{};
    CoarseFineState editB_{};

  private:
    void splitInto(CoarseFineState& state, float v) const;
    // Whole fine units of v, rounded toward zero.
    float gridPart(float v) const;
    bool fineMode() const;
};
