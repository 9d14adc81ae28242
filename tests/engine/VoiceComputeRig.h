// Eight voice records wired to an engine context, tuning data and modulation rows, for tests
// and the benchmark of the per-voice computation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "contracts/TuningData.h"
#include "dsp/CurveTables.h"
#include "dsp/LookupTables.h"
#include "engine/EngineContext.h"
#include "engine/VoiceControlBlock.h"

namespace voicecompute {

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

// The voices hold pointers into the rig itself (the voice array, the offsets, both timbres), so a
// rig must stay where it was built: a moved one would leave them pointing at the old object. The
// engine is declared before the voices because their initialisers take addresses inside its
// calibration data.
struct Rig {
    std::unique_ptr<EngineContext> engine = std::make_unique<EngineContext>();
    std::unique_ptr<TuningData> tuning = std::make_unique<TuningData>();
    TuningOffsets offsets{};
    std::unique_ptr<Rows> rows = std::make_unique<Rows>();
    // By the layout word() reads, 16384 bytes are 32 frames of 8 voices with 64 bytes each.
    std::vector<std::uint8_t> outputHalf = std::vector<std::uint8_t>(16384, 0);
    TimbreSettings timbreA = plainTimbre();
    TimbreSettings timbreB = plainTimbre();
    std::array<VoiceControlBlock, ENGINE_VOICES> voices{
        VoiceControlBlock{0, &engine->calibration_.voices[0]},
        VoiceControlBlock{1, &engine->calibration_.voices[1]},
        VoiceControlBlock{2, &engine->calibration_.voices[2]},
        VoiceControlBlock{3, &engine->calibration_.voices[3]},
        VoiceControlBlock{4, &engine->calibration_.voices[4]},
        VoiceControlBlock{5, &engine->calibration_.voices[5]},
        VoiceControlBlock{6, &engine->calibration_.voices[6]},
        VoiceControlBlock{7, &engine->calibration_.voices[7]}};

    explicit Rig(int voicesOfA = ENGINE_VOICES) {
        buildCurveTables();
        buildLookupTables();
        buildDefaultTuningTable(*tuning);
        for (auto& v : voices) {
            v.bind(VoiceLinks{&engine->hardwareControl_, voices.data(), tuning.get(), &offsets,
                              nullptr});
        }
        split(voicesOfA);
    }

    // Voices below voicesOfA go to timbre A and the rest to B: 3 gives A voices 0 to 2 and B
    // voices 3 to 7, while 0 gives B all of them. Only the owner and the timbre pointer change, so
    // envelopes and other running state carry over a split made between periods.
    void split(int voicesOfA) {
        for (int v = 0; v < ENGINE_VOICES; ++v) {
            voices[v].owner_ = v < voicesOfA ? 0 : 1;
            voices[v].timbre_ = v < voicesOfA ? &timbreA : &timbreB;
        }
    }

    // Each voice gets the same span from the start of outputHalf, not a slice of its own, along
    // with its own rows and gate bytes. The index is not checked and must lie in 0 to 7.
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

    // A frame is 8 voice records of 64 bytes, each holding 32 words with the low byte first. Frame
    // 2, voice 3, index 5 starts at (2 * 8 + 3) * 64 + 10 = 1226, with the high byte at 1227.
    std::uint16_t word(int frame, int voice, int index) const {
        const std::size_t at = static_cast<std::size_t>((frame * 8 + voice) * 64 + 2 * index);
        return static_cast<std::uint16_t>(outputHalf[at] | (outputHalf[at + 1] << 8));
    }

    float source(int voice, int row, int frame) const {
        return rows->sources[static_cast<std::size_t>(voice)]
                            [static_cast<std::size_t>(row * FRAMES_PER_PERIOD + frame)];
    }

    // Rows lie one after another, each with a value per frame, so filling all frames holds the
    // value steady through a period. Nothing in the rig clears it afterwards; it stays until set
    // again.
    void setDestination(int voice, int row, float value) {
        auto& d = rows->destinations[static_cast<std::size_t>(voice)];
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
            d[static_cast<std::size_t>(row * FRAMES_PER_PERIOD + f)] = value;
        }
    }
};

}  // namespace voicecompute
