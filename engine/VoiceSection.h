// The engine's voice section: calibration, the eight voice records, both timbre groups, the
// voice allocator, the chord memory, the global modulators and the voice split.
#pragma once

#include <array>
#include <cstdint>

#include "contracts/CalibrationData.h"
#include "contracts/ChordTypes.h"
#include "contracts/TuningData.h"
#include "engine/GlobalModulators.h"
#include "engine/HardwareControl.h"
#include "engine/TimbreVoiceGroup.h"
#include "engine/VoiceAllocator.h"
#include "engine/VoiceControlBlock.h"

class PanelState;
struct SharedRates;

class VoiceSection {
  public:
    VoiceSection(PanelState& panelState, SharedRates& sharedRates, HardwareControlBlock& hardware,
                 ChordMemory& chords, const TuningData& tuning, const TuningOffsets& tuningOffsets);
    VoiceSection(const VoiceSection&) = delete;
    VoiceSection& operator=(const VoiceSection&) = delete;

    TimbreVoiceGroup& group(int timbre) { return timbre == 0 ? timbreA_ : timbreB_; }

    // Applies voiceCountA_ and voiceCountB_ to the voices: timbre A takes voices 0 to A - 1,
    // timbre B the next B voices; a voice that changes timbre is released and takes the phases
    // of its new timbre's global LFOs from a voice already there. Voices beyond A + B keep
    // their owner.
    void reassignVoices();
    // Sets one count, lowering the other so the two never add up to more than 8.
    void setVoiceCountA(int count);
    void setVoiceCountB(int count);
    // Copies the engine mode into both groups and their voices; a service mode also clears
    // the voices' sync words.
    void copyMode(int mode);

    // The voices and groups keep references to what comes before them; the groups only the
    // voices' addresses, so they are built first and a voice starts on timbre A's settings.
    HardwareControlBlock& hardware_;
    PanelState& panelState_;
    SharedRates& sharedRates_;
    const TuningData& tuning_;
    const TuningOffsets& tuningOffsets_;
    ChordMemory& chordManager_;
    CalibrationData calibration_{};
    GlobalLfo globalLfo1_;
    GlobalLfo globalLfo2_;
    GlobalEnvelope globalEnv1_;
    GlobalEnvelope globalEnv2_;
    GlobalRandom globalRandom1_{};
    GlobalRandom globalRandom2_{};
    std::uint32_t voiceStartStamp_ = 0;
    TimbreVoiceGroup timbreA_;
    TimbreVoiceGroup timbreB_;
    std::array<VoiceControlBlock, ENGINE_VOICES> voices_;
    VoiceAllocator voiceAllocator_;

    // The split; engine thread only (other threads hand a new split over as a request).
    std::int32_t voiceCountA_ = ENGINE_VOICES;
    std::int32_t voiceCountB_ = 0;
    // The player's split, kept while a service mode forces all voices onto timbre A.
    std::int32_t savedVoiceCountA_ = ENGINE_VOICES;
    std::int32_t savedVoiceCountB_ = 0;
};
