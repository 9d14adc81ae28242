// Range-checked source-to-row rule, bipolar rows, keyboard gain and the global-source table.
#include "engine/ModMapRows.h"

#include <array>

namespace {

using S = ModMapSource;
using R = ModMapSourceRow;

}  // namespace

int modMapSourceRow(int source, int destination, int slot, int timbre) {
    if (source < 0 || source >= MOD_SOURCE_COUNT) return 0;
    // The slot is checked only for sources whose rule depends on it, so a bad slot does not
    // silence the others.
    if (MOD_SOURCE_RULES[static_cast<std::size_t>(source)].perSlot &&
        (slot < 0 || slot >= MOD_MAP_SLOTS)) {
        return 0;
    }
    return modSourceRow(static_cast<S>(source), slot, timbre == 1 ? 1 : 0,
                        modMapDestIsGlobal(destination));
}

bool modMapRowIsBipolar(int row) {
    return row >= 0 && row < MOD_SOURCE_ROWS &&
           MOD_SOURCE_ROW_BIPOLAR[static_cast<std::size_t>(row)];
}

bool modMapRowIsKeyboard(int row) {
    return row == modIndex(R::Kb) || row == modIndex(R::KbA) || row == modIndex(R::KbB);
}

float modMapKeyboardGain(int row, int destination) {
    // Gain 1 for other rows lets a caller multiply without testing the row first.
    if (!modMapRowIsKeyboard(row)) return 1.0f;
    using D = ModMapDest;
    if (destination == modIndex(D::Osc1Freq) || destination == modIndex(D::Osc2Freq) ||
        destination == modIndex(D::ModOscFreq)) {
        // The timbre keyboard rows move 12/84 per octave; times 7 that is 1, and times the CV
        // outputs' 1.4 it is 0.2.
        return 7.0f;
    }
    if (destination == modIndex(D::CvOut1) || destination == modIndex(D::CvOut2)) return 1.4f;
    return 1.0f;
}

int modMapGlobalSource(int source) {
    static constexpr std::array<S, 10> GLOBAL = {
        S::GLfo1Uni, S::GLfo1Bi,    S::GLfo2Uni,  S::GLfo2Bi, S::None,
        S::None,     S::GRTrig1Uni, S::GRTrig1Bi, S::GEg1,    S::GEg2};
    if (source < modIndex(S::Lfo1Uni) || source > modIndex(S::VcaEnv)) return source;
    // Sources count from 1 and the table from 0: source 1 reads entry 0 and source 10 entry 9.
    return modIndex(GLOBAL[static_cast<std::size_t>(source - 1)]);
}
