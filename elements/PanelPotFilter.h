// Smoothing, quantising and hysteresis of one pot reading, shared by the pots and the wheels.
#pragma once

#include <algorithm>
#include <cstdint>

#include "elements/ElementTypes.h"

// One pass of a pot's filter with reading r. True when the pot counts as moving (or was forced
// once); q is then its quantised reading.
template <class Knob>
bool potFilterStep(Knob& knob, std::uint16_t r, std::uint16_t& q) {
    const KnobRange& range = knob.range_;
    const int s = range.potFilter.smoothingShift;
    const std::int32_t old = knob.rawFiltered_;
    knob.rawFilteredPrev_ = old;
    const std::int32_t target = static_cast<std::int32_t>(static_cast<std::uint32_t>(r) << s);
    const std::int32_t next = old + ((target - old) >> s);
    knob.rawFiltered_ = next;
    const auto qOld = static_cast<std::uint16_t>((old >> s) & range.fullScale);
    q = static_cast<std::uint16_t>((next >> s) & range.fullScale);
    const int limit = range.potFilter.hysteresisLimit;
    int count = knob.hysteresisCount_;
    if (q == qOld) {
        count = std::max(0, count - range.potFilter.hysteresisDecay);
    } else {
        count = std::min(count + range.potFilter.hysteresisStep, limit);
    }
    knob.hysteresisCount_ = static_cast<std::int8_t>(count);
    if (knob.forceUpdate_ != 0) {
        knob.forceUpdate_ = 0;
        return true;
    }
    return count == limit;
}

// The 7-bit panel level of a normalised value plus offset, truncated toward zero.
inline std::uint8_t panelLevel7(float v) {
    const float x = v * 127.0f;
    if (!(x > 0.0f)) return 0;
    return x >= 127.0f ? 127 : static_cast<std::uint8_t>(x);
}
