// The single owner of every control element, with the lists, maps and layouts that find them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "contracts/ModulationRows.h"
#include "elements/PanelLayout.h"
#include "elements/PanelStateSections.h"
#include "elements/PatchKeyTable.h"
#include "elements/catalogue/CatalogueRow.h"

class Localizer;
class BaseElement;
class PanelState;

// What the elements read through their panel state; built before any element.
struct PanelStateCore {
    PanelStateCore();

    Localizer* localizer_;
    // Called by every element change with the element; never empty.
    std::function<void(BaseElement*)> changedElementCallback_;
    // Timbre-less element operations act on both timbres while this is set. Written by the
    // panel pass (engine thread) and the user interface, read by both: atomic.
    std::atomic<bool> linkedEdit_{false};
    // The timbre shown and edited: 0 A, 1 B. Written and read as linkedEdit_.
    std::atomic<int> displayTimbre_{0};
};

inline constexpr int LAYOUT_COUNT = 2;

class PanelState : public PanelStateCore,
                   public LfoElements,
                   public OscMixerElements,
                   public FilterEnvElements,
                   public ModMapElements,
                   public DelayVoiceElements,
                   public ClockArpSeqElements,
                   public PanelButtonsElements,
                   public SettingsElements {
  public:
    PanelState();
    virtual ~PanelState();
    PanelState(const PanelState&) = delete;
    PanelState& operator=(const PanelState&) = delete;

    // Clears the LED level of the assign button of a modulation-map source (1..30).
    void turnOffButtonLight(int sourceId);
    // The assign button whose LED shows a modulation-map source on offer, or null.
    GlobalPanelToggle* assignButtonFor(int sourceId) const;
    // Puts the arpeggiator's step-pattern elements back to their defaults.
    void resetArpPatternElements();
    // Takes the current reading of every centre-detent pot as its calibrated centre.
    void calibratePotCentres();
    // Exchanges every per-timbre value of timbres A and B, and the two voice counts.
    void swapTimbres();

    // Patch slots of the keyed elements. Each returns false, changing nothing, for a slot
    // outside 0..259 or a timbre outside 0..2.
    // Recalls into timbre 0, 1 or 2; only 2 (both) recalls the global elements too and flips
    // both recall signals. Callers clear touched_ afterwards (clearRecallFlags).
    bool recallSlotToTimbre(int slot, int timbre);
    // Stores every keyed element's current value(s) into the slot and announces each.
    bool storeCurrentToSlot(int slot);
    // Copies a whole slot, both timbres and the global elements.
    bool copySlot(int fromSlot, int toSlot);
    // Copies one timbre's per-timbre values of a slot into a timbre of another slot.
    bool copyTimbreSlot(int fromSlot, int toSlot, int fromTimbre, int toTimbre);
    // Clears touched_ of the elements patches store (what a whole-patch recall marked).
    void clearRecallFlags();
    // Any thread (the MIDI router): hands on the tempo it runs at, in BPM. The engine thread
    // takes it at the start of its next period, so no element is written while the engine
    // reads it; a later tempo replaces one not yet taken. requested: the BPM element asked for
    // it (its pot, TAP TEMPO, the tempo controller), and its apply step has given the BPM pot
    // its takeover target already.
    void postTempo(float bpm, bool requested) {
        postedPotTarget_.store(requested ? -1.0f : bpm, std::memory_order_release);
        postedTempo_.store(bpm, std::memory_order_release);
    }
    // Engine thread: writes the posted tempo into internalTempo, whose apply step sets the
    // engine's tempo (announced only when it changes), and one the BPM element did not ask for
    // into the BPM pot's takeover target, so the pot picks up from the tempo that plays. The
    // BPM element itself is written only by its inputs. False when nothing was posted.
    bool takePostedTempo();
    // One keyed element's live value(s) become its stored value(s) of the slot, unannounced;
    // knobs store display units.
    static void storeEntryToSlot(const ParamEntry& entry, int slot);

    // Modulation-map slots 0..15 (UI pump thread; quick assign also from the engine thread).
    // Init empties the slot of timbre 0 (A), 1 (B) or 2 (both) (solo and mute stay), announcing
    // every element that changes; a slot index outside 0..15 does nothing.
    void initModMapSlotBoth(int slot) { initModMapSlot(2, slot); }
    void initModMapSlot(int timbre, int slot);
    // Timbre 2: empty for both timbres. False outside the tables.
    bool isModMapSlotEmpty(int timbre, int slot);
    // Copies everything but solo and mute through the setters; to timbre 2 copies into both.
    void copyModMapSlot(int fromTimbre, int toTimbre, int fromSlot, int toSlot);

    // The element of a name (patch key or catalogue name, "modMapSource01" included), or null.
    BaseElement* element(std::string_view name) const;
    // The catalogue row an element was built from, or null for a foreign pointer.
    const catalogue::CatalogueRow* rowOf(const BaseElement* element) const;

    std::array<GlobalPanelToggle*, 29> pageButtons_{};
    std::unordered_set<BaseElement*> paramPopupElements_;
    std::unordered_set<BaseElement*> softButtons_;
    std::unordered_set<BaseElement*> assignButtons_;
    std::unordered_set<BaseElement*> modMapElements_;
    // Control to the modulation-map destination index it stands for.
    std::map<BaseElement*, std::uint8_t> quickAssignDestinations_;
    // Analogue input index to the knob it drives; the knob map leaves out the two wheels.
    std::map<int, PanelKnob*> timbrePotMap_;
    std::map<int, PanelKnob*> timbreKnobPotMap_;
    std::map<int, GlobalPanelKnob*> globalPotMap_;
    std::array<PanelToggle*, 33> panelToggles_{};
    std::array<GlobalPanelToggle*, 92> globalPanelToggles_{};
    std::map<int, BaseElement*> midiControllerMap_;
    std::array<std::array<int, 5>, 12> selectorLedNumbers_{};
    std::array<PanelIncDec*, 8> panelIncDecs_{};
    std::array<GlobalPanelIncDec*, 6> globalPanelIncDecs_{};
    // Layout 0 (in use at start) with the per-timbre LFO and envelope controls, layout 1 with
    // the global ones in their place.
    std::array<PanelLayout, LAYOUT_COUNT> panelLayouts_;
    std::array<VirtualToggle*, 60> virtualToggles_{};
    std::array<VirtualIncDec*, 121> virtualIncDecs_{};
    std::array<VirtualKnob*, 14> virtualKnobs_{};
    std::array<VirtualCoarseFineKnob*, 48> coarseFineKnobs_{};
    std::array<VirtualKnob*, 4> fmAmountKnobs_{};
    std::array<GlobalVirtualToggle*, 35> globalVirtualToggles_{};
    std::array<GlobalVirtualIncDec*, 37> globalVirtualIncDecs_{};
    std::array<GlobalVirtualKnob*, 33> globalVirtualKnobs_{};
    std::array<GlobalVirtualDiscreteRange*, 39> discreteRanges_{};

    // LED output levels by LED number: 127 on, 60 dim, 0 off. Owned by the engine thread: the
    // panel pass writes them and the engine's LED copy reads them in the same period.
    std::array<std::uint8_t, 256> ledLevels_{};

    // The filtered encoder counter and push switch, written by the panel pass (engine thread);
    // the user interface reads the counter, the engine clears the two flags: atomic.
    std::atomic<std::uint16_t> encoderPosition_{0};
    std::atomic<std::uint8_t> encoderButton_{0};
    std::atomic<std::uint8_t> encoderMoved_{0};
    std::atomic<std::uint8_t> encoderButtonChanged_{0};

    // The patch key table with the value-name lists and the keyed-element vectors.
    PatchKeyTable patchKeys_;

    // The platform driver's period count, written by the engine thread every period and read
    // by other threads: atomic.
    std::atomic<std::int32_t> periodCount_{0};
    // The aftertouch input of timbre A and B (0..1), set from MIDI channel pressure for the
    // timbres the channel selects; the modulation rows add the local keyboard's own pressure.
    // Written by the MIDI router thread, read by the engine thread once a period.
    std::array<std::atomic<float>, 2> midiAftertouch_{};
    // The router's posted tempo and the BPM pot's takeover target in BPM; negative when none
    // waits.
    std::atomic<float> postedTempo_{-1.0f};
    std::atomic<float> postedPotTarget_{-1.0f};
    // Per slot: the timbres' settings differ. Raised by the modulation-map page (user-interface
    // thread) when it focuses the slot, cleared by the engine thread's first linked encoder edit.
    std::array<std::atomic<std::uint8_t>, MOD_MAP_SLOTS> modMapSlotDiffers_{};

    // Every element in catalogue order, and the same split by family for flag scans.
    std::array<BaseElement*, PANEL_ELEMENT_COUNT> elements_{};
    std::vector<PerTimbreElement*> perTimbreElements_;
    std::vector<GlobalElement*> globalElements_;

  private:
    void collectElements();
    void buildLists();
    void buildLayouts();
    void buildPatchKeys();
    void setStartingValues();
    void buildSwapOrder();

    template <class T>
    T* typed(std::string_view name) const;

    std::array<const catalogue::CatalogueRow*, PANEL_ELEMENT_COUNT> rows_{};
    std::unordered_map<std::string_view, std::size_t> indexByName_;
    std::unordered_map<const BaseElement*, std::size_t> indexByElement_;
    // Every per-timbre element once: the start-up push lists first, then the rest.
    std::vector<PerTimbreElement*> swapOrder_;
};
