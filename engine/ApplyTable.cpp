// The order of the parameter-apply pass. Element handlers take their place in this list as
// they are built; the order is what the rest of the system relies on (recall and voice counts
// first, coupling steps before the elements they couple, the timbre-change notice last but one).
#include <array>

#include "engine/ParameterApply.h"

namespace {

constexpr std::array<ApplyStep, 2> STEPS = {
    // Recall, arrangement and voice counts; LFOs; oscillators; filters; mixer ...
    apply_steps::storedTimbreKnobs,
    // ... panel buttons, envelopes, delay, clock, arpeggiator, chords, sequencer, mod-map slots,
    // program/step buttons, tuning.
    apply_steps::finishTimbreChange,
    // "PANEL" comes last.
};

}  // namespace

std::span<const ApplyStep> ParameterApply::steps() {
    return STEPS;
}
