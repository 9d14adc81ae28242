// Running the envelope generators: one 24-sample block per period and the gate requests.
#pragma once

#include <span>

#include "dsp/OnePole.h"

namespace Orvo {

inline constexpr int ENVELOPE_BLOCK = 24;

// Renders env.blockSize_ samples (at most out.size()) of the smoothed output. Needs the curve
// tables (buildCurveTables).
void processEnvelope(OnePole& env, std::span<float> out);

// Applies env.request_ (gate on, gate off or nothing) and clears it.
void applyGateRequest(OnePole& env);

// Opens or closes the gate at once: the held flag, the request and its application.
void setEnvelopeGate(OnePole& env, bool on);

// Sets the three times (seconds), the sustain level and the increments derived from them.
// Callers clamp times to 0.001..10 s and sustain to 0..1 first.
void setEnvelopeTimes(OnePole& env, float attack, float decay, float sustain, float release);

// Leaves a freshly built envelope idle the way every owner does: gate released, request
// applied.
void settleEnvelope(OnePole& env);

}  // namespace Orvo
