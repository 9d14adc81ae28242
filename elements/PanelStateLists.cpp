// The panel state's lists, sets and maps, built from the catalogue rows and a few name lists.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "contracts/ModulationRows.h"
#include "elements/PanelState.h"
#include "elements/catalogue/Catalogue.h"

namespace {

using catalogue::CatalogueRow;
using catalogue::ElementClass;

// Order matters: buildLists puts the name at index i into pageButtons_[i]. The 29 names fill that
// array exactly; one more would be written past its end, since this list is copied by index and
// not through put().
constexpr const char* PAGE_BUTTONS[] = {
    "lfo1MoreButton",     "lfo2MoreButton",   "pitchLfoMoreButton",     "modOscMoreButton",
    "osc1MoreButton",     "osc2MoreButton",   "mixerMoreButton",        "filtersMoreButton",
    "filterEgMoreButton", "ampEgMoreButton",  "vcaMoreButton",          "delayMoreButton",
    "outputMoreButton",   "assignMoreButton", "clockMoreButton",        "arpMoreButton",
    "seqMoreButton",      "chordMoreButton",  "voiceControlMoreButton", "midiButton",
    "cvButton",           "menuButton",       "tuningButton",           "progBankButton",
    "progPatchButton",    "progSeqButton",    "progStepButton",         "progArpButton",
    "progModMapButton",
};

constexpr const char* SOFT_BUTTONS[] = {"soft0Button", "soft1Button", "soft2Button", "soft3Button"};

// These end up in a set, so unlike the page buttons their order carries no meaning and callers can
// only ask whether an element belongs.
constexpr const char* ASSIGN_BUTTONS[] = {
    "lfo1AssignButton",     "lfo2AssignButton",
    "pitchLfoAssignButton", "filterEgAssignButton",
    "ampEgAssignButton",    "assignModKbButton",
    "assignModVelButton",   "assignModAfterPressureButton",
    "assignModMacroButton", "assignModModWheelButton",
    "assignModExpButton",   "gLfo1AssignButton",
    "gLfo2AssignButton",    "gEg1AssignButton",
    "gEg2AssignButton",
};

// Index i here and in SELECTOR_LED_OWNERS name the same selector for all eight entries, so
// panelIncDecs_[i] and selectorLedNumbers_[i] belong together. Reorder both lists or neither.
constexpr const char* PANEL_INC_DECS[] = {
    "lfo1Waveshape",     "lfo2Waveshape",     "modulationOscillatorWaveshape",
    "oscillator1Octave", "oscillator2Octave", "filtersOrder",
    "filter1KbTrack",    "filter2KbTrack",
};

// This order is not that of the LED records: kbOctave, for example, is entry 5 here but its LEDs
// stand in selectorLedNumbers_[8], and programmerPage is 2 here and 11 there. An index into
// globalPanelIncDecs_ therefore can't be used for the LED table.
constexpr const char* GLOBAL_PANEL_INC_DECS[] = {"gLfo1Waveform", "gLfo2Waveform", "programmerPage",
                                                 "arpOrder",      "arpRange",      "kbOctave"};

// Selectors whose LED records stand in selectorLedNumbers_ (the global LFO waveforms share the
// LEDs of the per-timbre ones).
constexpr const char* SELECTOR_LED_OWNERS[] = {
    "lfo1Waveshape",     "lfo2Waveshape",     "modulationOscillatorWaveshape",
    "oscillator1Octave", "oscillator2Octave", "filtersOrder",
    "filter1KbTrack",    "filter2KbTrack",    "kbOctave",
    "arpOrder",          "arpRange",          "programmerPage",
};

// Global panel toggles whose switches the panel processor reads itself.
constexpr const char* OUTSIDE_PANEL_TABLES[] = {"timbreSplit", "timbreStack", "timbreEditAlpha",
                                                "timbreEditBeta"};
// The split and stack buttons are switched by the pass itself but light like any global toggle.
constexpr const char* OUTSIDE_LAYOUT_TABLES[] = {"timbreEditAlpha", "timbreEditBeta"};

// Elements of this class are picked by name, because the class walk in buildLists has no case for
// VirtualKnob; a new one joins virtualKnobs_ only through an entry here and a larger array. The FM
// amounts have the same class but a list of their own.
constexpr const char* VIRTUAL_KNOBS[] = {
    "pitchLfoRateLowLimit",       "pitchLfoRateHighLimit",
    "lfo1RateLowLimit",           "lfo1RateHighLimit",
    "lfo2RateLowLimit",           "lfo2RateHighLimit",
    "vcaEnvelopeAmount",          "vcaOffset",
    "filterEnvelopeAttackCurve",  "filterEnvelopeDecayCurve",
    "filterEnvelopeReleaseCurve", "vcaEnvelopeAttackCurve",
    "vcaEnvelopeDecayCurve",      "vcaEnvelopeReleaseCurve",
};

// Minimum and maximum alternate per oscillator: entries 0 and 1 belong to oscillator 1, entries 2
// and 3 to oscillator 2.
constexpr const char* FM_AMOUNT_KNOBS[] = {"oscillator1FmMinAmount", "oscillator1FmMaxAmount",
                                           "oscillator2FmMinAmount", "oscillator2FmMaxAmount"};

// globalVirtualToggles_ keeps this written order instead of the member order of elements_, and its
// 35 slots match the 35 names. The class walk in buildLists skips this class, so a new toggle has
// to be named here and the array size raised with it.
constexpr const char* GLOBAL_VIRTUAL_TOGGLES[] = {
    "gLfo1Sync",
    "gLfo1Env",
    "gLfo1ResetOnStart",
    "gLfo1DefaultAssignPolarity",
    "gLfo2Sync",
    "gLfo2Env",
    "gLfo2ResetOnStart",
    "gLfo2DefaultAssignPolarity",
    "gEg1VoiceStealingMode",
    "gEg1Multitrig",
    "gEg1Source",
    "gEg2VoiceStealingMode",
    "gEg2Multitrig",
    "gEg2Source",
    "gRt1Source",
    "gRt2Source",
    "delayPingPongMode",
    "delayTimeMode",
    "delayMainOutMix",
    "delayHeadphoneOutMix",
    "midiStartStopOut",
    "arpRestStyle",
    "arpProbRestStyle",
    "arpPatternDirection",
    "arpRandomAllowRepeats",
    "arpFwBwPivot",
    "arpLock",
    "voiceControlDynamicVoiceAllocation",
    "seqResetOnStop",
    "seqGateLengthRec",
    "seqTranspose",
    "seqRecPitchQuant",
    "seqNoteProbRangePolarity",
    "seqFollow",
    "seqChange",
};

// Per-timbre elements the start-up push and the swap lists leave out.
constexpr const char* OUTSIDE_VIRTUAL_TOGGLES[] = {"pitchLfoGlobalPerVoice", "lfo1GlobalPerVoice",
                                                   "lfo2GlobalPerVoice"};
constexpr const char* OUTSIDE_VIRTUAL_INC_DECS[] = {"filterEnvelopeVelocityCurve",
                                                    "vcaEnvelopeVelocityCurve"};
// A new catalogue row of class GlobalVirtualKnob needs either a name here or one more slot in
// globalVirtualKnobs_; with neither, put() ends the process at start-up.
constexpr const char* OUTSIDE_GLOBAL_VIRTUAL_KNOBS[] = {
    "paramChangeTime",   "globalTune",  "midiClockOffsetBpm", "seqGateProb",  "seqVelocityProb",
    "seqGateLengthProb", "seqNoteProb", "seqGesture",         "unnamedKnobA", "internalTempo",
};

// Compares text, not pointers, because the string_view operand selects a character comparison. The
// linear search runs only while the panel state is being built.
template <std::size_t N>
bool listed(const char* const (&names)[N], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// A list is fixed at construction; a catalogue that no longer fits it is a build defect.
template <class T, std::size_t N>
void put(std::array<T*, N>& list, std::size_t& next, T* element, const char* what) {
    // next is the caller's running count and also the index of the next free slot. With the 33
    // slots of panelToggles_, indexes 0 to 32 are accepted and a 34th element aborts before
    // anything is written out of bounds.
    if (next >= N) {
        std::fprintf(stderr, "panel state: too many entries for %s\n", what);
        std::abort();
    }
    list[next++] = element;
}

// Counterpart of put() for too few entries: a short list would keep null pointers in its last
// slots, which code walking the whole array would then meet. The array parameter serves only to
// deduce N.
template <class T, std::size_t N>
void expectFull(const std::array<T*, N>& /*list*/, std::size_t next, const char* what) {
    // put() has already stopped a count above N, so a difference here means that slots were left
    // empty.
    if (next != N) {
        std::fprintf(stderr, "panel state: %zu of %zu entries for %s\n", next, N, what);
        std::abort();
    }
}

}  // namespace

// Lookup for names that must exist. An unknown name gives null from element(), and dynamic_cast
// passes null through, so a missing element and one of the wrong class end in the same abort.
template <class T>
T* PanelState::typed(std::string_view name) const {
    auto* result = dynamic_cast<T*>(element(name));
    if (result == nullptr) {
        // The length is passed explicitly because a string_view need not end in a null character.
        std::fprintf(stderr, "panel state: no element %.*s of the expected class\n",
                     static_cast<int>(name.size()), name.data());
        std::abort();
    }
    return result;
}

// Needs elements_, rows_ and the name index from collectElements, so the constructor calls that
// first. Lists with a fixed order are filled by name, then one walk over all elements sorts the
// rest by class, and the steps after it rely on the finished maps.
void PanelState::buildLists() {
    for (std::size_t i = 0; i < std::size(PAGE_BUTTONS); ++i) {
        pageButtons_[i] = typed<GlobalPanelToggle>(PAGE_BUTTONS[i]);
    }
    for (const char* name : SOFT_BUTTONS) softButtons_.insert(element(name));
    for (const char* name : ASSIGN_BUTTONS) assignButtons_.insert(typed<GlobalPanelToggle>(name));
    // The index d is itself the stored value, so null entries are skipped without closing the gap:
    // a control at index 7 keeps 7 even if index 3 is null. If a control appears twice, emplace
    // keeps its lowest index.
    for (std::size_t d = 0; d < MOD_DEST_KNOBS.size(); ++d) {
        if (MOD_DEST_KNOBS[d] != nullptr) {
            quickAssignDestinations_.emplace(element(MOD_DEST_KNOBS[d]),
                                             static_cast<std::uint8_t>(d));
        }
    }
    for (std::size_t i = 0; i < std::size(PANEL_INC_DECS); ++i) {
        panelIncDecs_[i] = typed<PanelIncDec>(PANEL_INC_DECS[i]);
    }
    for (std::size_t i = 0; i < std::size(GLOBAL_PANEL_INC_DECS); ++i) {
        globalPanelIncDecs_[i] = typed<GlobalPanelIncDec>(GLOBAL_PANEL_INC_DECS[i]);
    }
    // Copies the LED numbers as the catalogue gives them, without the range test buildLayouts
    // applies. Each record has five places; those beyond ledCount keep the 0 they were initialised
    // with.
    for (std::size_t i = 0; i < std::size(SELECTOR_LED_OWNERS); ++i) {
        const CatalogueRow* row = rowOf(element(SELECTOR_LED_OWNERS[i]));
        std::copy_n(row->leds.begin(), row->ledCount, selectorLedNumbers_[i].begin());
    }
    for (std::size_t i = 0; i < std::size(VIRTUAL_KNOBS); ++i) {
        virtualKnobs_[i] = typed<VirtualKnob>(VIRTUAL_KNOBS[i]);
    }
    for (std::size_t i = 0; i < std::size(FM_AMOUNT_KNOBS); ++i) {
        fmAmountKnobs_[i] = typed<VirtualKnob>(FM_AMOUNT_KNOBS[i]);
    }
    for (std::size_t i = 0; i < std::size(GLOBAL_VIRTUAL_TOGGLES); ++i) {
        globalVirtualToggles_[i] = typed<GlobalVirtualToggle>(GLOBAL_VIRTUAL_TOGGLES[i]);
    }

    // One fill count per fixed array, advanced by put() and compared with the array size after the
    // walk.
    std::size_t panelToggles = 0, globalPanelToggles = 0, virtualToggles = 0, virtualIncDecs = 0,
                coarseFine = 0, globalVirtualIncDecs = 0, globalVirtualKnobs = 0, ranges = 0;
    // elements_[i] and rows_[i] describe the same control, because collectElements reorders both
    // with one permutation. The arrays filled here inherit that order.
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        BaseElement* e = elements_[i];
        const CatalogueRow& row = *rows_[i];
        if (row.popup) paramPopupElements_.insert(e);
        // emplace ignores a number that is already taken, so when two rows share a controller
        // number the earlier element in member order owns it.
        if (row.controller != catalogue::NONE) midiControllerMap_.emplace(row.controller, e);
        // The static_casts below trust the row's class without a check, so elementClass must agree
        // with the real type of the element.
        switch (row.elementClass) {
            case ElementClass::PanelKnob:
                timbrePotMap_.emplace(row.pot, static_cast<PanelKnob*>(e));
                // The wheels stay in timbrePotMap_ but not in this map, so a walk over the timbre
                // knobs does not treat them as ordinary pots.
                if (e != &pitchWheel && e != &modWheel) {
                    timbreKnobPotMap_.emplace(row.pot, static_cast<PanelKnob*>(e));
                }
                break;
            case ElementClass::GlobalPanelKnob:
                // The pedal and aftertouch knobs read the hardware-input frames, not a pot.
                if (row.pot != catalogue::NONE) {
                    globalPotMap_.emplace(row.pot, static_cast<GlobalPanelKnob*>(e));
                }
                break;
            case ElementClass::PanelToggle:
                put(panelToggles_, panelToggles, static_cast<PanelToggle*>(e), "panel toggles");
                break;
            case ElementClass::GlobalPanelToggle:
                if (!listed(OUTSIDE_PANEL_TABLES, row.name)) {
                    put(globalPanelToggles_, globalPanelToggles, static_cast<GlobalPanelToggle*>(e),
                        "global panel toggles");
                }
                break;
            case ElementClass::VirtualToggle:
                if (!listed(OUTSIDE_VIRTUAL_TOGGLES, row.name)) {
                    put(virtualToggles_, virtualToggles, static_cast<VirtualToggle*>(e),
                        "virtual toggles");
                }
                break;
            case ElementClass::VirtualIncDec:
                if (!listed(OUTSIDE_VIRTUAL_INC_DECS, row.name)) {
                    put(virtualIncDecs_, virtualIncDecs, static_cast<VirtualIncDec*>(e),
                        "virtual selectors");
                }
                break;
            case ElementClass::VirtualCoarseFineKnob:
                put(coarseFineKnobs_, coarseFine, static_cast<VirtualCoarseFineKnob*>(e),
                    "coarse-fine knobs");
                break;
            case ElementClass::GlobalVirtualIncDec:
                put(globalVirtualIncDecs_, globalVirtualIncDecs,
                    static_cast<GlobalVirtualIncDec*>(e), "global virtual selectors");
                break;
            case ElementClass::GlobalVirtualKnob:
                if (!listed(OUTSIDE_GLOBAL_VIRTUAL_KNOBS, row.name)) {
                    put(globalVirtualKnobs_, globalVirtualKnobs, static_cast<GlobalVirtualKnob*>(e),
                        "global virtual knobs");
                }
                break;
            case ElementClass::GlobalVirtualDiscreteRange:
                put(discreteRanges_, ranges, static_cast<GlobalVirtualDiscreteRange*>(e),
                    "integer ranges");
                break;
            // Selectors on the panel, plain virtual knobs and global virtual toggles land here on
            // purpose: their arrays were filled by name above.
            default:
                break;
        }
    }
    // These checks have to follow the complete walk, as the counts are final only then.
    expectFull(panelToggles_, panelToggles, "panel toggles");
    expectFull(globalPanelToggles_, globalPanelToggles, "global panel toggles");
    expectFull(virtualToggles_, virtualToggles, "virtual toggles");
    expectFull(virtualIncDecs_, virtualIncDecs, "virtual selectors");
    expectFull(coarseFineKnobs_, coarseFine, "coarse-fine knobs");
    expectFull(globalVirtualIncDecs_, globalVirtualIncDecs, "global virtual selectors");
    expectFull(globalVirtualKnobs_, globalVirtualKnobs, "global virtual knobs");
    expectFull(discreteRanges_, ranges, "integer ranges");

    // Runs over the finished map rather than the rows, so only the element that owns a number is
    // given it, and a sent controller and a received one refer to the same element.
    for (auto& [number, e] : midiControllerMap_)
        e->midiController_ = static_cast<std::uint16_t>(number);

    // Ten elements per slot go into the set, solo and mute included, although slot init and copy
    // leave those two alone.
    for (int slot = 0; slot < MOD_MAP_SLOTS; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        for (BaseElement* e : std::initializer_list<BaseElement*>{
                 &modMapSource[s], &modMapController[s], &modMapControllerAmount[s],
                 &modMapFunction[s], &modMapFunctionParameter[s], &modMapFunctionDest[s],
                 &modMapDest[s], &modMapFunctionDepth[s], &modMapSolo[s], &modMapMute[s]}) {
            modMapElements_.insert(e);
        }
    }
}

// Appends to the layout vectors without clearing them, so it may run only once per panel state. A
// row marked for both layouts is entered in each, pointing to the same element, so its value is
// shared whichever layout is in use.
void PanelState::buildLayouts() {
    for (int layout = 0; layout < LAYOUT_COUNT; ++layout) {
        PanelLayout& out = panelLayouts_[static_cast<std::size_t>(layout)];
        const catalogue::LayoutUse own =
            layout == 0 ? catalogue::LayoutUse::FirstOnly : catalogue::LayoutUse::SecondOnly;
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            const CatalogueRow& row = *rows_[i];
            // Layout 0 takes rows marked Both or FirstOnly, layout 1 those marked Both or
            // SecondOnly.
            if (row.layout != catalogue::LayoutUse::Both && row.layout != own) continue;
            if (listed(OUTSIDE_LAYOUT_TABLES, row.name)) continue;
            BaseElement* e = elements_[i];
            // Only LEDs below 256 have a level (the LED step indexes by the low byte); a
            // selector position with another number has no LED (0), a toggle no LED record.
            const auto hasLevel = [this](int led) {
                return led >= 0 && led < static_cast<int>(ledLevels_.size());
            };
            std::array<int, 5> leds{};
            for (int k = 0; k < row.ledCount; ++k) {
                const int led = row.leds[static_cast<std::size_t>(k)];
                // The place k is the selector position, so an LED without a level is replaced and
                // not dropped: numbers 40, 300, 41 become 40, 0, 41, and position 2 still lights
                // 41.
                leds[static_cast<std::size_t>(k)] = hasLevel(led) ? led : 0;
            }
            switch (row.elementClass) {
                case ElementClass::PanelIncDec: {
                    auto* s = static_cast<PanelIncDec*>(e);
                    if (row.ledCount > 0) out.timbreSelectorLeds_.push_back({leds, s});
                    // A selector is stepped by a pair of switches, down first and up second in the
                    // row. With any other count it gets no switch records but can still have LEDs.
                    if (row.switchCount == 2) {
                        out.timbreSelectorDownSwitches_.push_back({row.switches[0], s});
                        out.timbreSelectorUpSwitches_.push_back({row.switches[1], s});
                    }
                    break;
                }
                case ElementClass::GlobalPanelIncDec: {
                    auto* s = static_cast<GlobalPanelIncDec*>(e);
                    if (row.ledCount > 0) out.globalSelectorLeds_.push_back({leds, s});
                    if (row.switchCount == 2) {
                        out.globalSelectorDownSwitches_.push_back({row.switches[0], s});
                        out.globalSelectorUpSwitches_.push_back({row.switches[1], s});
                    }
                    break;
                }
                case ElementClass::PanelToggle: {
                    auto* t = static_cast<PanelToggle*>(e);
                    // LED and switch are tested separately, so a toggle may have one without the
                    // other. Here an LED number without a level drops the record, since a toggle
                    // has no positions to keep aligned.
                    if (row.ledCount > 0 && hasLevel(row.leds[0]))
                        out.timbreToggleLeds_.push_back({row.leds[0], t});
                    if (row.switchCount > 0)
                        out.timbreToggleSwitches_.push_back({row.switches[0], t});
                    break;
                }
                case ElementClass::GlobalPanelToggle: {
                    auto* t = static_cast<GlobalPanelToggle*>(e);
                    if (row.ledCount > 0 && hasLevel(row.leds[0]))
                        out.globalToggleLeds_.push_back({row.leds[0], t});
                    if (row.switchCount > 0) {
                        out.globalToggleSwitches_.push_back({row.switches[0], t});
                    }
                    break;
                }
                // Knobs and virtual elements add nothing to a layout; pots are found through the
                // pot maps, which both layouts share.
                default:
                    break;
            }
        }
    }
}

// Collects one source per keyed row, in member order, and hands them over in a single build. The
// reserve is an upper bound, as rows without a key are left out.
void PanelState::buildPatchKeys() {
    std::vector<PatchKeySource> sources;
    sources.reserve(catalogue::ELEMENT_COUNT);
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        const CatalogueRow& row = *rows_[i];
        // The no-key marker has to be filtered out before keyType is cast to ParamValueType below.
        if (row.keyType == catalogue::NO_KEY) continue;
        sources.push_back(
            {row.name, static_cast<ParamValueType>(row.keyType), elements_[i], row.storedNames});
    }
    patchKeys_.build(sources);
}
