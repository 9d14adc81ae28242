// The engine's clock record: the sequencer (MIDI router thread) writes its steps per quarter
// note whenever the playing sequence's division is selected; the engine thread reads it.
#pragma once

#include <atomic>

struct EngineClock {
    // 384 divided by the period in ticks of the selected division.
    std::atomic<float> seqStepsPerQuarter{1.0f};
};
