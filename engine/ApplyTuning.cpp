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

}  // namespace

void tuning(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    updateTuningOffsets(e.tuningCompensation_, e.tuning_, e.tuningOffsets_);
    onChange(e, p.temperature, false, [&] {
        setTuningTemperature(e.tuningCompensation_, e.tuning_, p.temperature.reading());
    });
    onChange(e, p.globalTune, false, [&] {
        const float semitones = p.globalTune.displayValue();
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
