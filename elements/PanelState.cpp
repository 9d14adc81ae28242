#include "elements/PanelState.h"

#include <algorithm>
#include <numeric>
#include <span>
#include <string_view>

#include "elements/ElementFactory.h"
#include "elements/catalogue/Catalogue.h"
#include "ui/text/Localizer.h"

namespace {

template <class Section>
void append(Section& section, std::array<BaseElement*, PANEL_ELEMENT_COUNT>& out,
            std::size_t& next) {
    for (BaseElement* element : section.elementList()) out[next++] = element;
}

// The member order of the elements, which every pass over all of them follows: a catalogue
// section's rows fall into runs, each starting at the named row and lasting to the next run of
// the section; a run's rank (group x 10 + place in the group) orders it, rows of equal rank
// keep their catalogue order. Groups: 1 the saved edit state and the first settings, 2 the
// routing pots, 3 the LFOs, 4 oscillators, mixer and the endless pot, 5 the function buttons,
// 6 the modulation-map slots, 7 program pages and steps, 8 filters and envelopes, 9 delay,
// outputs and assign buttons, 10 clock, arpeggiator and sequencer, 11 chord and voice control,
// 12 the MIDI and keyboard settings, 13 the arrangement marks and the system elements.
struct OrderRun {
    const char* firstRow;  // nullptr: from the section's first row
    int rank;
};
constexpr OrderRun LFO_RUNS[] = {{"lfo1RatePot", 20}, {"pitchLfoRate", 30}};
constexpr OrderRun OSC_MIXER_RUNS[] = {{nullptr, 40}};
constexpr OrderRun FILTER_ENV_RUNS[] = {{"filterEgAttackPot", 21}, {"filter1Cutoff", 80}};
constexpr OrderRun MOD_MAP_RUNS[] = {{nullptr, 60}};
constexpr OrderRun DELAY_VOICE_RUNS[] = {
    {"delayTimeLeft", 90}, {"aftertouchOut", 122}, {"delaySync", 90}, {"chordOn", 110}};
constexpr OrderRun CLOCK_ARP_SEQ_RUNS[] = {{nullptr, 100}};
constexpr OrderRun PANEL_BUTTON_RUNS[] = {
    {"panelInitButton", 50}, {"progBankButton", 70}, {"endlessPot", 41}};
constexpr OrderRun SETTINGS_RUNS[] = {{"paramChangeTime", 11},  {"globalTune", 13},
                                      {"unnamedKnobA", 123},    {"savedDisplayTimbre", 10},
                                      {"midiMultiMode", 120},   {"arrangeA000", 130},
                                      {"knobMode", 12},         {"aftertouchSensitivity", 121},
                                      {"nameCharacter01", 124}, {"manualCalValue", 131}};

// In the order of catalogue::sections().
constexpr std::span<const OrderRun> SECTION_RUNS[] = {
    LFO_RUNS,         OSC_MIXER_RUNS,     FILTER_ENV_RUNS,   MOD_MAP_RUNS,
    DELAY_VOICE_RUNS, CLOCK_ARP_SEQ_RUNS, PANEL_BUTTON_RUNS, SETTINGS_RUNS};

}  // namespace

PanelStateCore::PanelStateCore()
    : localizer_(&localizer()), changedElementCallback_([](BaseElement*) {}) {}

PanelState::PanelState() {
    collectElements();
    for (BaseElement* element : elements_) element->panelState_ = this;
    for (std::size_t i = 0; i < elements_.size(); ++i) configureElement(*elements_[i], *rows_[i]);
    buildLists();
    buildLayouts();
    buildSwapOrder();
    buildPatchKeys();
    setStartingValues();
}

PanelState::~PanelState() = default;

void PanelState::collectElements() {
    std::size_t next = 0;
    append(static_cast<LfoElements&>(*this), elements_, next);
    append(static_cast<OscMixerElements&>(*this), elements_, next);
    append(static_cast<FilterEnvElements&>(*this), elements_, next);
    append(static_cast<ModMapElements&>(*this), elements_, next);
    append(static_cast<DelayVoiceElements&>(*this), elements_, next);
    append(static_cast<ClockArpSeqElements&>(*this), elements_, next);
    append(static_cast<PanelButtonsElements&>(*this), elements_, next);
    append(static_cast<SettingsElements&>(*this), elements_, next);

    next = 0;
    std::array<int, PANEL_ELEMENT_COUNT> rank{};
    std::size_t sectionIndex = 0;
    for (std::span<const catalogue::CatalogueRow> section : catalogue::sections()) {
        const std::span<const OrderRun> runs = SECTION_RUNS[sectionIndex++];
        int current = runs.front().rank;
        for (const catalogue::CatalogueRow& row : section) {
            for (const OrderRun& run : runs) {
                if (run.firstRow != nullptr && row.name == std::string_view(run.firstRow))
                    current = run.rank;
            }
            rank[next] = current;
            rows_[next++] = &row;
        }
    }
    // Stable, so rows of one rank keep their catalogue order.
    std::array<std::size_t, PANEL_ELEMENT_COUNT> order{};
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&rank](std::size_t a, std::size_t b) { return rank[a] < rank[b]; });
    const auto sectionElements = elements_;
    const auto sectionRows = rows_;
    for (std::size_t i = 0; i < order.size(); ++i) {
        elements_[i] = sectionElements[order[i]];
        rows_[i] = sectionRows[order[i]];
    }

    indexByName_.reserve(elements_.size());
    indexByElement_.reserve(elements_.size());
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        indexByName_.emplace(rows_[i]->name, i);
        indexByElement_.emplace(elements_[i], i);
        if (auto* perTimbre = dynamic_cast<PerTimbreElement*>(elements_[i])) {
            perTimbreElements_.push_back(perTimbre);
        } else {
            globalElements_.push_back(static_cast<GlobalElement*>(elements_[i]));
        }
    }
}

BaseElement* PanelState::element(std::string_view name) const {
    auto it = indexByName_.find(name);
    return it == indexByName_.end() ? nullptr : elements_[it->second];
}

const catalogue::CatalogueRow* PanelState::rowOf(const BaseElement* e) const {
    auto it = indexByElement_.find(e);
    return it == indexByElement_.end() ? nullptr : rows_[it->second];
}

void PanelState::setStartingValues() {
    kbOctave.setIndex(1);
    timbreEditAlpha.setState(1);
    timbreEditBeta.setState(0);
    paramChangeTime.setUnitValue(2.0f);
    globalTune.setUnitValue(0.0f);
    vcaEnvelopeAmount.markBothChanged();
    vcaOffset.markBothChanged();
    vcaLfoPhaseSpread.setTimbreStateBoth(1);
    for (VirtualKnob* curve : {&vcaEnvelopeAttackCurve, &filterEnvelopeAttackCurve}) {
        curve->setUnitValueBoth(-0.25f);
    }
    for (VirtualKnob* curve : {&vcaEnvelopeDecayCurve, &vcaEnvelopeReleaseCurve,
                               &filterEnvelopeDecayCurve, &filterEnvelopeReleaseCurve}) {
        curve->setUnitValueBoth(0.62f);
    }
    vcaEnvelopeVelocityAmount.setUnitValueBoth(1.0f);
    filterEnvelopeVelocityAmount.setUnitValueBoth(1.0f);
    vcaEnvelopeVoiceStealingMode.setTimbreStateBoth(1);
    filterEnvelopeVoiceStealingMode.setTimbreStateBoth(1);
    voiceControlSplitPoint.setIntValue(48);
    voiceControlTimbreACount.setIntValue(8);
    voiceControlTimbreBCount.setIntValue(0);
    voiceControlDynamicVoiceAllocation.setState(0);
    arpSwing.setUnitValue(0.5f);
    arpRandomAllowRepeats.setState(1);
    resetArpPatternElements();
    seqSwing.setUnitValue(0.5f);
    seqDefaultGate.setUnitValue(0.5f);
    seqDefaultVelocity.setIntValue(100);
    seqGateLengthRec.setState(1);
    seqLength.setIntValue(16);
    oscillator1FmMaxAmount.markBothChanged();
    oscillator2FmMaxAmount.markBothChanged();
    delayCharacterDiffusionTime.setUnitValue(6000.0f);
    keyboardMidiOutChannel.setIndex(1);
    lhcMidiOutChannel.setIndex(1);
    midiMultiMode.setState(0);
    midiInChannel.setIndex(1);
    multiInBChannel.setIndex(2);
    // Asks for position 16, one past the last: ignored, so the selector stays at position 0
    // until the stored user setting sets the channel.
    seqProgramChangeChannel.resetToDefault();
    clockSource.resetToDefault();
    midiClockOut.resetToDefault();
    arpStartStopIn.resetToDefault();
    seqStartStopIn.resetToDefault();
    midiClockOffsetBpm.resetToDefault();
    internalTempo.resetToDefault();
}
