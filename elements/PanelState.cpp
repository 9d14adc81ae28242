#include "elements/PanelState.h"

#include "elements/ElementFactory.h"
#include "elements/catalogue/Catalogue.h"
#include "ui/text/Localizer.h"

namespace {

PanelState* currentPanelState = nullptr;

template <class Section>
void append(Section& section, std::array<BaseElement*, PANEL_ELEMENT_COUNT>& out,
            std::size_t& next) {
    for (BaseElement* element : section.elementList()) out[next++] = element;
}

}  // namespace

PanelStateRegistration::PanelStateRegistration(PanelState* self) : self_(self) {
    currentPanelState = self;
}

PanelStateRegistration::~PanelStateRegistration() {
    if (currentPanelState == self_) currentPanelState = nullptr;
}

PanelStateCore::PanelStateCore()
    : localizer_(&localizer()), changedElementCallback_([](BaseElement*) {}) {}

PanelState* PanelState::current() {
    return currentPanelState;
}

PanelState::PanelState() : PanelStateRegistration(this) {
    collectElements();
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
    for (std::span<const catalogue::CatalogueRow> section : catalogue::sections()) {
        for (const catalogue::CatalogueRow& row : section) rows_[next++] = &row;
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
