// Apply steps of the global LFOs' and global envelopes' settings and of the random triggers'
// sources: each copies its element's value into the engine's global modulator.
#pragma once

#include "engine/ParameterApply.h"

namespace apply_steps {

// Rate low and high limits of global LFO 1 and 2.
void globalLfo1Limits(ApplyContext& context);
void globalLfo2Limits(ApplyContext& context);
// Sync type, sync, one-shot, waveform, user waveform, key reset, reset on start.
void globalLfo1Settings(ApplyContext& context);
void globalLfo2Settings(ApplyContext& context);
// Curves, loop, velocity, stealing, multi-trigger and the timbres that trigger the envelope.
void globalEnvelope1Settings(ApplyContext& context);
void globalEnvelope2Settings(ApplyContext& context);
// Which timbre's notes trigger global random trigger 1 and 2.
void randomTrigger1Source(ApplyContext& context);
void randomTrigger2Source(ApplyContext& context);

}  // namespace apply_steps
