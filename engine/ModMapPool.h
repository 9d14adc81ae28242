// The modulation map: both timbres' 16-slot tables, the two mod blocks the engine hands over
// each period, and the per-block computation that adds every slot into its destination rows.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "engine/EngineContext.h"
#include "engine/ModMapRows.h"
#include "engine/ModMapShape.h"
#include "engine/VoiceControlBlock.h"
#include "engine/VoiceFrame.h"

class PanelState;
class BaseElement;
class TimbreVoiceGroup;

// One slot as the computation reads it. Written by the engine thread's parameter-apply pass
// (ModMapPool::loadSlot), read by the modulation thread; every field is a single word or byte.
struct ModMapSlot {
    float depth_ = 0.0f;
    float controllerAmount_ = 0.0f;
    float functionParameter_ = 0.0f;
    std::uint8_t sourceRow_ = 0;
    std::uint8_t controllerRow_ = 0;
    std::uint8_t function_ = 0;
    std::uint8_t functionDest_ = 0;
    std::uint8_t destRow_ = 0;
    std::uint8_t mute_ = 0;
    std::uint8_t solo_ = 0;
};

struct ModMapSlotTable {
    std::array<ModMapSlot, MOD_MAP_SLOTS> slots_{};
    std::uint16_t soloMask_ = 0;  // bit n: slot n soloed
    // The slot a knob turn assigns, -1 none; written by the mod-map page (UI pump), read and
    // cleared by the engine thread.
    std::atomic<std::int32_t> quickAssignSlot_{-1};
};

// The values of one slot as the patch holds them (selector positions, knob units).
struct ModMapSlotValues {
    int source = 0;
    int controller = 0;
    int function = 0;
    int functionDest = 0;
    int dest = 0;
    float depth = 0.0f;
    float controllerAmount = 0.0f;
    float functionParameter = 0.0f;
    bool mute = false;
    bool solo = false;
};

// One block of rows: the engine fills the sources, owners and note edges and reads the
// destinations; the modulation thread reads the first and writes the second.
struct ModBlock {
    using SourceRows = std::array<float, MOD_SOURCE_FLOATS>;
    using DestRows = std::array<float, MOD_DEST_FLOATS>;

    std::array<SourceRows, ENGINE_VOICES> sources_{};
    // Destinations 49..73 are global and use voice 0's rows only.
    std::array<DestRows, ENGINE_VOICES> destinations_{};
    std::array<std::uint8_t, ENGINE_VOICES> owner_{};  // 0 A, 1 B
    std::array<std::uint8_t, ENGINE_VOICES> noteOnVoice_{};
    std::array<std::uint8_t, 2> noteOnTimbre_{};
    std::array<std::uint8_t, ENGINE_VOICES> noteOffVoice_{};
    std::array<std::uint8_t, 2> noteOffTimbre_{};

    std::span<float, FRAMES_PER_PERIOD> sourceRow(int voice, int row);
    std::span<float, FRAMES_PER_PERIOD> destRow(int voice, int row);
};

// What the map reads besides its own state.
struct ModMapLinks {
    PanelState& panel;
    TimbreVoiceGroup& groupA;
    TimbreVoiceGroup& groupB;
    std::span<VoiceControlBlock, ENGINE_VOICES> voices;
    ModMapCurves curves = engineModMapCurves();
};

class ModMapPool {
  public:
    explicit ModMapPool(const ModMapLinks& links);
    ModMapPool(const ModMapPool&) = delete;
    ModMapPool& operator=(const ModMapPool&) = delete;

    // Modulation thread, under the engine's hand-off mutex: clears the destination rows of
    // the current block, adds timbre A's slots and then B's, then consumes the note edges.
    void processBlock();
    // Adds the contributions of one timbre's 16 slots to the current block's destinations.
    void process(int timbre);

    // Engine thread, under the hand-off mutex: takes the voices' owners into the block the
    // engine filled and gives it to the modulation thread; the engine gets the other one.
    void handOff();
    ModBlock& engineBlock() { return blocks_[1 - current_]; }
    ModBlock& modulationBlock() { return blocks_[current_]; }

    // Parameter-apply pass (engine thread): the slot's fields from its patch elements, with
    // the source and controller rows by the source-to-row rule. Values outside the tables
    // read as none; a stored number that is not finite reads as 0.
    void loadSlot(int timbre, int slot);
    void setSlot(int timbre, int slot, const ModMapSlotValues& values);

    ModMapSlotTable& slotTable(int timbre) { return slotTables_[timbre == 1 ? 1 : 0]; }

    // Quick assign by a global destination knob (engine thread): non-zero when the turn was
    // taken by a pending assignment.
    int quickAssignKnob(int destination, float knobValue);
    // Ends a pending quick assignment of the edited timbre (2: both).
    void clearPendingAssign(int editTimbre);
    // -1 off, 0 A, 1 B, 2 both; set by the mod-map page (UI pump), read by the engine thread.
    std::atomic<std::int32_t> quickAssignTarget_{-1};

    // The control a destination puts back when quick assign moves away from it (null: none).
    BaseElement* destinationKnob(int destination) const;

    PanelState& panel() { return panel_; }

  private:
    struct SlotRun;
    void runSlot(const SlotRun& run, int voice, float& fadeDirection, bool noteOn, bool noteOff);

    using SlotStates = std::array<std::array<float, MOD_MAP_SLOTS>, ENGINE_VOICES>;

    PanelState& panel_;
    std::array<TimbreVoiceGroup*, 2> groups_;
    std::span<VoiceControlBlock, ENGINE_VOICES> voices_;
    ModMapCurves curves_;

    std::array<ModBlock, 2> blocks_{};
    int current_ = 0;
    std::array<ModMapSlotTable, 2> slotTables_{};
    // Per timbre: set 0 the source side, set 1 the controller side.
    std::array<std::array<SlotStates, 2>, 2> shapeStates_{};
    SlotStates fadeDirection_{};
    std::array<std::array<float, MOD_MAP_SLOTS>, 2> globalFadeDirection_{};
    std::array<float, FRAMES_PER_PERIOD> zeroRow_{};
    std::array<BaseElement*, MOD_DEST_ROWS> destinationKnobs_{};
};
