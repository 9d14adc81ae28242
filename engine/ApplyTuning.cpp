#include "engine/ApplyTuning.h"

#include <array>
#include <cmath>

#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"

namespace apply_steps {
namespace {

// Calibration points {low, centre, high} of the aftertouch sensor by sensitivity.
constexpr std::array<std::array<float, 3>, 2> AFTERTOUCH_POINTS = {{
    {0.2f, 0.278f, 0.98f},   // "NORMAL"
    {0.59f, 0.629f, 0.98f},  // "HIGH"
}};

// The knob's conversion to its normalised value and back leaves a trace (a stored 0 comes
// back as 1.19e-7 semitones, and is stored so): the tune is held on a grid of a thousandth of
// a cent, far finer than any ear, so a value stored from it comes back exactly.
float onTuneGrid(float semitones) {
    constexpr float STEPS_PER_SEMITONE = 100000.0f;
    const float steps = std::round(semitones * STEPS_PER_SEMITONE);
    return steps == 0.0f ? 0.0f : steps / STEPS_PER_SEMITONE;
}

}  // namespace

void tuning(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    updateTuningOffsets(e.tuningCompensation_, e.tuning_, e.tuningOffsets_);
    onChange(e, p.temperature, false, [&] {
        setTuningTemperature(e.tuningCompensation_, e.tuning_, p.temperature.reading());
    });
    onChange(e, p.globalTune, false, [&] {
        const float semitones = onTuneGrid(p.globalTune.displayValue());
        // Not a number would detune every voice for good: the last good tune stays.
        if (!std::isnan(semitones) && semitones != e.globalTuneSetting_) {
            e.globalTuneSetting_ = semitones;
            for (VoiceControlBlock& v : e.voices_.voices_) v.globalTune_ = semitones;
        }
        e.channels_.sendUi(EngineUiMessage::setting(UserSettingId::GlobalTune, semitones));
    });
}

void aftertouchSensitivity(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    GlobalVirtualIncDec& sensitivity = p.aftertouchSensitivity;
    onChange(e, sensitivity, true, [&] {
        const int i = sensitivity.index_;
        e.channels_.sendUi(EngineUiMessage::setting(UserSettingId::AftertouchSensitivity, i));
        if (i < 0 || i >= static_cast<int>(AFTERTOUCH_POINTS.size())) return;
        const std::array<float, 3>& points = AFTERTOUCH_POINTS[static_cast<std::size_t>(i)];
        p.aftertouchOut.calLow_ = points[0];
        p.aftertouchOut.calCentre_ = points[1];
        p.aftertouchOut.calHigh_ = points[2];
    });
}

}  // namespace apply_steps
