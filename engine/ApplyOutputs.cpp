/*
 * Turns the output level knobs, the mute, tap tempo and the sustain pedal into engine state.
 * Levels become targets in output_.outputSlews_, a gain and a level per output, so these steps set
 * where a slew should go rather than the value it has. The mute acts through outputUnmuteGain_,
 * which applyMainOutput reads whether the knob or the mute changed.
 */
#include "engine/ApplyOutputs.h"

#include <algorithm>
#include <cmath>

#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"
#include "platform/Clock.h"

namespace apply_steps {
namespace {

// Output slews: main gain and level, headphone gain and level.
constexpr std::size_t MAIN_GAIN_SLEW = 3;
constexpr std::size_t MAIN_LEVEL_SLEW = 4;
constexpr std::size_t HEADPHONE_GAIN_SLEW = 5;
constexpr std::size_t HEADPHONE_LEVEL_SLEW = 6;

// One step below the single nearest to 0.2, as the level law has always used.
constexpr float LEVEL_LAW_SLOPE = 0.19999999f;

void setTarget(PylonSoundengine& e, std::size_t slew, float target) {
    e.output_.outputSlews_[slew].target_ = target;
}

}  // namespace

float outputGain(float level) {
    if (level <= 0.0f) return 0.0f;
    // The root halves the logarithm: level 0.01 gives 0.1, e = -1 and a gain of about 0.8. Below e
    // = -5 the result is 0, and at -5 the line itself reaches about 0, so the cut causes no jump.
    const float e = std::log10(std::min(std::sqrt(level), 1.0f));
    if (e < -5.0f) return 0.0f;
    return std::min(1.0f + LEVEL_LAW_SLOPE * e, 1.0f);
}

void applyMainOutput(PylonSoundengine& e) {
    const float level = e.panelState_.mainOutLevel.displayValue();
    if (e.outputUnmuteGain_ == 0.0f) {
        setTarget(e, MAIN_GAIN_SLEW, 0.0f);
        setTarget(e, MAIN_LEVEL_SLEW, 0.0f);
        return;
    }
    setTarget(e, MAIN_GAIN_SLEW, outputGain(level));
    setTarget(e, MAIN_LEVEL_SLEW, level);
}

void applyHeadphoneOutput(PylonSoundengine& e) {
    const float level = e.panelState_.headphoneLevel.displayValue();
    setTarget(e, HEADPHONE_GAIN_SLEW, outputGain(level));
    setTarget(e, HEADPHONE_LEVEL_SLEW, level);
}

void outputLevels(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    onChange(e, p.mainOutLevel, false, [&] { applyMainOutput(e); });
    onChange(e, p.headphoneLevel, false, [&] { applyHeadphoneOutput(e); });
}

void outputMute(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    GlobalPanelToggle& mute = e.panelState_.outputMute;
    onChange(e, mute, true, [&] {
        // Stored first, because applyMainOutput reads it to choose between silence and the knob's
        // level.
        e.outputUnmuteGain_ = mute.state_ == 0 ? 1.0f : 0.0f;
        applyMainOutput(e);
    });
}

void tapTempo(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    // A tap, not a value: the first push's mark is no tap, which a real one would pair with.
    onRequest(e, e.panelState_.tapTempoButton, true, [&] {
        if (const std::optional<float> bpm = e.tapTempo_.tap(platform::realtimeNow()))
            e.panelState_.bpm.setUnitValue(*bpm);
    });
}

void sustainPedal(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    GlobalVirtualToggle& pedal = p.sustainPedal;
    onChange(e, pedal, true, [&] {
        if (pedal.state_ == 1) {
            // With split or stack on, the pedal holds both timbres, else only the displayed one.
            const bool both = p.timbreSplit.state_ == 1 || p.timbreStack.state_ == 1;
            if (both || p.displayTimbre_ == 0) e.voices_.group(0).settings_.sustainPedalDown_ = 1;
            if (both || p.displayTimbre_ != 0) e.voices_.group(1).settings_.sustainPedalDown_ = 1;
            return;
        }
        // Release clears both groups, as the displayed timbre or the split may have changed while
        // the pedal was down. The flag falls before the sustained voices are released.
        for (int t = 0; t < 2; ++t) {
            TimbreVoiceGroup& g = e.voices_.group(t);
            g.settings_.sustainPedalDown_ = 0;
            if (g.settings_.sustainOn_ != 0) g.releaseSustainedVoices();
        }
    });
}

}  // namespace apply_steps
