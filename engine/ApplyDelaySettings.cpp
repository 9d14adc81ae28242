/*
 * Copies changed delay settings into the engine. Settings that feed a derived result go into
 * delayInputs_ and are followed by updateDelayTimes or updateDelayCharacter, so the input must be
 * written before that call. The others go straight into delayParameters_ or an engine field. All
 * steps use onChange, so the first push delivers these values too; switches and selectors also
 * report to the any-button callback, while knobs do not.
 */
#include "engine/ApplyDelaySettings.h"

#include <array>

#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"

namespace apply_steps {
namespace {

// The diffusion-time knob is in samples at 12 kHz; the delay takes a fraction of a second.
constexpr float DIFFUSION_TIME_SCALE = 1.0f / 12000.0f;

// A bit depth with its highest level number, 2 to the power of bits minus 1: 12 bits give 4095.
struct Resolution {
    float bits;
    int levels;
};
// "12bit", "16bit".
constexpr std::array<Resolution, 2> RESOLUTIONS = {{{12.0f, 4095}, {16.0f, 65535}}};

}  // namespace

// If both switches changed, the times are updated twice, and the second update sees both new
// states.
void delaySyncAndLink(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    onChange(e, p.delaySync, true, [&] {
        e.delayInputs_.syncOn_ = p.delaySync.state_;
        e.updateDelayTimes();
    });
    onChange(e, p.delayLink, true, [&] {
        e.delayInputs_.linkOn_ = p.delayLink.state_;
        e.updateDelayTimes();
    });
}

// Timbre 0 takes the alpha switch and timbre 1 the beta switch.
void delayTimbres(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    for (int t = 0; t < 2; ++t) {
        GlobalPanelToggle& toggle = t == 0 ? p.delayTimbreAlpha : p.delayTimbreBeta;
        onChange(e, toggle, true, [&] {
            TimbreVoiceGroup& group = e.voices_.group(t);
            group.delayOn_ = toggle.state_;
            // delayOn_ keeps the state as it is, while this flag is reduced to 0 or 1.
            group.delayOnFlag_ = toggle.state_ != 0 ? 1 : 0;
        });
    }
}

void delayCharacterSettings(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    DelayParameters& d = e.delayParameters_;
    onChange(e, p.delaySyncType, true, [&] {
        e.delayInputs_.syncType_ = p.delaySyncType.index_;
        e.updateDelayTimes();
    });
    // The index is kept as the mode, and any index other than 0 also turns the filter on. Both are
    // written before the character is updated.
    onChange(e, p.delayCharacterFilter, true, [&] {
        e.delayInputs_.filterMode_ = p.delayCharacterFilter.index_;
        d.characterFilterOn = p.delayCharacterFilter.index_ != 0;
        e.updateDelayCharacter();
    });
    onChange(e, p.delayCharacterFilterType, true,
             [&] { d.characterFilterType = p.delayCharacterFilterType.index_; });
    onChange(e, p.delayCharacterMultiTap, true, [&] {
        e.delayInputs_.multiTapMode_ = p.delayCharacterMultiTap.index_;
        e.updateDelayCharacter();
    });
    onChange(e, p.delayPingPongMode, true, [&] { d.pingPong = p.delayPingPongMode.state_ != 0; });
    onChange(e, p.delayTimeMode, true, [&] { d.pitchShift = p.delayTimeMode.state_ != 0; });
}

// Mixes knobs with switches, which is why the callback argument differs from line to line.
void delayMixSettings(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    DelayParameters& d = e.delayParameters_;
    onChange(e, p.delayCharacterDiffusion, true, [&] {
        e.delayInputs_.diffusionMode_ = p.delayCharacterDiffusion.index_;
        e.updateDelayCharacter();
    });
    onChange(e, p.delayCharacterDiffusionTime, false, [&] {
        // A knob value of 600 samples becomes 0.05 seconds.
        e.delayDiffusionTime_ = p.delayCharacterDiffusionTime.displayValue() * DIFFUSION_TIME_SCALE;
    });
    onChange(e, p.delayHpf, false, [&] { d.hpfCutoff = p.delayHpf.displayValue(); });
    onChange(e, p.delayLpf, false, [&] { d.lpfCutoff = p.delayLpf.displayValue(); });
    onChange(e, p.delaySend, false, [&] { e.delaySendAmount_ = p.delaySend.displayValue(); });
    onChange(e, p.delayMainOutMix, true, [&] { e.delayMainOutOn_ = p.delayMainOutMix.state_; });
    onChange(e, p.delayHeadphoneOutMix, true,
             [&] { e.delayHeadphoneOutOn_ = p.delayHeadphoneOutMix.state_; });
}

// Bits and levels are taken from the same row so that they always match.
void delayResolution(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    GlobalVirtualIncDec& resolution = e.panelState_.delayResolution;
    onChange(e, resolution, true, [&] {
        const int i = resolution.index_;
        // An index outside the table keeps the previous resolution. The changed flag is still
        // cleared, so the value is not tried again on the next pass.
        if (i < 0 || i >= static_cast<int>(RESOLUTIONS.size())) return;
        e.delayParameters_.crusherBits = RESOLUTIONS[static_cast<std::size_t>(i)].bits;
        e.delayParameters_.crusherLevels = RESOLUTIONS[static_cast<std::size_t>(i)].levels;
    });
}

// Written through store(), unlike the plain assignments used for the delay settings above.
void outputLowCut(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    onChange(e, e.panelState_.outputLowCut, false,
             [&] { e.outputLowCut_.store(e.panelState_.outputLowCut.displayValue()); });
}

}  // namespace apply_steps
