// The modulation map: both timbres' 16-slot tables, the two mod blocks the engine hands over
// each period, and the per-block computation that adds every slot into its destination rows.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/HardwareControl.h"
#include "engine/ModBlock.h"
#include "engine/ModMapRows.h"
#include "engine/ModMapShape.h"
#include "engine/VoiceControlBlock.h"
#include "engine/VoiceFrame.h"

class PanelState;
class BaseElement;
class TimbreVoiceGroup;

// One slot as the computation reads it. Written by the engine thread's parameter-apply pass
// (ModMapPool::setSlot), read by the modulation thread without a lock: every field is a single
// relaxed atomic word or byte, read once per block, so a change lands between two reads.
struct ModMapSlot {
    std::atomic<float> depth_{0.0f};
    std::atomic<float> controllerAmount_{0.0f};
    std::atomic<float> functionParameter_{0.0f};
    std::atomic<std::uint8_t> sourceRow_{0};
    std::atomic<std::uint8_t> controllerRow_{0};
    std::atomic<std::uint8_t> function_{0};
    std::atomic<std::uint8_t> functionDest_{0};
    std::atomic<std::uint8_t> destRow_{0};
    std::atomic<std::uint8_t> mute_{0};
    std::atomic<std::uint8_t> solo_{0};
};

struct ModMapSlotTable {
    std::array<ModMapSlot, MOD_MAP_SLOTS> slots_{};
    std::atomic<std::uint16_t> soloMask_{0};  // bit n: slot n soloed
    // The slot a knob turn assigns, -1 none; written by the mod-map page (UI pump), read and
    // cleared by the engine thread.
    std::atomic<std::int32_t> quickAssignSlot_{-1};
};

namespace mod_map_detail {

// std::round (halves away from zero, the sign of x kept) without the library call.
inline double roundHalfAway(double x) {
    // From 2^52 on every double is whole.
    if (!(std::fabs(x) < 4503599627370496.0)) return x;
    double r = static_cast<double>(static_cast<std::int64_t>(x));
    const double rest = x - r;  // exact
    if (rest >= 0.5) r += 1.0;
    if (rest <= -0.5) r -= 1.0;
    return std::copysign(r, x);
}

}  // namespace mod_map_detail

// A slot amount as the map keeps it: rounded to four decimals; not a finite number gives 0.
// Inline: the apply pass stores six amounts a slot and the map reads three a slot each block.
inline float modMapStoredAmount(float v) {
    if (!std::isfinite(v)) return 0.0f;
    return static_cast<float>(mod_map_detail::roundHalfAway(static_cast<double>(v) * 10000.0) /
                              10000.0);
}

// modMapStoredAmount of two values (a knob's timbres A and B) at once, bit for bit the same.
// Both lanes round in double as the scalar rule does; below 2^31 the whole part truncates
// through 32-bit integers, and anything larger or not finite takes the scalar rule.
inline std::array<float, 2> modMapStoredAmounts(float a, float b) {
#if defined(__SSE2__)
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d x = _mm_mul_pd(_mm_cvtps_pd(_mm_setr_ps(a, b, 0.0f, 0.0f)), _mm_set1_pd(10000.0));
    const __m128d inRange = _mm_cmplt_pd(_mm_andnot_pd(sign, x), _mm_set1_pd(2147483648.0));
    if (_mm_movemask_pd(inRange) != 3) return {modMapStoredAmount(a), modMapStoredAmount(b)};
    __m128d r = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
    const __m128d rest = _mm_sub_pd(x, r);  // exact
    const __m128d one = _mm_set1_pd(1.0);
    r = _mm_add_pd(r, _mm_and_pd(_mm_cmpge_pd(rest, _mm_set1_pd(0.5)), one));
    r = _mm_sub_pd(r, _mm_and_pd(_mm_cmple_pd(rest, _mm_set1_pd(-0.5)), one));
    r = _mm_or_pd(_mm_andnot_pd(sign, r), _mm_and_pd(sign, x));
    const __m128 f = _mm_cvtpd_ps(_mm_div_pd(r, _mm_set1_pd(10000.0)));
    return {_mm_cvtss_f32(f), _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1))};
#else
    return {modMapStoredAmount(a), modMapStoredAmount(b)};
#endif
}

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

// What the map reads besides its own state.
struct ModMapLinks {
    PanelState& panel;
    TimbreVoiceGroup& groupA;
    TimbreVoiceGroup& groupB;
    ModMapCurves curves = engineModMapCurves();
};

class ModMapPool {
  public:
    // Binds both groups to this map and to their slot tables.
    explicit ModMapPool(const ModMapLinks& links);
    ModMapPool(const ModMapPool&) = delete;
    ModMapPool& operator=(const ModMapPool&) = delete;

    // Modulation thread, under the engine's hand-off mutex: clears the block's destination
    // rows, adds timbre A's slots and then B's, then consumes the note edges.
    void processBlock(ModBlock& block);
    // Adds the contributions of one timbre's 16 slots to the block's destinations: every voice
    // the block gives the timbre for per-voice destinations, voice 0's rows for global ones.
    void process(ModBlock& block, int timbre);
    // process() for a caller that holds the map as an untyped pointer.
    static void processTimbre(void* map, ModBlock& block, int timbre) {
        static_cast<ModMapPool*>(map)->process(block, timbre);
    }

    // The slot's fields from plain values, with the source and controller rows by the
    // source-to-row rule. Values outside the tables read as none; a stored number that is not
    // finite reads as 0.
    void setSlot(int timbre, int slot, const ModMapSlotValues& values);
    // The slot's solo byte and its bit of the any-solo mask. Inline: the apply pass sets it
    // for every slot and timbre whose solo changed.
    void setSlotSolo(int timbre, int slot, bool solo) {
        if (slot < 0 || slot >= MOD_MAP_SLOTS || (timbre != 0 && timbre != 1)) return;
        constexpr auto relaxed = std::memory_order_relaxed;
        ModMapSlotTable& table = slotTable(timbre);
        table.slots_[static_cast<std::size_t>(slot)].solo_.store(solo ? 1 : 0, relaxed);
        const auto bit = static_cast<std::uint16_t>(1u << slot);
        const std::uint16_t mask = table.soloMask_.load(relaxed);
        table.soloMask_.store(static_cast<std::uint16_t>(solo ? (mask | bit) : (mask & ~bit)),
                              relaxed);
    }

    ModMapSlotTable& slotTable(int timbre) { return slotTables_[timbre == 1 ? 1 : 0]; }

    // Quick assign by a global destination knob (engine thread): non-zero when the turn was
    // taken by a pending assignment.
    int quickAssignKnob(int destination, float knobValue);
    // The first slot of a timbre's table with nothing in it (0..15), -1 when all are used
    // (any thread; reads the fields the engine thread last wrote).
    int firstFreeSlot(int timbre);
    // Ends a pending quick assignment of the edited timbre (2: both).
    void clearPendingAssign(int editTimbre);
    // The one writer of a table's waiting slot (UI pump; -1 none): stores it, then publishes
    // the timbres that now wait as the quick-assign target, so the engine thread that sees the
    // target also sees the slot.
    void setQuickAssignSlot(int timbre, int slot);
    // -1 off, 0 A, 1 B, 2 both; published by setQuickAssignSlot, read by the engine thread.
    std::atomic<std::int32_t> quickAssignTarget_{-1};

    // The control a destination puts back when quick assign moves away from it (null: none).
    BaseElement* destinationKnob(int destination) const;

    PanelState& panel() { return panel_; }

  private:
    struct SlotRun;
    void runSlot(ModBlock& block, const SlotRun& run, int voice, float& fadeDirection, bool noteOn,
                 bool noteOff);

    using SlotStates = std::array<std::array<float, MOD_MAP_SLOTS>, ENGINE_VOICES>;

    PanelState& panel_;
    std::array<TimbreVoiceGroup*, 2> groups_;
    ModMapCurves curves_;

    std::array<ModMapSlotTable, 2> slotTables_{};
    // Per timbre: set 0 the source side, set 1 the controller side.
    std::array<std::array<SlotStates, 2>, 2> shapeStates_{};
    SlotStates fadeDirection_{};
    std::array<std::array<float, MOD_MAP_SLOTS>, 2> globalFadeDirection_{};
    std::array<float, FRAMES_PER_PERIOD> zeroRow_{};
    std::array<BaseElement*, MOD_DEST_ROWS> destinationKnobs_{};
};
