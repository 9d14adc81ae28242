// Source rows of the modulation map and the look-ups from patch values to rows and back.
#pragma once

#include <cstdint>

#include "engine/ModMapNames.h"

inline constexpr int MOD_MAP_SLOT_COUNT = 16;
inline constexpr int MOD_MAP_SOURCE_COUNT = modIndex(ModMapSource::count);
inline constexpr int MOD_MAP_FUNCTION_COUNT = modIndex(ModMapFunction::count);
inline constexpr int MOD_MAP_FUNCTION_DEST_COUNT = modIndex(ModMapFunctionDest::count);
inline constexpr int MOD_MAP_DEST_COUNT = modIndex(ModMapDest::count);
inline constexpr int MOD_MAP_ROW_COUNT = 83;
// Destinations from here on are global: computed once, into voice 0's rows.
inline constexpr int MOD_MAP_FIRST_GLOBAL_DEST = modIndex(ModMapDest::cvOut1);

// Source rows the voice computation and the period loop write (24 floats a row).
namespace ModRow {
inline constexpr int NONE = 0;
inline constexpr int FIRST_RANDOM_TRIGGER = 7;  // slot n: unipolar 7 + 2n, bipolar 8 + 2n
inline constexpr int FILTER_ENV = 39;
inline constexpr int VCA_ENV = 40;
inline constexpr int KB = 41;
inline constexpr int VELOCITY = 42;
inline constexpr int AFTER_PRESSURE = 43;
inline constexpr int MACRO_UNI = 44;
inline constexpr int MACRO_BI = 45;
inline constexpr int MOD_WHEEL_UNI = 46;
inline constexpr int MOD_WHEEL_BI = 47;
inline constexpr int EXP_PEDAL = 48;
inline constexpr int SUS_PEDAL = 49;
inline constexpr int CV_IN1 = 50;
inline constexpr int CV_IN2 = 51;
// Per-timbre rows of global destinations: timbre A, then B.
inline constexpr int GLOBAL_KB = 52;
inline constexpr int GLOBAL_VELOCITY = 54;
inline constexpr int GLOBAL_AFTER_PRESSURE = 56;
inline constexpr int GLOBAL_MACRO_UNI = 58;
inline constexpr int GLOBAL_MACRO_BI = 60;
inline constexpr int GLOBAL_MOD_WHEEL_UNI = 62;
inline constexpr int GLOBAL_MOD_WHEEL_BI = 64;
inline constexpr int GATE = 66;
inline constexpr int TRIG = 67;
inline constexpr int GLOBAL_GATE = 68;
inline constexpr int GLOBAL_TRIG = 70;
inline constexpr int OFFSET = 72;
inline constexpr int FIRST_GLOBAL_MODULATOR = 73;  // gLfo1Uni .. gRTrig2Bi in source order
}  // namespace ModRow

// The row a slot reads for a source (or controller) value: by the destination (per-voice or
// global), the slot (random triggers) and the timbre (per-timbre rows of global destinations).
// Values outside the tables give row 0 (none).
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
