/*
 * Checks a fully built panel state against its catalogue and against literal values. The first
 * tests take the panel as construction left it: classes, list sizes and order, pot and controller
 * maps, quick-assign indexes and starting values. Later ones drive it through resets, the
 * button-light call, pot centring and the timbre swap, then read element fields directly. Several
 * count change notifications, and those call clearNotifications() after their own setup so that
 * only the call under test is counted. Checks that loop over the catalogue prove elements and rows
 * agree; the literal ones also catch a wrong row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "ElementFixture.h"
#include "contracts/ModulationRows.h"
#include "elements/catalogue/Catalogue.h"

namespace {

using catalogue::CatalogueRow;
using catalogue::ElementClass;

// Gives the tests the panel that ElementTest sets up as panel_, together with its record of change
// notifications.
class PanelStateTest : public ElementTest {
  protected:
    template <class T>
    T& get(const char* name) {
        auto* e = dynamic_cast<T*>(panel_->element(name));
        EXPECT_NE(e, nullptr) << name;
        return *e;
    }
};

// Tells whether an element was created as the class its catalogue row names. dynamic_cast also
// accepts derived classes, so a case whose class has subclasses in the catalogue must rule them
// out itself. There is no default label; a new ElementClass value falls through to the final
// return and fails the test until it gets a case.
bool builtAs(BaseElement* e, ElementClass c) {
    switch (c) {
        case ElementClass::PanelKnob:
            return dynamic_cast<PanelKnob*>(e) != nullptr;
        case ElementClass::VirtualKnob:
            // A coarse/fine knob is also a VirtualKnob, so the first cast alone would accept one
            // built where the row asks for the plain class. The second cast rejects it.
            return dynamic_cast<VirtualKnob*>(e) != nullptr &&
                   dynamic_cast<VirtualCoarseFineKnob*>(e) == nullptr;
        case ElementClass::VirtualCoarseFineKnob:
            return dynamic_cast<VirtualCoarseFineKnob*>(e) != nullptr;
        case ElementClass::PanelToggle:
            return dynamic_cast<PanelToggle*>(e) != nullptr;
        case ElementClass::VirtualToggle:
            return dynamic_cast<VirtualToggle*>(e) != nullptr;
        case ElementClass::PanelIncDec:
            return dynamic_cast<PanelIncDec*>(e) != nullptr;
        case ElementClass::VirtualIncDec:
            return dynamic_cast<VirtualIncDec*>(e) != nullptr;
        case ElementClass::GlobalPanelKnob:
            return dynamic_cast<GlobalPanelKnob*>(e) != nullptr;
        case ElementClass::GlobalVirtualKnob:
            return dynamic_cast<GlobalVirtualKnob*>(e) != nullptr;
        case ElementClass::GlobalPanelToggle:
            return dynamic_cast<GlobalPanelToggle*>(e) != nullptr;
        case ElementClass::GlobalVirtualToggle:
            return dynamic_cast<GlobalVirtualToggle*>(e) != nullptr;
        case ElementClass::GlobalLatchingPanelToggle:
            return dynamic_cast<GlobalLatchingPanelToggle*>(e) != nullptr;
        case ElementClass::GlobalPanelIncDec:
            return dynamic_cast<GlobalPanelIncDec*>(e) != nullptr;
        case ElementClass::GlobalVirtualIncDec:
            return dynamic_cast<GlobalVirtualIncDec*>(e) != nullptr;
        case ElementClass::GlobalVirtualDiscreteRange:
            return dynamic_cast<GlobalVirtualDiscreteRange*>(e) != nullptr;
        case ElementClass::GlobalVirtualEndlessKnob:
            return dynamic_cast<GlobalVirtualEndlessKnob*>(e) != nullptr;
        case ElementClass::GlobalVirtualBitVector:
            return dynamic_cast<GlobalVirtualBitVector*>(e) != nullptr;
        case ElementClass::GlobalPanelSensor:
            return dynamic_cast<GlobalPanelSensor*>(e) != nullptr;
        case ElementClass::Panel360Pot:
            return dynamic_cast<Panel360Pot*>(e) != nullptr;
    }
    return false;
}

TEST_F(PanelStateTest, BuildsEveryCatalogueElementOnceAsItsClass) {
    // The set drops repeated pointers, so its size counts different objects. That elements_ itself
    // holds no repeats is checked in ElementsStandInMemberOrder. Adding or removing a catalogue
    // element means changing both totals here.
    std::set<BaseElement*> distinct(panel_->elements_.begin(), panel_->elements_.end());
    EXPECT_EQ(distinct.size(), 1172u);
    // The per-timbre and the global list must together account for the same 1172 elements; one
    // missing from both would shift the sum.
    EXPECT_EQ(panel_->perTimbreElements_.size() + panel_->globalElements_.size(), 1172u);
    for (BaseElement* e : panel_->elements_) {
        const CatalogueRow* row = panel_->rowOf(e);
        // Fatal on failure, because the checks below read through row.
        ASSERT_NE(row, nullptr);
        // The lookup must work both ways: element to row, and the row's name back to the same
        // element. Two elements sharing a name would fail for at least one of them.
        EXPECT_EQ(panel_->element(row->name), e) << row->name;
        EXPECT_TRUE(builtAs(e, row->elementClass)) << row->name;
        EXPECT_EQ(e->nameTextId_, row->textId) << row->name;
        EXPECT_EQ(e->panelState_, panel_.get()) << row->name;
        EXPECT_EQ(e->touched_, 0) << row->name;
        EXPECT_EQ(e->changeOrigin_, ORIGIN_PANEL) << row->name;
    }
    // Numbering in names is not uniform. Slots and step buttons count from 01, so modMapSource01
    // is index 0 and stepButton16 is index 15, while the arrangement marks count from 000 and
    // arrangeB255 is index 255.
    EXPECT_EQ(panel_->element("modMapSource01"), &panel_->modMapSource[0]);
    EXPECT_EQ(panel_->element("arrangeB255"), &panel_->arrangeB[255]);
    EXPECT_EQ(panel_->element("stepButton16"), &panel_->stepButton[15]);
    EXPECT_EQ(panel_->element("noSuchElement"), nullptr);
    EXPECT_STREQ(panel_->lfo1Invert.valueText(), "INVERT");
    EXPECT_STREQ(panel_->modulationOscillatorWaveshape.valueText(), "SINE");
}

TEST_F(PanelStateTest, ListsAndSetsHaveTheirSizesAndClasses) {
    EXPECT_EQ(panel_->paramPopupElements_.size(), 124u);
    EXPECT_EQ(panel_->softButtons_.size(), 4u);
    EXPECT_EQ(panel_->assignButtons_.size(), 15u);
    EXPECT_EQ(panel_->modMapElements_.size(), 160u);
    EXPECT_EQ(panel_->quickAssignDestinations_.size(), 64u);
    // Pitch and modulation wheel sit in the first map at inputs 20 and 21. The knob map is two
    // entries smaller, and the next test checks that input 20 is absent from it.
    EXPECT_EQ(panel_->timbrePotMap_.size(), 37u);
    EXPECT_EQ(panel_->timbreKnobPotMap_.size(), 35u);
    EXPECT_EQ(panel_->globalPotMap_.size(), 23u);
    EXPECT_EQ(panel_->midiControllerMap_.size(), 102u);

    // True when a list has no null entry and no repeated pointer. A repeat makes the set smaller
    // than the list: four entries with one repeated give 3 against 4. An empty list also passes.
    auto distinctFull = [](const auto& list) {
        std::set<const void*> seen;
        for (const auto* e : list) {
            if (e == nullptr) return false;
            seen.insert(e);
        }
        return seen.size() == list.size();
    };
    EXPECT_TRUE(distinctFull(panel_->pageButtons_));
    EXPECT_TRUE(distinctFull(panel_->panelToggles_));
    EXPECT_TRUE(distinctFull(panel_->globalPanelToggles_));
    EXPECT_TRUE(distinctFull(panel_->panelIncDecs_));
    EXPECT_TRUE(distinctFull(panel_->globalPanelIncDecs_));
    EXPECT_TRUE(distinctFull(panel_->virtualToggles_));
    EXPECT_TRUE(distinctFull(panel_->virtualIncDecs_));
    EXPECT_TRUE(distinctFull(panel_->virtualKnobs_));
    EXPECT_TRUE(distinctFull(panel_->coarseFineKnobs_));
    EXPECT_TRUE(distinctFull(panel_->fmAmountKnobs_));
    EXPECT_TRUE(distinctFull(panel_->globalVirtualToggles_));
    EXPECT_TRUE(distinctFull(panel_->globalVirtualIncDecs_));
    EXPECT_TRUE(distinctFull(panel_->globalVirtualKnobs_));
    EXPECT_TRUE(distinctFull(panel_->discreteRanges_));

    // Left out of the start-up lists.
    auto holds = [](const auto& list, const void* e) {
        // Compares addresses only, so one helper serves lists of different element types.
        return std::find(list.begin(), list.end(), e) != list.end();
    };
    EXPECT_FALSE(holds(panel_->virtualToggles_, &panel_->lfo1GlobalPerVoice));
    EXPECT_FALSE(holds(panel_->virtualIncDecs_, &panel_->vcaEnvelopeVelocityCurve));
    EXPECT_FALSE(holds(panel_->globalPanelToggles_, &panel_->timbreSplit));
    EXPECT_FALSE(holds(panel_->globalVirtualKnobs_, &panel_->internalTempo));
    EXPECT_TRUE(holds(panel_->globalPanelToggles_, &panel_->gEg2AssignButton));
    // From here on fixed positions are pinned, not just membership, so inserting an entry ahead of
    // one of these elements breaks the test even when the list is otherwise complete.
    EXPECT_EQ(panel_->pageButtons_.front(), &panel_->lfo1MoreButton);
    EXPECT_EQ(panel_->pageButtons_.back(), &panel_->progModMapButton);
    EXPECT_EQ(panel_->globalVirtualToggles_[10], &panel_->gEg1Source);
    EXPECT_EQ(panel_->panelIncDecs_[2], &panel_->modulationOscillatorWaveshape);
    EXPECT_EQ(panel_->globalPanelIncDecs_[5], &panel_->kbOctave);
    // The set takes in the mute of the last index checked, 15, but not the source row elements,
    // although their names also begin with modMap.
    EXPECT_TRUE(panel_->modMapElements_.count(&panel_->modMapMute[15]));
    EXPECT_FALSE(panel_->modMapElements_.count(&panel_->modMapSourceRow[0]));
}

TEST_F(PanelStateTest, PotMapsAndControllerNumbers) {
    EXPECT_EQ(panel_->timbrePotMap_.at(20), &panel_->pitchWheel);
    EXPECT_EQ(panel_->timbrePotMap_.at(21), &panel_->modWheel);
    EXPECT_EQ(panel_->timbreKnobPotMap_.count(20), 0u);
    EXPECT_EQ(panel_->timbreKnobPotMap_.at(41), &panel_->filter2Cutoff);
    EXPECT_EQ(panel_->globalPotMap_.at(23), &panel_->bpm);
    EXPECT_EQ(panel_->globalPotMap_.at(61), &panel_->delayTimeRight);
    // These inputs are not ordinary pots: the panel pass tests drive the endless pot through 38
    // and 39 and the temperature sensor through 62. An entry in either map would treat the same
    // input as a knob as well.
    for (int unused : {38, 39, 62}) {
        EXPECT_EQ(panel_->timbrePotMap_.count(unused) + panel_->globalPotMap_.count(unused), 0u);
    }

    for (BaseElement* e : panel_->elements_) {
        const CatalogueRow* row = panel_->rowOf(e);
        // The catalogue's NONE and the element's NO_MIDI_CONTROLLER are separate markers, and
        // construction has to translate one into the other.
        if (row->controller == catalogue::NONE) {
            EXPECT_EQ(e->midiController_, NO_MIDI_CONTROLLER) << row->name;
        } else {
            EXPECT_EQ(e->midiController_, row->controller) << row->name;
            // Since the map has to lead back to this very element for each numbered row, two rows
            // with the same controller number cannot both pass.
            EXPECT_EQ(panel_->midiControllerMap_.at(row->controller), e) << row->name;
        }
    }
    // 64 and 1 are the standard MIDI controller numbers for the sustain pedal and the modulation
    // wheel.
    EXPECT_EQ(panel_->midiControllerMap_.at(64), &panel_->sustainPedal);
    EXPECT_EQ(panel_->midiControllerMap_.at(1), &panel_->modWheel);
}

TEST_F(PanelStateTest, QuickAssignDestinations) {
    // The map has 64 entries, yet indexes reach at least 72, so the numbering has gaps and the
    // index must not be used as a position in a dense list. The index is what a slot's selector
    // stores, so renumbering would change the destinations of existing patches.
    const std::pair<BaseElement*, int> cases[] = {
        {&panel_->lfo1Rate, 1},      {&panel_->pitchWheel, 8},
        {&panel_->mixerRingMod, 27}, {&panel_->mixerModOsc, 28},
        {&panel_->gEg1Sustatin, 57}, {&panel_->delayColor, 67},
        {&panel_->delayMix, 72},     {&panel_->filterEnvelopeAttack, 38},
    };
    for (const auto& [e, index] : cases) {
        EXPECT_EQ(panel_->quickAssignDestinations_.at(e), index) << panel_->rowOf(e)->name;
    }
}

// Quick assign stores the index in a slot's destination selector; in a patch it reads back as the
// stored name of the destination the knob modulates, through every slot's selector.
TEST_F(PanelStateTest, QuickAssignIndexNamesTheCatalogueDestination) {
    // Stored names do not always follow member names. mixerRingMod has index 27 and reads back as
    // mixModOsc, mixerModOsc has 28 and reads back as mixRingMod, and pitchWheel reads back as kb.
    // These literals keep the pairs fixed even if both tables used below were changed together.
    const std::pair<BaseElement*, const char*> pinned[] = {
        {&panel_->lfo1Amount, "lfo1Amp"},          {&panel_->pitchWheel, "kb"},
        {&panel_->mixerRingMod, "mixModOsc"},      {&panel_->mixerModOsc, "mixRingMod"},
        {&panel_->filter2Cutoff, "filter2Cutoff"}, {&panel_->gEg2Sustatin, "gEnv2Sustain"},
        {&panel_->delayColor, "delayDiffAmnt"},    {&panel_->delayMix, "delayMix"},
    };
    for (const auto& [knob, name] : pinned) {
        const int index = panel_->quickAssignDestinations_.at(knob);
        EXPECT_STREQ(panel_->patchKeys_.valueName(&panel_->modMapDest[0], index), name);
    }
    for (const auto& [knob, index] : panel_->quickAssignDestinations_) {
        // Must stop the test on failure, because the index is used to read MOD_DEST_KNOBS and
        // MOD_DEST_NAMES right after.
        ASSERT_LT(index, MOD_DEST_ROWS);
        EXPECT_STREQ(MOD_DEST_KNOBS[index], panel_->rowOf(knob)->name);
        for (VirtualIncDec& dest : panel_->modMapDest) {
            // Each slot's selector needs as many positions as the destination table has rows, or
            // the highest indexes could not be selected.
            EXPECT_EQ(panel_->rowOf(&dest)->count, MOD_DEST_ROWS);
            EXPECT_STREQ(panel_->patchKeys_.valueName(&dest, index), MOD_DEST_NAMES[index])
                << panel_->rowOf(knob)->name;
        }
    }
}

TEST_F(PanelStateTest, StartingValuesAfterConstruction) {
    PanelState& p = *panel_;
    EXPECT_EQ(p.kbOctave.index_, 1);
    // Timbre A alone is being edited at the start. This goes with displayTimbre_ being 0 and
    // linkedEdit_ being false, checked at the end of the test.
    EXPECT_EQ(p.timbreEditAlpha.state_, 1);
    EXPECT_EQ(p.timbreEditBeta.state_, 0);
    EXPECT_FLOAT_EQ(p.paramChangeTime.displayValue(), 2.0f);
    EXPECT_NEAR(p.globalTune.displayValue(), 0.0f, 1e-5f);
    // After construction these knobs still count as changed for both timbres.
    EXPECT_EQ(p.vcaEnvelopeAmount.changedTimbres(), TIMBRE_BOTH);
    EXPECT_EQ(p.oscillator2FmMaxAmount.changedTimbres(), TIMBRE_BOTH);
    // Both timbres need the same starting values; a default written only to the displayed one
    // would leave B different.
    for (int t : {TIMBRE_A, TIMBRE_B}) {
        EXPECT_EQ(p.vcaLfoPhaseSpread.state(t), 1);
        EXPECT_EQ(p.vcaEnvelopeVoiceStealingMode.state(t), 1);
        EXPECT_EQ(p.filterEnvelopeVoiceStealingMode.state(t), 1);
        EXPECT_NEAR(p.filterEnvelopeAttackCurve.timbreDisplayValue(t), -0.25f, 1e-6f);
        EXPECT_NEAR(p.vcaEnvelopeReleaseCurve.timbreDisplayValue(t), 0.62f, 1e-6f);
        EXPECT_NEAR(p.vcaEnvelopeVelocityAmount.timbreDisplayValue(t), 1.0f, 1e-6f);
    }
    EXPECT_EQ(p.voiceControlDynamicVoiceAllocation.state_, 0);
    EXPECT_NEAR(p.arpSwing.displayValue(), 0.5f, 1e-6f);
    EXPECT_EQ(p.arpRandomAllowRepeats.state_, 1);
    EXPECT_NEAR(p.arpGateLen.displayValue(), 0.5f, 1e-6f);
    EXPECT_NEAR(p.arpGateProb.displayValue(), 1.0f, 1e-6f);
    // All 64 bits are set, the same pattern that resetArpPatternElements() brings back.
    EXPECT_EQ(p.arpRestSteps.bits_, ~std::uint64_t{0});
    EXPECT_EQ(p.arpRestStyle.state_, 0);
    EXPECT_NEAR(p.seqSwing.displayValue(), 0.5f, 1e-6f);
    EXPECT_NEAR(p.seqDefaultGate.displayValue(), 0.5f, 1e-6f);
    EXPECT_EQ(p.seqGateLengthRec.state_, 1);
    EXPECT_NEAR(p.delayCharacterDiffusionTime.displayValue(), 6000.0f, 0.01f);
    EXPECT_EQ(p.keyboardMidiOutChannel.index_, 1);
    EXPECT_EQ(p.lhcMidiOutChannel.index_, 1);
    EXPECT_EQ(p.midiInChannel.index_, 1);
    EXPECT_EQ(p.multiInBChannel.index_, 2);
    // Position and text are checked together, so reordering the choices is noticed even when the
    // stored index stays 4.
    EXPECT_EQ(p.clockSource.index_, 4);
    EXPECT_STREQ(p.clockSource.valueText(), "AUTO");
    EXPECT_EQ(p.midiClockOut.index_, 2);
    EXPECT_STREQ(p.midiClockOut.valueText(), "ON");
    EXPECT_EQ(p.arpStartStopIn.state_, 0);
    EXPECT_NEAR(p.midiClockOffsetBpm.displayValue(), 0.0f, 1e-4f);
    EXPECT_NEAR(p.internalTempo.displayValue(), 120.0f, 1e-3f);

    // Every integer range holds its starting value; the step patterns come from the reset.
    for (GlobalVirtualDiscreteRange* range : p.discreteRanges_) {
        // Starting values come from the row's initial column, which is separate from the default
        // used by a reset. The literals that follow pin some of them independently of the
        // catalogue.
        EXPECT_EQ(range->value_, p.rowOf(range)->initial) << p.rowOf(range)->name;
    }
    EXPECT_EQ(p.arpRestStepLength.value_, 16);
    EXPECT_EQ(p.arpLockLength.value_, 16);
    EXPECT_EQ(p.seqChainLength.value_, -1);
    // All eight voices start with timbre A. The swap test relies on this 8 and 0 split, since it
    // never sets the counts before its first swap.
    EXPECT_EQ(p.voiceControlTimbreACount.value_, 8);
    EXPECT_EQ(p.voiceControlTimbreBCount.value_, 0);

    for (int slot = 0; slot < MOD_MAP_SLOTS; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        // The five selector arrays may differ in type, and a braced list in a range-for needs one
        // common type, hence the casts to BaseIncDec*.
        for (BaseIncDec* selector : {static_cast<BaseIncDec*>(&p.modMapSource[s]),
                                     static_cast<BaseIncDec*>(&p.modMapController[s]),
                                     static_cast<BaseIncDec*>(&p.modMapFunction[s]),
                                     static_cast<BaseIncDec*>(&p.modMapFunctionDest[s]),
                                     static_cast<BaseIncDec*>(&p.modMapDest[s])}) {
            EXPECT_EQ(selector->indexA_, 0);
            EXPECT_EQ(selector->indexB_, 0);
        }
        EXPECT_EQ(p.modMapControllerAmount[s].valueA_, 0.0f);
        EXPECT_EQ(p.modMapSolo[s].stateB_, 0);
    }
    for (std::uint8_t level : p.ledLevels_) EXPECT_EQ(level, 0);
    EXPECT_FALSE(p.linkedEdit_);
    EXPECT_EQ(p.displayTimbre_, 0);
}

TEST_F(PanelStateTest, ResetGivesEveryVirtualElementItsDefault) {
    PanelState& p = *panel_;
    // All resets run before the first check, so a reset that disturbs the value of another element
    // shows up below.
    for (BaseElement* e : p.elements_) e->resetToDefault();
    for (BaseElement* e : p.elements_) {
        const CatalogueRow& row = *p.rowOf(e);
        // Rows without a default have no expected value to compare with.
        if (!row.hasDefault) continue;
        const float d = row.defaultValue;
        switch (row.elementClass) {
            case ElementClass::VirtualToggle: {
                auto* t = static_cast<VirtualToggle*>(e);
                // Read through displayTimbre_, because the panel keeps separate states for A and B
                // and this loop looks at the one on display.
                EXPECT_EQ(t->state(p.displayTimbre_), d) << row.name;
                break;
            }
            case ElementClass::GlobalVirtualToggle:
                EXPECT_EQ(static_cast<GlobalVirtualToggle*>(e)->state_, d) << row.name;
                break;
            case ElementClass::VirtualIncDec:
                EXPECT_EQ(static_cast<VirtualIncDec*>(e)->indexA_, d) << row.name;
                break;
            case ElementClass::GlobalVirtualIncDec:
                // A default past the last position is ignored (the position stays).
                if (d < static_cast<float>(row.count)) {
                    // Position count of n allows 0 to n - 1, so a default equal to the count is
                    // already out of range. ProgramChangeChannelIgnoresItsOutOfRangeDefault checks
                    // such an element separately.
                    EXPECT_EQ(static_cast<GlobalVirtualIncDec*>(e)->index_, d) << row.name;
                }
                break;
            case ElementClass::VirtualKnob:
            case ElementClass::VirtualCoarseFineKnob: {
                auto* k = static_cast<VirtualKnob*>(e);
                // The default is compared after conversion_, so that both sides are in the same
                // unit. The tolerance is a thousandth of the default but never below 0.001, as
                // float error grows with the size of the value: a default of 6000 allows 6, one of
                // 0.2 allows 0.001.
                EXPECT_NEAR(k->conversion_(k->timbreDisplayValue(TIMBRE_A), true), d,
                            1e-3f * std::max(1.0f, std::fabs(d)))
                    << row.name;
                break;
            }
            case ElementClass::GlobalVirtualKnob: {
                auto* k = static_cast<GlobalVirtualKnob*>(e);
                EXPECT_NEAR(k->conversion_(k->displayValue(), true), d,
                            1e-3f * std::max(1.0f, std::fabs(d)))
                    << row.name;
                break;
            }
            case ElementClass::GlobalVirtualDiscreteRange:
                // Unlike a selector, a range limits an out-of-bounds default to its nearest end.
                // With a minimum of 2, a default of 0 gives 2.
                EXPECT_EQ(static_cast<GlobalVirtualDiscreteRange*>(e)->value_,
                          std::clamp(d, row.min, row.max))
                    << row.name;
                break;
            // Classes not listed above, such as the panel controls and the bit vector, are reset
            // too but not compared here.
            default:
                break;
        }
    }
    // The loop takes its expected values from the catalogue, so a wrong default there would pass
    // it. These literals pin the intended settings.
    EXPECT_STREQ(p.gEg1Source.valueText(), "A");
    EXPECT_STREQ(p.gEg2Source.valueText(), "B");
    EXPECT_EQ(p.gEg1Multitrig.state_, 1);
    EXPECT_EQ(p.filterEnvelopeMultiTrig.stateA_, 0);
    EXPECT_STREQ(p.gEg1VelocityCurve.valueText(), "MEDIUM");
    EXPECT_STREQ(p.pitchLfoDefaultAssignPolarity.valueText(), "BI");
    EXPECT_STREQ(p.macroDefaultAssignPolarity.valueText(), "UNI");
    EXPECT_STREQ(p.pitchLfoSyncType.valueText(), "COMBO");
    EXPECT_STREQ(p.pitchWheelRange.valueText(), "7");
    EXPECT_STREQ(p.clockInMode.valueText(), "DIV");
    EXPECT_EQ(p.localKeyboard.state_, 1);
    EXPECT_STREQ(p.lfo1RateLowLimit.valueText(), "4.31HZ");
}

TEST_F(PanelStateTest, DefaultsOutsideTheirRangeAreLimitedIntoIt) {
    // Resetting to 0 would hand the arpeggiator a random length below its minimum of 2.
    panel_->arpFwBwRandomLength.setIntValue(30);
    // The range is first moved to 30, so the 2 checked next has to come from the reset and cannot
    // be left over from construction.
    panel_->arpFwBwRandomLength.resetToDefault();
    EXPECT_EQ(panel_->arpFwBwRandomLength.value_, 2);
}

// Every pass over all elements (start-up push, resets, lists) follows the member order: the
// saved edit state first, the function buttons before the modulation-map slots, the MIDI
// settings before the arrangement marks, the system elements last.
TEST_F(PanelStateTest, ElementsStandInMemberOrder) {
    const auto& all = panel_->elements_;
    // Gives an element's position in elements_. It reports a missing name with EXPECT_NE because
    // the ASSERT macros return void and cannot be used in a lambda that returns a value.
    const auto at = [&](std::string_view name) {
        const BaseElement* e = panel_->element(name);
        EXPECT_NE(e, nullptr) << name;
        return static_cast<std::size_t>(std::find(all.begin(), all.end(), e) - all.begin());
    };
    const char* first[] = {"savedDisplayTimbre", "savedLinkedEdit",  "recallSignal1",
                           "recallSignal2",      "showParamChanges", "paramChangeTime",
                           "knobMode",           "globalTune",       "lfo1RatePot",
                           "lfo1AmpPot",         "lfo2RatePot",      "lfo2AmpPot",
                           "filterEgAttackPot"};
    // The start of the order is exact: each name must stand at its own array index, from 0 to 12.
    for (std::size_t i = 0; i < std::size(first); ++i) EXPECT_EQ(at(first[i]), i) << first[i];
    // Eight elements take positions 0 to 7 and the pots starting with lfo1RatePot take 8 to 19,
    // which puts this one at 20.
    EXPECT_EQ(at("pitchLfoRate"), 20u);  // after the twelve routing pots
    // Each name stands before the next.
    const char* sequence[] = {"ampEgReleasePot",
                              "gLfo2UserWaveform",
                              "modulationOscillatorPitch",
                              "mixerClippingRange",
                              "endlessPot",
                              "panelInitButton",
                              "shiftButton",
                              "modMapSource01",
                              "progBankButton",
                              "programmerPage",
                              "filter1Cutoff",
                              "gEg2VelocityCurve",
                              "delayTimeLeft",
                              "modWheel",
                              "delaySync",
                              "modWheelDefaultAssignPolarity",
                              "bpm",
                              "stepEncoderTimbre",
                              "chordOn",
                              "voiceControlTimbreBCount",
                              "midiMultiMode",
                              "clockInMode",
                              "aftertouchSensitivity",
                              "intClockDiv",
                              "aftertouchOut",
                              "unnamedKnobA",
                              "internalTempo",
                              "nameCharacter01",
                              "nameCharacter16",
                              "arrangeA000",
                              "chordFlag6",
                              "manualCalValue",
                              "temperature"};
    // Only the relative order counts here, so other elements may be added between two neighbours
    // of the sequence without breaking the test.
    for (std::size_t i = 1; i < std::size(sequence); ++i)
        EXPECT_LT(at(sequence[i - 1]), at(sequence[i])) << sequence[i - 1] << " " << sequence[i];
    EXPECT_EQ(at("endlessPot"), at("mixerClippingRange") + 1);
    EXPECT_EQ(at("temperature"), all.size() - 1);
    // Without repeats, the first match found by at() is the element's only position.
    EXPECT_EQ(std::set<const BaseElement*>(all.begin(), all.end()).size(), all.size());
}

// The sequencer's program-change channel asks for position 16, one past its last: construction
// leaves it at position 0 and a reset leaves the position unchanged.
TEST_F(PanelStateTest, ProgramChangeChannelIgnoresItsOutOfRangeDefault) {
    auto& channel = panel_->seqProgramChangeChannel;
    EXPECT_EQ(channel.defaultValue_, 16);
    EXPECT_EQ(channel.index_, 0);
    EXPECT_STREQ(channel.valueText(), "1");
    // Moves away from 0 so that an ignored reset can be told from one that goes back to the first
    // position. The notifications are cleared afterwards, so the final count belongs to the reset
    // alone.
    channel.setIndex(9);
    clearNotifications();
    channel.resetToDefault();
    EXPECT_EQ(channel.index_, 9);
    // The text shows a channel number counted from 1, so index 9 reads 10.
    EXPECT_STREQ(channel.valueText(), "10");
    EXPECT_EQ(notifications(), 0u);
}

TEST_F(PanelStateTest, TempoAndTemperatureShowWholeUnits) {
    panel_->internalTempo.setUnitValue(120.0f);
    EXPECT_STREQ(panel_->internalTempo.valueText(), "120");
    // setValue() takes the normalised knob position, so the tempo goes through toNormal() first;
    // setUnitValue() above takes the tempo directly.
    panel_->bpm.setValue(panel_->bpm.toNormal(90.0f));
    EXPECT_STREQ(panel_->bpm.valueText(), "90");
    // 25 degrees: (5 x r - 0.4) x 51.28205 = 25.
    panel_->temperature.setValue((25.0f / 51.28205f + 0.4f) / 5.0f);
    EXPECT_STREQ(panel_->temperature.valueText(), "25");
    EXPECT_STREQ(panel_->lfo1RatePot.valueText(), "0%");
}

TEST_F(PanelStateTest, TurnOffButtonLightClearsTheSourcesAssignButton) {
    // Sixteen sources cover fifteen buttons, because sources 1 and 2 both belong to the assign
    // button of LFO 1.
    const std::pair<int, const char*> cases[] = {
        {1, "lfo1AssignButton"},
        {2, "lfo1AssignButton"},
        {3, "lfo2AssignButton"},
        {6, "pitchLfoAssignButton"},
        {9, "filterEgAssignButton"},
        {10, "ampEgAssignButton"},
        {11, "assignModKbButton"},
        {14, "assignModVelButton"},
        {15, "assignModAfterPressureButton"},
        {17, "assignModMacroButton"},
        {18, "assignModModWheelButton"},
        {21, "gLfo1AssignButton"},
        {22, "gLfo2AssignButton"},
        {24, "gEg1AssignButton"},
        {25, "gEg2AssignButton"},
        {30, "assignModExpButton"},
    };
    // Lights all assign buttons at full level. It runs again before each source, so a button
    // cleared for an earlier source cannot hide a mistake in the next one. The cast requires
    // assignButtons_ to hold nothing but GlobalPanelToggle objects.
    auto lightAll = [&] {
        for (BaseElement* e : panel_->assignButtons_) {
            static_cast<GlobalPanelToggle*>(e)->ledLevel_ = 127;
        }
    };
    for (const auto& [source, name] : cases) {
        lightAll();
        panel_->turnOffButtonLight(source);
        for (BaseElement* e : panel_->assignButtons_) {
            // Exactly the named button may go dark; the others must keep 127. The names are C
            // strings, so their contents are compared, not their addresses.
            const bool cleared = std::strcmp(panel_->rowOf(e)->name, name) == 0;
            EXPECT_EQ(static_cast<GlobalPanelToggle*>(e)->ledLevel_, cleared ? 0 : 127)
                << "source " << source << " " << panel_->rowOf(e)->name;
        }
    }
    // Sources without an assign button, including 0 and the negative value, must leave all lights
    // as they are.
    for (int source : {0, 7, 8, 12, 13, 26, 29, 31, -1}) {
        lightAll();
        panel_->turnOffButtonLight(source);
        for (BaseElement* e : panel_->assignButtons_) {
            EXPECT_EQ(static_cast<GlobalPanelToggle*>(e)->ledLevel_, 127) << source;
        }
    }
}

TEST_F(PanelStateTest, ResetArpPatternElementsRestoresThePattern) {
    PanelState& p = *panel_;
    // Seven pattern elements are moved off their defaults. arpPatternLeapfrogFw is changed as
    // well, as a control that the pattern reset must not touch.
    p.arpRestStepLength.setIntValue(3);
    p.arpLockLength.setIntValue(40);
    p.arpGateLen.setValue(0.9f);
    p.arpGateProb.setValue(0.1f);
    p.arpRestSteps.bits_ = 0x5;
    p.arpRestStyle.setState(1);
    p.arpLock.setState(1);
    p.arpPatternLeapfrogFw.setIntValue(5);
    clearNotifications();

    p.resetArpPatternElements();
    EXPECT_EQ(p.arpRestStepLength.value_, 16);
    EXPECT_EQ(p.arpLockLength.value_, 16);
    EXPECT_NEAR(p.arpGateLen.displayValue(), 0.5f, 1e-6f);
    EXPECT_NEAR(p.arpGateProb.displayValue(), 1.0f, 1e-6f);
    EXPECT_EQ(p.arpRestSteps.bits_, ~std::uint64_t{0});
    EXPECT_EQ(p.arpRestStyle.state_, 0);
    EXPECT_EQ(p.arpLock.state_, 0);
    EXPECT_EQ(p.arpPatternLeapfrogFw.value_, 5) << "not a step-pattern element";
    EXPECT_TRUE(p.arpRestSteps.isChanged()) << "the engine hands the pattern on";
    // The count equals the number of pattern elements changed above; the leapfrog setting adds
    // nothing to it.
    EXPECT_EQ(notifications(), 7u);

    // Nothing changed: only the two knobs notify.
    clearNotifications();
    p.resetArpPatternElements();
    // The five elements that are not knobs stay silent when their value is already right, while
    // gate length and gate probability announce every write.
    EXPECT_EQ(notifications(), 2u);
}

TEST_F(PanelStateTest, CalibratePotCentresTakesOnlyDetentPots) {
    PanelState& p = *panel_;
    // Filtered readings carry five fractional bits, so 8000 is stored as 8000 << 5 = 256000. All
    // mapped pots get the same off-centre reading, so which centres move depends only on the pot
    // and not on its position.
    for (auto& [input, knob] : p.timbrePotMap_) knob->rawFiltered_ = 8000 << 5;
    for (auto& [input, knob] : p.globalPotMap_) knob->rawFiltered_ = 8000 << 5;
    const float wheelLow = p.pitchWheel.calLow_;

    p.calibratePotCentres();
    // The centre is the reading as a fraction of full scale: 8000 / 16383 is about 0.4883, clearly
    // apart from the untouched 0.5.
    EXPECT_NEAR(p.oscillator1Pitch.calCentre_, 8000.0f / 16383.0f, 1e-6f);
    EXPECT_NEAR(p.vcaPan.calCentre_, 8000.0f / 16383.0f, 1e-6f);
    EXPECT_NEAR(p.delayColor.calCentre_, 8000.0f / 16383.0f, 1e-6f);
    EXPECT_NEAR(p.pitchWheel.calCentre_, 8000.0f / 16383.0f, 1e-6f);
    // Calibrating the centre must leave the wheel's low end stop alone.
    EXPECT_EQ(p.pitchWheel.calLow_, wheelLow);
    // Pots without a centre detent keep 0.5, because their resting position says nothing about the
    // middle of their travel.
    EXPECT_EQ(p.mixerNoise.calCentre_, 0.5f);
    EXPECT_EQ(p.modWheel.calCentre_, 0.5f);
    EXPECT_EQ(p.bpm.calCentre_, 0.5f);
}

TEST_F(PanelStateTest, SwapExchangesEveryPerTimbreValueAndTheVoiceCounts) {
    PanelState& p = *panel_;
    int n = 0;
    // Gives A and B different values, so that a missed swap is visible. The fields are written
    // directly, without going through the setters.
    for (PerTimbreElement* e : p.perTimbreElements_) {
        if (auto* knob = dynamic_cast<BaseKnob*>(e)) {
            knob->valueA_ = 0.25f;
            knob->valueB_ = 0.75f;
        } else if (auto* toggle = dynamic_cast<BaseToggle*>(e)) {
            toggle->stateA_ = 1;
            toggle->stateB_ = 0;
        } else if (auto* selector = dynamic_cast<BaseIncDec*>(e)) {
            selector->indexA_ = 1;
            // Alternates B between the first and the last position: the first selector found gets
            // 0, the second count_ - 1, and so on. The swap thus has to carry both ends of each
            // kind of range.
            selector->indexB_ = static_cast<std::uint8_t>(n++ % 2 == 0 ? 0 : selector->count_ - 1);
        }
    }
    // Selectors differ in their position counts, so their values are saved here for comparison.
    // The check after the swap walks the same list in the same order, which keeps the running
    // index in step with these pairs.
    std::vector<std::pair<int, int>> selectorsBefore;
    for (PerTimbreElement* e : p.perTimbreElements_) {
        if (auto* s = dynamic_cast<BaseIncDec*>(e))
            selectorsBefore.emplace_back(s->indexA_, s->indexB_);
    }
    clearNotifications();

    p.swapTimbres();
    std::size_t selector = 0;
    for (PerTimbreElement* e : p.perTimbreElements_) {
        const char* name = p.rowOf(e)->name;
        if (auto* knob = dynamic_cast<BaseKnob*>(e)) {
            EXPECT_EQ(knob->valueA_, 0.75f) << name;
            EXPECT_EQ(knob->valueB_, 0.25f) << name;
        } else if (auto* toggle = dynamic_cast<BaseToggle*>(e)) {
            EXPECT_EQ(toggle->stateA_, 0) << name;
            EXPECT_EQ(toggle->stateB_, 1) << name;
        } else if (auto* s = dynamic_cast<BaseIncDec*>(e)) {
            EXPECT_EQ(s->indexA_, selectorsBefore[selector].second) << name;
            EXPECT_EQ(s->indexB_, selectorsBefore[selector].first) << name;
            ++selector;
        }
    }
    // The voice counts are two separate elements with one value each, not an A/B pair inside one
    // element, so the swap has to exchange them on its own. The starting 8 and 0 become 0 and 8.
    EXPECT_EQ(p.voiceControlTimbreACount.value_, 0);
    EXPECT_EQ(p.voiceControlTimbreBCount.value_, 8);
    EXPECT_TRUE(p.voiceControlTimbreBCount.isChanged());

    // Equal states and counts are not announced; knobs always are.
    p.voiceControlTimbreACount.setIntValue(4);
    p.voiceControlTimbreBCount.setIntValue(4);
    p.hold.stateA_ = 1;
    p.hold.stateB_ = 1;
    clearNotifications();
    p.swapTimbres();
    // notified_ holds the announced elements, so this counts how often one particular element was
    // announced.
    EXPECT_EQ(std::count(notified_.begin(), notified_.end(), &p.voiceControlTimbreACount), 0);
    EXPECT_EQ(std::count(notified_.begin(), notified_.end(), &p.hold), 0);
    // Exactly one announcement is expected for a knob, although the swap changes its value for
    // both timbres.
    EXPECT_EQ(std::count(notified_.begin(), notified_.end(), &p.lfo1Rate), 1);
    EXPECT_EQ(std::count(notified_.begin(), notified_.end(), &p.filterEnvelopeAttack), 1);
}

}  // namespace
