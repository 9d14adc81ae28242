// Sequencer settings and requests written by the engine and UI threads, read by the router.
#pragma once

#include <atomic>
#include <cstdint>

// Every field is one word written whole by its writer thread (the engine's parameter pass or
// the UI pump) and read by the MIDI router thread.
struct SequencerSettings {
    // Transport and chain (router on MIDI start/stop; engine parameter pass for the rest).
    std::atomic<bool> playRequest{false};
    std::atomic<bool> chainMode{false};
    std::atomic<int> chainOrderMode{0};  // 0 forward, 1 backward, 2 forward and back, 3 random
    std::atomic<bool> resetOnStop{false};
    std::atomic<bool> seqChangeImmediate{false};
    // The compare button held on the sequence and step pages (UI pump thread).
    std::atomic<bool> compareHeld{false};

    // Step input (engine thread).
    std::atomic<bool> stepInputPending{false};
    std::atomic<bool> stepInputForward{true};
    std::atomic<int> stepAdvanceSize{0};  // 0..3: 1, 2, 4 or 8 steps

    // Recording (engine thread and step page).
    std::atomic<bool> recordRequest{false};
    std::atomic<int> recordMode{0};     // 0 off, 1 add, 2 replace
    std::atomic<int> stepInputMode{0};  // 0 normal, 1 round robin, 2 fill the mask, 3 filled
    std::atomic<int> recordStep{-1};
    std::atomic<std::uint8_t> slotMask{0};
    std::atomic<bool> recordLane{false};  // true: the coin-toss lane
    std::atomic<int> editTimbre{0};       // 0 A, 1 B, 2 both
    std::atomic<bool> timbreFilter{false};
    std::atomic<bool> quantisePitch{false};
    std::atomic<int> recordTimeQuantise{0};
    std::atomic<float> defaultGate{0.5f};
    std::atomic<int> defaultPitch{60};
    std::atomic<int> defaultVelocity{100};
    std::atomic<bool> gateRecord{true};
    std::atomic<bool> paramRecordArmed{false};
    // Raised by the step page when it arms a step for note entry; the router starts the
    // entry afresh (first slot, nothing held) at its next pass.
    std::atomic<bool> stepInputRestart{false};
    std::atomic<bool> eraseHeld{false};

    // Transposition by a played key ("TRANSPOSE"); the reset returns it to 0 at the next tick.
    std::atomic<bool> transposeOn{false};
    std::atomic<bool> transposeReset{false};

    // "SEQ RESET" as last applied (engine thread).
    std::atomic<bool> resetButton{false};

    // Gesture screen; the amount also from the "GESTURE" element (engine thread).
    std::atomic<int> gestureTargets{0};  // bit 0 pitch, bit 1 velocity, bit 2 gate length
    std::atomic<float> gestureValue{0.0f};
};
