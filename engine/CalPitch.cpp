/*
 * Turns a note into a 16-bit output word: it picks the table segment around the note, interpolates
 * the control value and maps -1 to 1 onto 0 to 65535.
 */
#include "engine/CalPitch.h"

#include <cmath>

#include "engine/VoiceRouting.h"

namespace {

constexpr float MOD_FLOOR_NOTE = 60.3763f;  // control value -1 sits this far below note 0
constexpr std::size_t MOD_TOP_POINT = 79;   // note 103
constexpr float MOD_TOP_NOTE = 103.0f;

std::uint16_t bipolar(float value) {
    return routingWord(32767.5f + value * 32767.5f);
}

float interpolate(const OscillatorTuning& t, std::size_t a, std::size_t b, float n) {
    const float span = t[b].note - t[a].note;
    if (span == 0.0f) return t[a].dacValue;
    return t[a].dacValue + (n - t[a].note) / span * (t[b].dacValue - t[a].dacValue);
}

std::size_t segmentStart(float n) {
    // Relies on one table point per note: with note 103 at point 79 the first note is 24, so 60.5
    // starts at point 36.
    return static_cast<std::size_t>(static_cast<int>(std::trunc(n)) - TUNING_FIRST_NOTE);
}

}  // namespace

std::uint16_t calPitchWord(const OscillatorTuning& t, int osc, float n) {
    const auto first = static_cast<float>(TUNING_FIRST_NOTE);
    // NaN fails every comparison below and would reach the cast to int, which is undefined for it.
    if (std::isnan(n)) n = first;
    if (osc == 2) {
        // The line runs from word 0 at the floor note up to the first point's word, so it meets
        // the table without a step.
        if (n < first)
            return routingWord((n + MOD_FLOOR_NOTE) / (t[0].note + MOD_FLOOR_NOTE) *
                               (1.0f + t[0].dacValue) * 32767.5f);
        if (n >= MOD_TOP_NOTE) return routingWord((1.0f + t[MOD_TOP_POINT].dacValue) * 32767.5f);
        const std::size_t a = segmentStart(n);
        return bipolar(interpolate(t, a, a + 1, n));
    }
    if (n < first) return bipolar(interpolate(t, 0, 1, n));
    if (n >= 127.0f) return bipolar(interpolate(t, TUNING_POINTS - 2, TUNING_POINTS - 1, n));
    const std::size_t a = segmentStart(n);
    return bipolar(interpolate(t, a, a + 1, n));
}
