// Handlers of the per-timbre selectors: each changed timbre's index converted into its group.
#include <algorithm>
#include <array>
#include <optional>

#include "engine/ApplySteps.h"
#include "engine/ApplyTimbreRates.h"
#include "engine/PylonSoundengine.h"
#include "engine/UserWaves.h"

namespace {

// Waveform codes of the LFO blocks for the waveshape selector's positions.
constexpr std::array<int, 5> LFO_WAVEFORM_CODES = {
    Orvo::BaseLFO::TRIANGLE, Orvo::BaseLFO::SAW_DOWN, Orvo::BaseLFO::PULSE,
    Orvo::BaseLFO::SAMPLE_AND_HOLD, Orvo::BaseLFO::TABLE};

// Modulation-oscillator wave switch bytes per position; empty keeps the byte as it is.
using WaveBytes = std::array<std::optional<std::uint8_t>, 4>;
// The result depends on the positions chosen before: ramp followed by square leaves {0, 0, 1, 1},
// where the last 1 still comes from ramp.
const std::array<WaveBytes, 5> MOD_OSC_WAVE_BYTES = {{
    {std::nullopt, 1, std::nullopt, std::nullopt},  // sine
    {1, 0, std::nullopt, 1},                        // ramp
    {1, 0, std::nullopt, 0},                        // saw
    {0, 0, 1, std::nullopt},                        // square
    {0, 0, 0, std::nullopt},                        // random
}};

// Routing switch bytes {filtersOrder_, filtersOrderSwitch2_}: serial, stereo, parallel.
constexpr std::array<std::array<std::uint8_t, 2>, 3> FILTER_ORDER_BYTES = {
    {{1, 0}, {0, 1}, {1, 1}}};

// The index must not be negative, since the table checks below test only the upper end.
void convert(TimbreVoiceGroup& group, const TimbreSelectorRow& row, int i) {
    TimbreSettings& s = group.settings_;
    switch (row.conversion) {
        case SelectorConversion::Plain:
            // A Plain row may fill any of the three targets, and each one that is set gets the
            // same index in its own type.
            if (row.floatTarget != nullptr) s.*row.floatTarget = static_cast<float>(i);
            if (row.intTarget != nullptr) s.*row.intTarget = i;
            if (row.byteTarget != nullptr) s.*row.byteTarget = static_cast<std::uint8_t>(i);
            break;
        case SelectorConversion::HalfSteps:
            // Converted to float before dividing, so position 3 gives 1.5 and not 1.
            s.*row.floatTarget = static_cast<float>(i) / 2.0f;
            break;
        case SelectorConversion::Octave:
            // Positions 0, 1 and 2 give -12, 0 and 12.
            s.*row.floatTarget = static_cast<float>((i - 1) * 12);
            break;
        case SelectorConversion::LfoWaveform: {
            // A position past the table falls back to code 0.
            const int code = i < static_cast<int>(LFO_WAVEFORM_CODES.size())
                                 ? LFO_WAVEFORM_CODES[static_cast<std::size_t>(i)]
                                 : 0;
            s.*row.intTarget = code;
            // The settings and the timbre's own LFO take the same code. The row must name an LFO,
            // because lfoOf returns null for None.
            lfoOf(group, row.lfo)->waveform_ = code;
            break;
        }
        case SelectorConversion::UserWaveform:
            s.*row.byteTarget = static_cast<std::uint8_t>(i);
            lfoOf(group, row.lfo)->userWave_ = userWave(i);
            break;
        case SelectorConversion::SyncType:
            s.*row.intTarget = i;
            // The rate is only marked here, so a tempo or limit change in the same pass shares one
            // recompute.
            lfoRateDue(group, row.lfo);
            break;
        case SelectorConversion::FilterOrder:
            // A position past the table leaves both routing bytes alone; otherwise they come from
            // one entry, so position 1 sets 0 and 1.
            if (i < static_cast<int>(FILTER_ORDER_BYTES.size())) {
                s.filtersOrder_ = FILTER_ORDER_BYTES[static_cast<std::size_t>(i)][0];
                s.filtersOrderSwitch2_ = FILTER_ORDER_BYTES[static_cast<std::size_t>(i)][1];
            }
            break;
        case SelectorConversion::ModOscWave:
            if (i < static_cast<int>(MOD_OSC_WAVE_BYTES.size())) {
                const WaveBytes& bytes = MOD_OSC_WAVE_BYTES[static_cast<std::size_t>(i)];
                for (std::size_t b = 0; b < bytes.size(); ++b)
                    if (bytes[b]) s.modOscWaveSwitches_[b] = *bytes[b];
            }
            break;
    }
}

}  // namespace

namespace apply_steps {

// Handles a selector for both timbres: it returns early if neither changed, reports the selector,
// converts each changed index and then clears both flags. Unlike knobs, selectors are never held
// or offered to quick assign.
void applyTimbreSelector(ApplyContext& context, const TimbreSelectorRow& row) {
    PylonSoundengine& e = context.engine;
    BaseIncDec& selector = row.element(e.panelState_);
    const bool changed[2] = {selector.isChanged(TIMBRE_A), selector.isChanged(TIMBRE_B)};
    if (!changed[0] && !changed[1]) return;
    // Comes before the conversion, so the settings still hold their previous values during the
    // callback.
    e.callbacks_.anyButtonCallback_(&selector);
    for (int t = 0; t < 2; ++t) {
        if (!changed[t]) continue;
        // An index beyond the selector's own list (a stray write) takes its last position.
        const int i = std::min<int>(selector.index(t), std::max(selector.count_ - 1, 0));
        // With five positions, an index of 9 arrives here as 4. An empty list gives a limit of 0
        // instead of -1.
        convert(e.voices_.group(t), row, i);
    }
    // Both flags are cleared even if only one timbre changed.
    selector.clearChanged(TIMBRE_A);
    selector.clearChanged(TIMBRE_B);
}

}  // namespace apply_steps
