// Chooses one of the eight shared voices for a note and runs note starts on a timbre group.
#pragma once

#include <cstdint>

class ChordMemory;
class TimbreVoiceGroup;

class VoiceAllocator {
  public:
    static constexpr int32_t MODE_QUIETEST_RELEASED = 1;
    static constexpr int32_t MODE_OLDEST = 3;

    explicit VoiceAllocator(ChordMemory& chords) : chords_(chords) {}
    virtual ~VoiceAllocator() {}
    VoiceAllocator(const VoiceAllocator&) = delete;
    VoiceAllocator& operator=(const VoiceAllocator&) = delete;

    // A free voice of the group, else of the other timbre (dynamic allocation), else a voice
    // to steal; -1 when none can be had.
    int allocateVoice(TimbreVoiceGroup& group, unsigned note);

    // Returns the mask of voices started; voiceMask 0 lets the allocator choose.
    unsigned noteOn(unsigned note, unsigned velocity, int source, TimbreVoiceGroup& group,
                    unsigned voiceMask);
    unsigned startChord(unsigned note, unsigned velocity, int source, TimbreVoiceGroup& group,
                        unsigned voiceMask);

    ChordMemory& chords_;
    uint8_t dynamicVoiceAllocation_ = 0;
    int32_t firstMode_ = MODE_QUIETEST_RELEASED;
    int32_t fallbackMode_ = MODE_OLDEST;

  private:
    unsigned startUnison(unsigned note, unsigned velocity, int source, TimbreVoiceGroup& group,
                         unsigned voiceMask);
    void triggerGlobals(unsigned velocity, TimbreVoiceGroup& group);
};
