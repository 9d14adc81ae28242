// Handlers of the per-timbre switches: each changed timbre's state into its group.
#include "engine/ApplySteps.h"
#include "engine/ApplyTimbreRates.h"
#include "engine/PylonSoundengine.h"
#include "engine/VoiceControlBlock.h"

namespace {

// About 1.857. The float literals matter: 13 / 7 in integers would give 1.
constexpr float SYNC_PITCH_FACTOR = 13.0f / 7.0f;

// Reads back the byte that the LfoType rule stores, where 0 is the global state. None yields 1, so
// it never leads to a restart.
std::uint8_t globalPerVoice(const TimbreSettings& s, TimbreLfo lfo) {
    switch (lfo) {
        case TimbreLfo::Pitch:
            return s.pitchLfoGlobalPerVoice_;
        case TimbreLfo::Lfo1:
            return s.lfo1GlobalPerVoice_;
        case TimbreLfo::Lfo2:
            return s.lfo2GlobalPerVoice_;
        case TimbreLfo::None:
            break;
    }
    return 1;
}

// Restarts the LFO in every voice the timbre owns, then the timbre's own.
void restartLfo(PylonSoundengine& e, TimbreVoiceGroup& group, TimbreLfo lfo) {
    // Voices owned by the other timbre are skipped and their LFOs run on. The pointer from lfoOf
    // is used unchecked, so the row must name a real LFO.
    for (VoiceControlBlock& voice : e.voices_.voices_)
        if (voice.owner_ == group.timbre_) lfoOf(voice, lfo)->resetRequest_ = 1;
    lfoOf(group, lfo)->resetRequest_ = 1;
}

// The mode is 0 when off, 1 when on and 3 when on in unison. The pitch is scaled from the stored
// setting and not from the last effective one, so applying it twice does not compound: a pitch of
// 7 gives 13 each time.
void applyOscSync(TimbreVoiceGroup& group, std::uint8_t s) {
    TimbreSettings& t = group.settings_;
    if (s != 0) {
        t.oscillatorsSyncMode_ = group.unison_ != 0 ? 3 : 1;
        t.oscillator2PitchEffective_ = t.oscillator2Pitch_ * SYNC_PITCH_FACTOR;
    } else {
        t.oscillatorsSyncMode_ = 0;
        t.oscillator2PitchEffective_ = t.oscillator2Pitch_;
    }
    group.refreshOwnedDetune();
}

// Expects s to be exactly 0 or 1, as the caller makes it: Inverted would turn a 2 into 255.
void apply(PylonSoundengine& e, TimbreVoiceGroup& group, const TimbreSwitchRow& row,
           std::uint8_t s) {
    TimbreSettings& t = group.settings_;
    switch (row.rule) {
        case SwitchRule::Byte:
            // Byte is the one rule that tests its targets, because its rows name either a settings
            // field or a group field.
            if (row.byteTarget != nullptr) t.*row.byteTarget = s;
            if (row.groupTarget != nullptr) group.*row.groupTarget = s;
            break;
        case SwitchRule::Inverted:
            t.*row.byteTarget = static_cast<std::uint8_t>(1 - s);
            break;
        case SwitchRule::FloatOnOff:
            t.*row.floatTarget = s != 0 ? 1.0f : 0.0f;
            break;
        case SwitchRule::VcaPan:
            t.*row.byteTarget = s;
            t.*row.floatTarget = s != 0 ? 1.0f : 0.0f;
            break;
        case SwitchRule::LfoSync:
            t.*row.byteTarget = s;
            // The rate function gets only the group and the LFO, so the new sync state must
            // already be in the settings.
            recomputeLfoRate(group, row.lfo);
            break;
        case SwitchRule::LfoEnvelope:
            t.*row.byteTarget = s;
            lfoOf(group, row.lfo)->oneShot_ = s;
            break;
        case SwitchRule::LfoType:
            t.*row.byteTarget = s;
            if (s == 0) restartLfo(e, group, row.lfo);
            break;
        case SwitchRule::LfoKbReset:
            t.*row.byteTarget = s;
            // Turning the switch on or off restarts the LFO alike; only the stored global state
            // decides.
            if (globalPerVoice(t, row.lfo) == 0) restartLfo(e, group, row.lfo);
            break;
        case SwitchRule::OscSync:
            applyOscSync(group, s);
            break;
        case SwitchRule::Mono:
            group.setMono(s != 0);
            break;
        case SwitchRule::Unison:
            group.setUnison(s != 0);
            break;
        case SwitchRule::Sustain:
            t.*row.byteTarget = s;
            if (s == 0) group.releaseSustainedVoices();
            break;
    }
}

}  // namespace

namespace apply_steps {

// Both change flags are read before the callback runs. The callback comes once per pass even when
// both timbres changed, then each changed timbre gets its own state.
void applyTimbreSwitch(ApplyContext& context, const TimbreSwitchRow& row) {
    PylonSoundengine& e = context.engine;
    BaseToggle& toggle = row.element(e.panelState_);
    const bool changed[2] = {toggle.isChanged(TIMBRE_A), toggle.isChanged(TIMBRE_B)};
    if (!changed[0] && !changed[1]) return;
    e.callbacks_.anyButtonCallback_(&toggle);
    for (int t = 0; t < 2; ++t) {
        // A state byte other than 0 or 1 counts as on.
        if (changed[t]) apply(e, e.voices_.group(t), row, toggle.state(t) != 0 ? 1 : 0);
    }
    toggle.clearChanged(TIMBRE_A);
    toggle.clearChanged(TIMBRE_B);
}

}  // namespace apply_steps
