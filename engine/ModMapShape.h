// The one-input shaping functions of a modulation-map slot (slew, curves, clips, fades).
#pragma once

#include <span>

#include "dsp/LookupTables.h"

// The exponential and logarithmic curves that the exp and log functions blend in.
struct ModMapCurves {
    std::span<const float, CONTROL_TABLE_SIZE> exp;
    std::span<const float, CONTROL_TABLE_SIZE> log;
};

// The engine's curves, built by buildLookupTables.
ModMapCurves engineModMapCurves();

// One side (source or controller) of a slot, prepared once per slot and block.
class ModMapShaper {
  public:
    // Slew step per frame at parameter 1, and the fade step.
    static constexpr float SLEW_STEP = 1.0416667e-6f;
    static constexpr float FADE_STEP = 2.0833334e-6f;

    // function 0..18 (any other shapes to 0), the input's range and the function parameter c.
    ModMapShaper(int function, bool bipolar, float c, const ModMapCurves& curves);

    // A block's frames in order, one sample after the other; state is the slew output or the
    // fade level, fadeDirection -1, 0 or +1.
    void shapeRow(float& state, const float* in, float* out, float fadeDirection) const;

  private:
    int function_;
    bool bipolar_;
    float c_;
    float limit_;    // 2c - 1 for bipolar inputs, c for unipolar
    float clipLow_;  // symmetric clip window
    float clipHigh_;
    float slewStep_;  // infinite for c = 0: the output follows at once
    float fadeStep_;  // infinite for c = 0: the fade jumps to its end
    const ModMapCurves* curves_;
};
