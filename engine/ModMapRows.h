// Checked look-ups from a slot's stored values to the modulation map's rows and back.
#pragma once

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
bool modMapDestIsGlobal(int destination);

// The keyboard rows reach the oscillator pitches and the CV outputs with extra gain.
bool modMapRowIsKeyboard(int row);
float modMapKeyboardGain(int row, int destination);

// The global source that replaces a per-voice source (1..10) when a slot is quick-assigned to a
// global destination; none for the pitch LFO; other values are returned unchanged.
int modMapGlobalSource(int source);
