// The engine's voice section for tests and benchmarks: eight voice records on a control block
// with tuning data and modulation rows, both timbre groups with the global modulators, the
// allocator and the chord memory. The split, the note start and the voice computation are the
// engine's own routines.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "contracts/SharedRates.h"
#include "contracts/TuningData.h"
#include "dsp/CurveTables.h"
#include "dsp/LookupTables.h"
#include "elements/PanelState.h"
#include "engine/GlobalModulators.h"
#include "engine/HardwareControl.h"
#include "engine/TimbreVoiceGroup.h"
#include "engine/VoiceAllocator.h"
#include "engine/VoiceControlBlock.h"
#include "engine/VoiceSection.h"
#include "midi/ChordManager.h"

namespace voicerig {

struct Rows {
    std::array<std::array<float, MOD_SOURCE_FLOATS>, ENGINE_VOICES> sources{};
    std::array<std::array<float, MOD_DEST_FLOATS>, ENGINE_VOICES> destinations{};
    std::array<std::uint8_t, ENGINE_VOICES> gateOn{};
    std::array<std::uint8_t, ENGINE_VOICES> gateOff{};
};

// A steady sound: full mixer level, the VCA open by its offset, no modulation.
inline TimbreSettings plainTimbre() {
    TimbreSettings s;
    s.tempo_ = 120.0f;
    s.vcaEnvelopeAttack_ = 0.01f;
    s.vcaEnvelopeDecay_ = 0.01f;
    s.vcaEnvelopeSustain_ = 0.5f;
    s.vcaEnvelopeRelease_ = 0.01f;
    s.filterEnvelopeAttack_ = 0.01f;
    s.filterEnvelopeDecay_ = 0.01f;
    s.filterEnvelopeSustain_ = 0.5f;
    s.filterEnvelopeRelease_ = 0.01f;
    s.timbreVolume_ = 1.0f;
    s.vcaOffset_ = 1.0f;
    s.mixerClipping_ = 1.0f;
    s.mixerOsc1_ = 1.0f;
    s.lfo1RateHighLimit_ = 1000.0f;
    s.lfo2RateHighLimit_ = 1000.0f;
    s.pitchLfoRateHighLimit_ = 1000.0f;
    return s;
}

// How a rig starts: the voices timbre A gets (B the rest), the sound of both timbres and the
// panel state the groups report to (the rig builds its own when none is given).
struct Setup {
    int voicesOfA = ENGINE_VOICES;
    bool plainSound = false;  // both timbres play plainTimbre(); else all settings are zero
    PanelState* panel = nullptr;
};

struct Rig {
    std::unique_ptr<HardwareControlBlock> hardware = std::make_unique<HardwareControlBlock>();
    std::unique_ptr<TuningData> tuning = std::make_unique<TuningData>();
    TuningOffsets offsets{};
    std::unique_ptr<Rows> rows = std::make_unique<Rows>();
    std::vector<std::uint8_t> outputHalf = std::vector<std::uint8_t>(16384, 0);
    std::unique_ptr<PanelState> ownPanel;  // when the set-up brings none
    PanelState& panel;
    SharedRates rates;
    ChordManager chords;
    // The engine's own voice section over these neighbours.
    std::unique_ptr<VoiceSection> section;
    CalibrationData& calibration = section->calibration_;
    std::array<VoiceControlBlock, ENGINE_VOICES>& voices = section->voices_;
    GlobalEnvelope& envelope1 = section->globalEnv1_;
    GlobalEnvelope& envelope2 = section->globalEnv2_;
    GlobalLfo& lfo1 = section->globalLfo1_;
    GlobalLfo& lfo2 = section->globalLfo2_;
    GlobalRandom& random1 = section->globalRandom1_;
    GlobalRandom& random2 = section->globalRandom2_;
    TimbreVoiceGroup& a = section->timbreA_;
    TimbreVoiceGroup& b = section->timbreB_;
    TimbreSettings& timbreA = a.settings_;
    TimbreSettings& timbreB = b.settings_;
    VoiceAllocator& allocator = section->voiceAllocator_;

    explicit Rig(const Setup& setup = {})
        : panel(setup.panel != nullptr ? *setup.panel
                                       : *(ownPanel = std::make_unique<PanelState>())),
          section(
              std::make_unique<VoiceSection>(panel, rates, *hardware, chords, *tuning, offsets)) {
        buildCurveTables();
        buildLookupTables();
        buildDefaultTuningTable(*tuning);
        if (setup.plainSound) timbreA = timbreB = plainTimbre();
        split(setup.voicesOfA);
    }

    TimbreVoiceGroup& group(int timbre) { return timbre == 0 ? a : b; }

    // The engine's voice reassignment: A takes voices 0..countA-1, B the rest.
    void split(int countA) {
        a.takeSplitVoices(0, countA);
        b.takeSplitVoices(countA, ENGINE_VOICES - countA);
    }

    void setDynamic(bool on) {
        a.dynamicVoiceAllocation_ = b.dynamicVoiceAllocation_ = on ? 1 : 0;
        allocator.dynamicVoiceAllocation_ = on ? 1 : 0;
    }

    // --- The voice computation ---
    void compute(int v) {
        const auto i = static_cast<std::size_t>(v);
        voices[i].computeControls(std::span<std::uint8_t, board::VOICE_OUTPUT_BYTES>(
                                      outputHalf.data(), board::VOICE_OUTPUT_BYTES),
                                  rows->sources[i], rows->destinations[i], rows->gateOn[i],
                                  rows->gateOff[i]);
    }

    void period() {
        for (int v = 0; v < ENGINE_VOICES; ++v) compute(v);
    }

    std::uint16_t word(int frame, int voice, int index) const {
        const std::size_t at = static_cast<std::size_t>((frame * 8 + voice) * 64 + 2 * index);
        return static_cast<std::uint16_t>(outputHalf[at] | (outputHalf[at + 1] << 8));
    }

    float source(int voice, int row, int frame) const {
        return rows->sources[static_cast<std::size_t>(voice)]
                            [static_cast<std::size_t>(row * FRAMES_PER_PERIOD + frame)];
    }

    void setDestination(int voice, int row, float value) {
        auto& d = rows->destinations[static_cast<std::size_t>(voice)];
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
            d[static_cast<std::size_t>(row * FRAMES_PER_PERIOD + f)] = value;
        }
    }

    // --- A fast period for the allocation tests, where envelopes and slews take no time ---
    // Pending notes start through the voice computation's own start, releases end at once and
    // the loudness follows the envelope.
    void tick() {
        for (auto& v : voices) {
            if (v.pendingCount_ > 0) {
                if (v.stealFade_ != 0) v.fadeSlew_.value_ = 0.0f;
                v.velocitySlew_.value_ = v.velocitySlew_.target_;
                while (v.pendingCount_ > 0) v.startPendingNote();
            } else {
                v.reserved_ = 0;
            }
            v.velocitySlew_.value_ = v.velocitySlew_.target_;
            if (v.vcaEnvelope_.stage_ == Orvo::OnePole::STAGE_RELEASE) {
                v.vcaEnvelope_.stage_ = Orvo::OnePole::STAGE_IDLE;
                v.vcaEnvelope_.level_ = 0.0f;
            }
            if (v.filterEnvelope_.stage_ == Orvo::OnePole::STAGE_RELEASE)
                v.filterEnvelope_.stage_ = Orvo::OnePole::STAGE_IDLE;
            v.loudness_ = v.vcaEnvelope_.stage_ == Orvo::OnePole::STAGE_IDLE ? 0.0f : 1.0f;
        }
    }

    bool sounding(int v) const {
        return voices[v].vcaEnvelope_.stage_ != Orvo::OnePole::STAGE_IDLE &&
               voices[v].vcaEnvelope_.stage_ != Orvo::OnePole::STAGE_RELEASE;
    }
};

inline std::unique_ptr<Rig> makeRig(const Setup& setup = {}) {
    return std::make_unique<Rig>(setup);
}

}  // namespace voicerig
