// The engine's modulation section: the two exchange blocks of the modulation map, the mirror
// delay with its input and output blocks, and the hand-off with the modulation thread.
#pragma once

#include <array>
#include <atomic>
#include <functional>

#include "dsp/MirrorDelay.h"
#include "engine/ModMapPool.h"
#include "platform/Handoff.h"

// The delay's effective parameters of a period, computed by the engine thread and given to the
// delay under the hand-off mutex, so the delay never changes part-way through a block.
struct DelayParameters {
    float timeLeft = 0.0f;
    float timeRight = 0.0f;
    bool timeLeftChanged = false;
    bool timeRightChanged = false;
    float feedback = 0.0f;
    float diffusion = 0.0f;
    float character = 0.0f;
    float multiTap = 0.0f;
    float diffusionDepth = 0.0f;
    float diffusionTime = 0.0f;
    // Settings the apply pass writes; the delay keeps them until they change.
    bool characterFilterOn = false;
    int characterFilterType = Orvo::MirrorDelay::CHARACTER_DJ;
    bool pingPong = false;
    bool pitchShift = false;  // the time mode: a time change bends the pitch
    float hpfCutoff = 20.0f;
    float lpfCutoff = 11750.0f;
    // Resolution of the delay's two bit crushers: bit depth and highest code.
    float crusherBits = Orvo::BitCrusher::DEFAULT_BITS;
    int crusherLevels = Orvo::BitCrusher::DEFAULT_LEVELS;
};

class ModulationSection {
  public:
    explicit ModulationSection(const ModMapLinks& links);
    ModulationSection(const ModulationSection&) = delete;
    ModulationSection& operator=(const ModulationSection&) = delete;

    // The block the engine thread fills this period.
    ModBlock& current() { return *current_; }

    // Engine thread, end of a normal period: under the hand-off mutex exchange the blocks,
    // hand over the delay input and parameters and take the last block's delay output, set the
    // work-ready flag and wake the modulation thread (waits while it still computes).
    void handOff(const DelayParameters& parameters);
    // One wake-up's work on the handed-off block: the delay block or a clearing step, a
    // requested clear, both timbres' maps, then the trigger bytes cleared.
    void computeBlock();
    // Modulation thread: waits for the next hand-off and computes it; false once stopped.
    bool serveOne();
    // Wakes the modulation thread for good.
    void stop();

    std::array<ModBlock, 2> blocks_;
    // Owned by the engine thread between two hand-offs.
    ModBlock* current_;
    // Owned by the modulation thread while it holds the hand-off mutex.
    ModBlock* handoffBlock_;
    // Both timbres' maps, run by the modulation thread on the handed-off block.
    ModMapPool modMap_;

    // Run by the modulation thread; changed by the engine thread only under the hand-off mutex.
    Orvo::MirrorDelay delay_;
    // Engine thread: the input it writes this period and the output of the last computed block.
    Orvo::DelayBlock delayInput_{};
    Orvo::DelayBlock delayOutput_{};
    // Set by the parameter-apply pass, taken by the modulation thread.
    std::atomic<bool> delayClearRequest_{false};
    // Modulation-thread wake-ups so far (tests and benchmarks).
    std::atomic<std::uint64_t> blocksComputed_{0};

  private:
    void applyDelayParameters(const DelayParameters& p);

    platform::Handoff handoff_;
    // Modulation thread's copies, exchanged under the hand-off mutex.
    Orvo::DelayBlock blockInput_{};
    Orvo::DelayBlock blockOutput_{};
};
