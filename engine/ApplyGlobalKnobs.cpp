/*
 * Applies the global LFO, global envelope and delay knobs through one shared routine driven by
 * tables. A row names the knob, the engine value it sets, its modulation destination and, where
 * needed, a follow-up such as updateDelayTimes. applyGlobalKnob first gives quick assign the
 * chance to take the movement, then writes the value, records it for both timbres and runs the
 * follow-up. Rows are applied in table order.
 */
#include "engine/ApplyGlobalKnobs.h"

#include <array>
#include <cmath>
#include <span>

#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"
#include "engine/ModMapRows.h"

namespace apply_steps {
namespace {

using D = ModMapDest;
using P = PanelState;
using E = PylonSoundengine;

// Rows hold destinations as bytes, with 0 in the linked field meaning that there is none.
constexpr std::uint8_t dest(D d) {
    return static_cast<std::uint8_t>(d);
}

// clang-format off
constexpr std::array<GlobalKnobRow, 2> GLOBAL_LFO1 = {{
    {[](P& p) -> GlobalBaseKnob& { return p.gLfo1Rate; }, [](E& e) -> float& { return e.voices_.globalLfo1_.rate_; }, dest(D::GLfo1Rate)},
    {[](P& p) -> GlobalBaseKnob& { return p.gLfo1Amp; }, [](E& e) -> float& { return e.voices_.globalLfo1_.amp_; }, dest(D::GLfo1Amp)},
}};

// The lambdas return references, so a row gives access to the live knob and the live setting and
// keeps no copy.
constexpr std::array<GlobalKnobRow, 2> GLOBAL_LFO2 = {{
    {[](P& p) -> GlobalBaseKnob& { return p.gLfo2Rate; }, [](E& e) -> float& { return e.voices_.globalLfo2_.rate_; }, dest(D::GLfo2Rate)},
    {[](P& p) -> GlobalBaseKnob& { return p.gLfo2Amp; }, [](E& e) -> float& { return e.voices_.globalLfo2_.amp_; }, dest(D::GLfo2Amp)},
}};

// Attack, decay, sustain and release are written straight to the envelope, with no follow-up
// named.
constexpr std::array<GlobalKnobRow, 4> GLOBAL_ENV1 = {{
    {[](P& p) -> GlobalBaseKnob& { return p.gEg1Attack; }, [](E& e) -> float& { return e.voices_.globalEnv1_.attack_; }, dest(D::GEnv1Attack)},
    {[](P& p) -> GlobalBaseKnob& { return p.gEg1Decay; }, [](E& e) -> float& { return e.voices_.globalEnv1_.decay_; }, dest(D::GEnv1Decay)},
    {[](P& p) -> GlobalBaseKnob& { return p.gEg1Sustatin; }, [](E& e) -> float& { return e.voices_.globalEnv1_.sustain_; }, dest(D::GEnv1Sustain)},
    {[](P& p) -> GlobalBaseKnob& { return p.gEg1Release; }, [](E& e) -> float& { return e.voices_.globalEnv1_.release_; }, dest(D::GEnv1Release)},
}};

constexpr std::array<GlobalKnobRow, 4> GLOBAL_ENV2 = {{
    {[](P& p) -> GlobalBaseKnob& { return p.gEg2Attack; }, [](E& e) -> float& { return e.voices_.globalEnv2_.attack_; }, dest(D::GEnv2Attack)},
    {[](P& p) -> GlobalBaseKnob& { return p.gEg2Decay; }, [](E& e) -> float& { return e.voices_.globalEnv2_.decay_; }, dest(D::GEnv2Decay)},
    {[](P& p) -> GlobalBaseKnob& { return p.gEg2Sustatin; }, [](E& e) -> float& { return e.voices_.globalEnv2_.sustain_; }, dest(D::GEnv2Sustain)},
    {[](P& p) -> GlobalBaseKnob& { return p.gEg2Release; }, [](E& e) -> float& { return e.voices_.globalEnv2_.release_; }, dest(D::GEnv2Release)},
}};

// The character knob offers the diffusion amount, not the cutoff.
constexpr std::array<GlobalKnobRow, 5> DELAY = {{
    {[](P& p) -> GlobalBaseKnob& { return p.delayTimeLeft; }, [](E& e) -> float& { return e.delayInputs_.timeLeftSetting_; }, dest(D::DelayTimeL), 0, &E::updateDelayTimes},
    {[](P& p) -> GlobalBaseKnob& { return p.delayTimeRight; }, [](E& e) -> float& { return e.delayInputs_.timeRightSetting_; }, dest(D::DelayTimeR), dest(D::DelayTimeLinked), &E::updateDelayTimes},
    {[](P& p) -> GlobalBaseKnob& { return p.delayFeedback; }, [](E& e) -> float& { return e.delayFeedbackAmount_; }, dest(D::DelayFeedback)},
    {[](P& p) -> GlobalBaseKnob& { return p.delayColor; }, [](E& e) -> float& { return e.delayInputs_.colorSetting_; }, dest(D::DelayDiffAmnt), 0, &E::updateDelayCharacter},
    {[](P& p) -> GlobalBaseKnob& { return p.delayMix; }, [](E& e) -> float& { return e.delayMixAmount_; }, dest(D::DelayMix)},
}};
// clang-format on

void applyRows(PylonSoundengine& e, std::span<const GlobalKnobRow> rows) {
    for (const GlobalKnobRow& row : rows) applyGlobalKnob(e, row);
}

}  // namespace

// Each early return leaves only the lambda, so onChange still clears the flag. A movement that is
// taken or refused is therefore used up and not applied on a later pass.
void applyGlobalKnob(PylonSoundengine& e, const GlobalKnobRow& row) {
    GlobalBaseKnob& knob = row.element(e.panelState_);
    onChange(e, knob, false, [&] {
        // While a quick-assign destination is being chosen, turning a knob must not change the
        // sound.
        if (e.quickAssignDestinationMode_ != 0) return;
        // Matters for the right delay time: with link on it stands for DelayTimeLinked, otherwise
        // for DelayTimeR. The choice is made first because both quick assign and the restore value
        // use it.
        const int destination = row.linkedDestination != 0 && e.delayInputs_.linkOn_ != 0
                                    ? row.linkedDestination
                                    : row.destination;
        // When quick assign takes the knob, the setting and its restore values stay as they were.
        // A change that came from MIDI skips this test and goes on to set the value.
        if (knob.changeOrigin_ != ORIGIN_MIDI &&
            e.modulation_.modMap_.quickAssignKnob(destination, knob.panelPosition_ + knob.offset_))
            return;
        const float v = knob.displayValue();
        // A value that is not a number keeps the last good setting.
        if (std::isnan(v)) return;
        // Comes after the check for not-a-number, so neither the setting nor the restore values
        // can receive one.
        row.target(e) = v;
        // What quick assign gives back when a slot moves away from this destination.
        for (int t = 0; t < 2; ++t)
            e.voices_.group(t).restoreValues_[static_cast<std::size_t>(destination)] = v;
        // Runs last because the follow-up needs the new setting in place.
        if (row.then != nullptr) (e.*row.then)();
    });
}

void globalLfo1Knobs(ApplyContext& context) {
    applyRows(context.engine, GLOBAL_LFO1);
}

void globalLfo2Knobs(ApplyContext& context) {
    applyRows(context.engine, GLOBAL_LFO2);
}

void globalEnvelope1Knobs(ApplyContext& context) {
    applyRows(context.engine, GLOBAL_ENV1);
}

void globalEnvelope2Knobs(ApplyContext& context) {
    applyRows(context.engine, GLOBAL_ENV2);
}

// Left time comes before right. If both changed, updateDelayTimes runs after each, and the second
// run has both new values.
void delayKnobs(ApplyContext& context) {
    applyRows(context.engine, DELAY);
}

}  // namespace apply_steps
