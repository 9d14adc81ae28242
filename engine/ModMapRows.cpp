// Source-to-row rule, bipolar rows, keyboard gain and the global-source table.
#include "engine/ModMapRows.h"

#include <array>

namespace {

// How a source value finds its row.
struct SourceRows {
    std::uint8_t perVoice;  // row for destinations 0..48
    std::uint8_t global;    // row for destinations 49..73 (timbre A's when perTimbre)
    bool perSlot;           // + 2 x slot (the slot's own random trigger)
    bool perTimbre;         // global row + timbre
};

using S = ModMapSource;
using namespace ModRow;

constexpr SourceRows row(int r) {
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r), false, false};
}
constexpr SourceRows split(int perVoice, int global) {
    return {static_cast<std::uint8_t>(perVoice), static_cast<std::uint8_t>(global), false, true};
}
constexpr SourceRows trigger(int r) {
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r), true, false};
}

constexpr std::array<SourceRows, MOD_MAP_SOURCE_COUNT> SOURCE_ROWS = [] {
    std::array<SourceRows, MOD_MAP_SOURCE_COUNT> t{};
    for (int s = 0; s <= modIndex(S::pitchLfoBi); ++s) t[static_cast<std::size_t>(s)] = row(s);
    t[modIndex(S::randomTrigUni)] = trigger(FIRST_RANDOM_TRIGGER);
    t[modIndex(S::randomTrigBi)] = trigger(FIRST_RANDOM_TRIGGER + 1);
    t[modIndex(S::filterEnv)] = row(FILTER_ENV);
    t[modIndex(S::vcaEnv)] = row(VCA_ENV);
    t[modIndex(S::kb)] = split(KB, GLOBAL_KB);
    t[modIndex(S::gate)] = split(GATE, GLOBAL_GATE);
    t[modIndex(S::trig)] = split(TRIG, GLOBAL_TRIG);
    t[modIndex(S::velocity)] = split(VELOCITY, GLOBAL_VELOCITY);
    t[modIndex(S::afterPressure)] = split(AFTER_PRESSURE, GLOBAL_AFTER_PRESSURE);
    t[modIndex(S::macroUni)] = split(MACRO_UNI, GLOBAL_MACRO_UNI);
    t[modIndex(S::macroBi)] = split(MACRO_BI, GLOBAL_MACRO_BI);
    t[modIndex(S::modWheelUni)] = split(MOD_WHEEL_UNI, GLOBAL_MOD_WHEEL_UNI);
    t[modIndex(S::modWheelBi)] = split(MOD_WHEEL_BI, GLOBAL_MOD_WHEEL_BI);
    for (int s = modIndex(S::gLfo1Uni); s <= modIndex(S::gRTrig2Bi); ++s) {
        t[static_cast<std::size_t>(s)] = row(FIRST_GLOBAL_MODULATOR + s - modIndex(S::gLfo1Uni));
    }
    t[modIndex(S::expPedal)] = row(EXP_PEDAL);
    t[modIndex(S::susPedal)] = row(SUS_PEDAL);
    t[modIndex(S::cvIn1)] = row(CV_IN1);
    t[modIndex(S::cvIn2)] = row(CV_IN2);
    t[modIndex(S::offset)] = row(OFFSET);
    return t;
}();

constexpr std::array<bool, MOD_MAP_ROW_COUNT> BIPOLAR_ROWS = [] {
    std::array<bool, MOD_MAP_ROW_COUNT> t{};
    for (int r : {2, 4, 6, KB, MACRO_BI, GLOBAL_MACRO_BI, GLOBAL_MACRO_BI + 1, GLOBAL_MOD_WHEEL_BI,
                  GLOBAL_MOD_WHEEL_BI + 1}) {
        t[static_cast<std::size_t>(r)] = true;
    }
    for (int r = FIRST_RANDOM_TRIGGER + 1; r < FIRST_RANDOM_TRIGGER + 2 * MOD_MAP_SLOT_COUNT;
         r += 2) {
        t[static_cast<std::size_t>(r)] = true;
    }
    // Mod wheel bipolar, the pedals, the CV inputs and the global keyboard rows.
    for (int r = MOD_WHEEL_BI; r <= GLOBAL_KB + 1; ++r) t[static_cast<std::size_t>(r)] = true;
    return t;
}();

constexpr bool sourceInTable(int source) {
    return source >= 0 && source < MOD_MAP_SOURCE_COUNT;
}

}  // namespace

int modMapSourceRow(int source, int destination, int slot, int timbre) {
    if (!sourceInTable(source)) return NONE;
    const SourceRows& r = SOURCE_ROWS[static_cast<std::size_t>(source)];
    if (r.perSlot) {
        if (slot < 0 || slot >= MOD_MAP_SLOT_COUNT) return NONE;
        return r.perVoice + 2 * slot;
    }
    if (!modMapDestIsGlobal(destination)) return r.perVoice;
    if (r.perTimbre) return timbre == 1 ? r.global + 1 : r.global;
    return r.global;
}

bool modMapRowIsBipolar(int row) {
    return row >= 0 && row < MOD_MAP_ROW_COUNT && BIPOLAR_ROWS[static_cast<std::size_t>(row)];
}

bool modMapDestIsGlobal(int destination) {
    return destination >= MOD_MAP_FIRST_GLOBAL_DEST && destination < MOD_MAP_DEST_COUNT;
}

bool modMapRowIsKeyboard(int row) {
    return row == KB || row == GLOBAL_KB || row == GLOBAL_KB + 1;
}

float modMapKeyboardGain(int row, int destination) {
    if (!modMapRowIsKeyboard(row)) return 1.0f;
    using D = ModMapDest;
    if (destination == modIndex(D::osc1Freq) || destination == modIndex(D::osc2Freq) ||
        destination == modIndex(D::modOscFreq)) {
        return 7.0f;
    }
    if (destination == modIndex(D::cvOut1) || destination == modIndex(D::cvOut2)) return 1.4f;
    return 1.0f;
}

int modMapGlobalSource(int source) {
    static constexpr std::array<S, 10> GLOBAL = {
        S::gLfo1Uni, S::gLfo1Bi,    S::gLfo2Uni,  S::gLfo2Bi, S::none,
        S::none,     S::gRTrig1Uni, S::gRTrig1Bi, S::gEg1,    S::gEg2};
    if (source < modIndex(S::lfo1Uni) || source > modIndex(S::vcaEnv)) return source;
    return modIndex(GLOBAL[static_cast<std::size_t>(source - 1)]);
}
