/*
 * Carries panel changes to the parts that act on them: shared pots to the elements they drive, the
 * split point to the note router, the octave to the panel processor's transposition, tempo and
 * panic to the MIDI router. Values are applied through onChange, while panic, which carries no
 * value, goes through onRequest. The tempo step does nothing unless the router follows the panel
 * tempo.
 */
#include "engine/ApplyPerformance.h"

#include <array>

#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"
#include "engine/ApplyHelpers.h"

namespace apply_steps {
namespace {

using P = PanelState;

// One pot and its two possible targets. The accessors take the PanelState at run time, which lets
// the table be constexpr; the lambdas capture nothing and so convert to plain function pointers.
struct SharedPotRow {
    GlobalPanelKnob& (*pot)(P&);
    GlobalVirtualKnob& (*global)(P&);
    BaseKnob& (*perTimbre)(P&);
};

// clang-format off
constexpr std::array<SharedPotRow, 12> SHARED_POTS = {{
    {[](P& p) -> GlobalPanelKnob& { return p.lfo1RatePot; }, [](P& p) -> GlobalVirtualKnob& { return p.gLfo1Rate; }, [](P& p) -> BaseKnob& { return p.lfo1Rate; }},
    {[](P& p) -> GlobalPanelKnob& { return p.lfo1AmpPot; }, [](P& p) -> GlobalVirtualKnob& { return p.gLfo1Amp; }, [](P& p) -> BaseKnob& { return p.lfo1Amount; }},
    {[](P& p) -> GlobalPanelKnob& { return p.lfo2RatePot; }, [](P& p) -> GlobalVirtualKnob& { return p.gLfo2Rate; }, [](P& p) -> BaseKnob& { return p.lfo2Rate; }},
    {[](P& p) -> GlobalPanelKnob& { return p.lfo2AmpPot; }, [](P& p) -> GlobalVirtualKnob& { return p.gLfo2Amp; }, [](P& p) -> BaseKnob& { return p.lfo2Amount; }},
    {[](P& p) -> GlobalPanelKnob& { return p.filterEgAttackPot; }, [](P& p) -> GlobalVirtualKnob& { return p.gEg1Attack; }, [](P& p) -> BaseKnob& { return p.filterEnvelopeAttack; }},
    {[](P& p) -> GlobalPanelKnob& { return p.filterEgDecayPot; }, [](P& p) -> GlobalVirtualKnob& { return p.gEg1Decay; }, [](P& p) -> BaseKnob& { return p.filterEnvelopeDecay; }},
    {[](P& p) -> GlobalPanelKnob& { return p.filterEgSustainPot; }, [](P& p) -> GlobalVirtualKnob& { return p.gEg1Sustatin; }, [](P& p) -> BaseKnob& { return p.filterEnvelopeSustain; }},
    {[](P& p) -> GlobalPanelKnob& { return p.filterEgReleasePot; }, [](P& p) -> GlobalVirtualKnob& { return p.gEg1Release; }, [](P& p) -> BaseKnob& { return p.filterEnvelopeRelease; }},
    {[](P& p) -> GlobalPanelKnob& { return p.ampEgAttackPot; }, [](P& p) -> GlobalVirtualKnob& { return p.gEg2Attack; }, [](P& p) -> BaseKnob& { return p.vcaEnvelopeAttack; }},
    {[](P& p) -> GlobalPanelKnob& { return p.ampEgDecayPot; }, [](P& p) -> GlobalVirtualKnob& { return p.gEg2Decay; }, [](P& p) -> BaseKnob& { return p.vcaEnvelopeDecay; }},
    {[](P& p) -> GlobalPanelKnob& { return p.ampEgSustainPot; }, [](P& p) -> GlobalVirtualKnob& { return p.gEg2Sustatin; }, [](P& p) -> BaseKnob& { return p.vcaEnvelopeSustain; }},
    {[](P& p) -> GlobalPanelKnob& { return p.ampEgReleasePot; }, [](P& p) -> GlobalVirtualKnob& { return p.gEg2Release; }, [](P& p) -> BaseKnob& { return p.vcaEnvelopeRelease; }},
}};
// clang-format on

constexpr int SEMITONES_PER_OCTAVE = 12;

}  // namespace

void sharedPots(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    for (const SharedPotRow& row : SHARED_POTS) {
        GlobalPanelKnob& pot = row.pot(p);
        onChange(e, pot, false, [&] {
            // Only the row's pot is watched here; applySharedPot picks one of the two targets. The
            // position passed on is the pot's own plus its offset_.
            apply_helpers::applySharedPot(e, pot, row.global(p), row.perTimbre(p),
                                          pot.displayValue(), pot.panelPosition_ + pot.offset_);
        });
    }
}

void splitPoint(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    GlobalVirtualDiscreteRange& split = e.panelState_.voiceControlSplitPoint;
    onChange(e, split, false, [&] { e.noteRouter().setSplitPoint(split.value_); });
}

void kbOctave(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    GlobalPanelIncDec& octave = e.panelState_.kbOctave;
    onChange(e, octave, true, [&] {
        // Index 0 gives 12 semitones and index 2 gives 36; index -1 gives 0. The byte holds
        // results up to 252, which is index 20.
        e.panelProcessor_.transpose_ =
            static_cast<std::uint8_t>((octave.index_ + 1) * SEMITONES_PER_OCTAVE);
    });
}

void bpm(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    GlobalPanelKnob& knob = e.panelState_.bpm;
    onChange(e, knob, false, [&] {
        MidiRouterControl& router = e.midiRouter();
        // Leaves before the takeover step as well, so neither the pot's target nor the router's
        // tempo changes.
        if (!router.followsPanelTempo()) return;
        // A tempo the pot did not make (TAP TEMPO, the tempo controller) is the one it picks up.
        SoftTakeover& pot = knob.takeover_;
        // Example: the pot last put out 0.5 and a tap sets value_ to 0.7. The two differ, so 0.7
        // becomes the target. When the pot itself made the change they are equal and the target
        // stays, unless startSet is still 0.
        if (pot.startSet == 0 || knob.value_ != pot.output) pot.target = knob.getValue();
        router.requestTempo(knob.displayValue());
    });
}

void midiPanic(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    onRequest(e, e.panelState_.midiPanic, true, [&] { e.midiRouter().requestPanic(); });
}

}  // namespace apply_steps
