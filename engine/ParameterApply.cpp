#include "engine/ParameterApply.h"

#include <array>

#include "elements/Knob.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"

namespace {

struct StoredKnob {
    PanelKnob PanelState::*element;
    float TimbreSettings::*target;
};

// Knobs applied by a plain store of their display value (the mixer section).
constexpr std::array<StoredKnob, 6> STORED_KNOBS = {{
    {&PanelState::mixerOsc1, &TimbreSettings::mixerOsc1_},
    {&PanelState::mixerRingMod, &TimbreSettings::mixerRingMod_},
    {&PanelState::mixerOsc2, &TimbreSettings::mixerOsc2_},
    {&PanelState::mixerModOsc, &TimbreSettings::mixerModOsc_},
    {&PanelState::mixerNoise, &TimbreSettings::mixerNoise_},
    {&PanelState::mixerClipping, &TimbreSettings::mixerClipping_},
}};

}  // namespace

void ParameterApply::applyChangedParameters(PylonSoundengine& engine) const {
    ApplyContext context{engine};
    for (ApplyStep step : steps()) {
        context.index = 0;
        step(context);
    }
}

namespace apply_steps {

void storedTimbreKnobs(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    for (const StoredKnob& k : STORED_KNOBS) {
        PanelKnob& knob = e.panelState_.*k.element;
        const int changed = knob.changedTimbres();
        if (changed < 0) continue;
        for (int t = 0; t < 2; ++t) {
            if (changed == t || changed == 2)
                e.voices_.group(t).settings_.*k.target = knob.timbreDisplayValue(t);
        }
        knob.clearChanged(0);
        knob.clearChanged(1);
    }
}

void finishTimbreChange(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    if (e.timbreChangePending_.exchange(0) != 0) e.callbacks_.finishTimbreChangeCallback_();
}

}  // namespace apply_steps
