// The steps the parameter-apply pass walks: element handlers, coupling steps and end steps.
#pragma once

#include <cstddef>

#include "engine/ApplyTimbreHandlers.h"
#include "engine/ApplyTimbreKnobs.h"
#include "engine/ApplyTimbreSelectors.h"
#include "engine/ApplyTimbreSwitches.h"
#include "engine/ParameterApply.h"

namespace apply_steps {

void applyTimbreSelector(ApplyContext& context, const TimbreSelectorRow& row);

template <std::size_t ROW>
void timbreKnob(ApplyContext& context) {
    applyTimbreKnob(context, TIMBRE_KNOBS[ROW]);
}
template <std::size_t ROW>
void timbreSelector(ApplyContext& context) {
    applyTimbreSelector(context, TIMBRE_SELECTORS[ROW]);
}
template <std::size_t ROW>
void timbreSwitch(ApplyContext& context) {
    applyTimbreSwitch(context, TIMBRE_SWITCHES[ROW]);
}

// Coupling steps, each run just before the elements it keeps consistent.
void coupleVoiceCounts(ApplyContext& context);
void coupleLeapfrogSteps(ApplyContext& context);
void coupleVcaAmountAndOffsetA(ApplyContext& context);
void coupleVcaAmountAndOffsetB(ApplyContext& context);
void separatePitchLfoRateLow(ApplyContext& context);
void separatePitchLfoRateHigh(ApplyContext& context);
void separateLfo1RateLow(ApplyContext& context);
void separateLfo1RateHigh(ApplyContext& context);
void separateLfo2RateLow(ApplyContext& context);
void separateLfo2RateHigh(ApplyContext& context);
void separateGLfo1RateLow(ApplyContext& context);
void separateGLfo1RateHigh(ApplyContext& context);
void separateGLfo2RateLow(ApplyContext& context);
void separateGLfo2RateHigh(ApplyContext& context);

// When a split change is pending: clear it and tell the user interface, once per pass.
void finishTimbreChange(ApplyContext& context);

}  // namespace apply_steps
