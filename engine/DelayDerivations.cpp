/*
 * Turns the delay's settings into a time in seconds for each side, four character amounts and an
 * LED blink rate. The functions depend on their arguments alone and share no state, so they may be
 * called in any order. With sync on and a usable tempo, the time settings stop being seconds and
 * become knob positions that pick note values.
 */
#include "engine/DelayDerivations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace {

// Note values of each sync type in whole notes; a knob at 2 picks the first entry, at 0 the
// last. Each table is one longer than the step count N it is read with, so p = 1 lands on it.
constexpr std::array<float, 22> COMBINED = {
    3.f / 2,  4.f / 3,  1.f,       3.f / 4,  2.f / 3,  1.f / 2,  3.f / 8,  1.f / 3,
    1.f / 4,  3.f / 16, 1.f / 6,   1.f / 8,  3.f / 32, 1.f / 12, 1.f / 16, 3.f / 64,
    1.f / 24, 1.f / 32, 3.f / 128, 1.f / 48, 1.f / 64, 1.f / 96};
constexpr std::array<float, 7> STRAIGHT = {1.f,      1.f / 2,  1.f / 4, 1.f / 8,
                                           1.f / 16, 1.f / 32, 1.f / 64};
constexpr std::array<float, 8> TRIPLET = {4.f / 3,  2.f / 3,  1.f / 3,  1.f / 6,
                                          1.f / 12, 1.f / 24, 1.f / 48, 1.f / 96};
constexpr std::array<float, 7> DOTTED = {3.f / 2,  3.f / 4,  3.f / 8,  3.f / 16,
                                         3.f / 32, 3.f / 64, 3.f / 128};

constexpr float WHOLE_NOTE_BEATS_SECONDS = 240.0f;  // 4 beats x 60 s
constexpr float MIN_LED_TIME = 0.034f;

// Truncation gives each step an equal share of the knob, with the last entry only at its end: knob
// 1 in COMBINED gives p = 0.5, 0.5 x 21 = 10.5, entry 10, 1/6. The clamp matters for a linked left
// knob, which can run from -0.5 to 2.5.
float noteValue(std::span<const float> table, float knob) {
    // NaN reads as the knob at 2 (the first entry), never as an index.
    const float p = std::isnan(knob) ? 0.0f : std::clamp(1.0f - 0.5f * knob, 0.0f, 1.0f);
    const std::size_t steps = table.size() - 1;
    const auto i = static_cast<std::size_t>(p * static_cast<float>(steps));
    return table[std::min(i, steps)];
}

std::span<const float> syncTable(std::int32_t type) {
    switch (type) {
        case 0:
            return COMBINED;
        case 1:
            return STRAIGHT;
        case 2:
            return TRIPLET;
        case 3:
            return DOTTED;
        default:
            return {};
    }
}

}  // namespace

DelayTimes deriveDelayTimes(const DelayInputs& in) {
    const float right = in.timeRightSetting_;
    const float left =
        in.linkOn_ != 0 ? right + 0.5f * (in.timeLeftSetting_ - 1.0f) : in.timeLeftSetting_;
    // Written as a negated comparison so that a NaN tempo also takes the free path.
    if (in.syncOn_ == 0 || !(in.tempoBpm_ > 0.0f)) return {left, right};
    const float whole = WHOLE_NOTE_BEATS_SECONDS / in.tempoBpm_;
    const std::span<const float> table = syncTable(in.syncType_);
    // An unknown sync type gives both sides one whole note, 2 s at 120 BPM.
    if (table.empty()) return {whole, whole};
    return {noteValue(table, left) * whole, noteValue(table, right) * whole};
}

DelayCharacter deriveDelayCharacter(const DelayInputs& in) {
    const float x = in.colorSetting_;
    DelayCharacter c;
    // Both modes have the same amount and opposite modulation: x = 0.75 gives 0.5 with -0.5 in
    // mode 1 and +0.5 in mode 2. Other modes keep the zeros.
    switch (in.diffusionMode_) {
        case 1:
            c.diffusionAmount = 2.0f * std::fabs(x - 0.5f);
            c.diffusionModAmount = 1.0f - 2.0f * x;
            break;
        case 2:
            c.diffusionAmount = 2.0f * std::fabs(x - 0.5f);
            c.diffusionModAmount = 2.0f * x - 1.0f;
            break;
        default:
            break;
    }
    c.filterAmount = in.filterMode_ == 1 ? x : in.filterMode_ == 2 ? 1.0f - x : 0.0f;
    // Unlike the filter, mode 0 rests at 0.5 here, not at 0.
    c.multiTapAmount = in.multiTapMode_ == 0   ? 0.5f
                       : in.multiTapMode_ == 1 ? x
                       : in.multiTapMode_ == 2 ? 1.0f - x
                                               : 0.0f;
    return c;
}

float delayLedRate(float seconds) {
    return 1.0f / std::max(seconds, MIN_LED_TIME);
}
