// Checked look-ups from a slot's stored values to the modulation map's rows and back.
#pragma once

#include <array>
#include <cstdint>

#include "contracts/ModulationRows.h"

template <class E>
constexpr int modIndex(E e) {
    return static_cast<int>(e);
}

// The row a slot reads for a source (or controller) value: by the destination (per-voice or
// global), the slot (random triggers) and the timbre (per-timbre rows of global destinations).
// A value outside the tables, as a damaged patch may hold, gives row 0 (none).
int modMapSourceRow(int source, int destination, int slot, int timbre);

// Rows that carry -1..1; the others carry 0..1. False for a row outside the table.
bool modMapRowIsBipolar(int row);

// Destinations 49..73; false for 0..48 and for anything outside the table.
inline bool modMapDestIsGlobal(int destination) {
    return destination >= static_cast<int>(FIRST_GLOBAL_MOD_DEST) && destination < MOD_DEST_ROWS;
}

namespace mod_map_rows_detail {

// Every source's row by slot, timbre and destination kind (0 per-voice, 1 global).
using SlotSourceRows =
    std::array<std::array<std::array<std::array<std::uint8_t, MOD_SOURCE_COUNT>, 2>, 2>,
               MOD_MAP_SLOTS>;

inline constexpr SlotSourceRows SLOT_SOURCE_ROWS = [] {
    SlotSourceRows rows{};
    for (int slot = 0; slot < MOD_MAP_SLOTS; ++slot)
        for (int timbre = 0; timbre < 2; ++timbre)
            for (int global = 0; global < 2; ++global)
                for (int s = 0; s < MOD_SOURCE_COUNT; ++s)
                    rows[slot][timbre][global][s] = static_cast<std::uint8_t>(
                        modSourceRow(static_cast<ModMapSource>(s), slot, timbre, global != 0));
    return rows;
}();

}  // namespace mod_map_rows_detail

// modMapSourceRow by table for a slot 0..15 and timbre 0 or 1 the caller has checked, the
// destination already sorted into per-voice or global: the apply pass's per-period form.
inline int modMapSlotSourceRow(int source, bool globalDest, int slot, int timbre) {
    if (static_cast<unsigned>(source) >= static_cast<unsigned>(MOD_SOURCE_COUNT)) return 0;
    return mod_map_rows_detail::SLOT_SOURCE_ROWS[static_cast<std::size_t>(
        slot)][static_cast<std::size_t>(timbre)][globalDest ? 1 : 0]
                                                [static_cast<std::size_t>(source)];
}

// The keyboard rows reach the oscillator pitches and the CV outputs with extra gain.
bool modMapRowIsKeyboard(int row);
float modMapKeyboardGain(int row, int destination);

// The global source that replaces a per-voice source (1..10) when a slot is quick-assigned to a
// global destination; none for the pitch LFO; other values are returned unchanged.
int modMapGlobalSource(int source);
