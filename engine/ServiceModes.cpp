// The render routine of the tuner mode, which parks the voices with only the oscillator
// pitches following the tuner's DAC values.
#include <cstring>

#include "contracts/BoardLayout.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "engine/VoiceFrame.h"

namespace pb = board;

namespace {

std::uint16_t levelWord(float setting) {
    return toWord((0.72f - 0.52f * setting) * 65535.0f);
}

std::uint16_t pitchWord(float dac) {
    return toWord(32767.5f + 32767.5f * dac);
}

void putWord(std::uint8_t* record, int word, std::uint16_t value) {
    std::memcpy(record + 2 * word, &value, sizeof value);
}

// The tuner's threads write these values while this thread renders: one aligned float each.
float tunerValue(const VoiceControlBlock& voice, int oscillator) {
    float& value = const_cast<float&>(voice.tunerDac_[static_cast<std::size_t>(oscillator)]);
    return std::atomic_ref<float>(value).load(std::memory_order_relaxed);
}

// Switch bytes whose voice bit the tuner mode clears, and those it sets.
constexpr int TUNER_CLEARED[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 13, 14, 18};
constexpr int TUNER_SET[] = {9, 12, 15, 16};

}  // namespace

void PylonSoundengine::renderTuner() {
    runPanelPass();
    // The tuning and calibration screens take the encoder push in these modes too.
    applyEncoderPress();
    std::uint8_t* ctrl = windows_.mapper3Current_;
    const std::uint8_t* in = windows_.mapper2Current_;
    HardwareControlBlock& hw = output_.hardwareControl_;
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        const auto bit = static_cast<std::uint8_t>(1u << v);
        for (int b : TUNER_CLEARED)
            hw.switchBytes_[static_cast<std::size_t>(b)] &= static_cast<std::uint8_t>(~bit);
        for (int b : TUNER_SET) hw.switchBytes_[static_cast<std::size_t>(b)] |= bit;
        hw.words_.syncA_[static_cast<std::size_t>(v)] = 0;
        hw.words_.syncB_[static_cast<std::size_t>(v)] = 0;
    }
    // Unlike the other modes' copies, this one also has to carry the parked switches: without
    // it the hardware would keep the switch and sync settings of the last period before.
    output_.writeControlHalf(ctrl, panelState_.ledLevels_);
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        for (int v = 0; v < ENGINE_VOICES; ++v) {
            const VoiceControlBlock& voice = voices_.voices_[static_cast<std::size_t>(v)];
            const TimbreSettings& s = *voice.timbre_;
            std::uint8_t* r =
                windows_.mapper0Current_ + (f * ENGINE_VOICES + v) * pb::VOICE_FRAME_BYTES;
            putWord(r, VoiceWord::MIXER_CLIPPING, 0);
            putWord(r, VoiceWord::MOD_OSC_LEVEL, levelWord(s.mixerModOsc_));
            putWord(r, VoiceWord::OSC2_LEVEL, levelWord(s.mixerOsc2_));
            for (int w :
                 {VoiceWord::OSC2_TRIANGLE, VoiceWord::OSC1_TRIANGLE, VoiceWord::OSC1_RAMP,
                  VoiceWord::OSC2_RAMP, VoiceWord::OSC2_FM, VoiceWord::OSC1_FM,
                  VoiceWord::MOD_OSC_TO_VCA, VoiceWord::MOD_OSC_TO_VCA_COPY,
                  VoiceWord::MOD_OSC_TO_FILTER, VoiceWord::MOD_OSC_TO_PULSE_WIDTH,
                  VoiceWord::FILTER2_RESONANCE, VoiceWord::FILTER1_RESONANCE,
                  VoiceWord::FILTER2_CUTOFF, VoiceWord::FILTER1_CUTOFF, VoiceWord::NOISE_LEVEL,
                  VoiceWord::RING_MOD_LEVEL, VoiceWord::MOD_OSC_TO_PITCH})
                putWord(r, w, 65535);
            putWord(r, VoiceWord::OSC2_PULSE, 0);
            putWord(r, VoiceWord::OSC1_PULSE, 0);
            putWord(r, VoiceWord::OSC2_PULSE_WIDTH, 32767);
            putWord(r, VoiceWord::OSC1_PULSE_WIDTH, 32767);
            putWord(r, VoiceWord::OSC2_PITCH, pitchWord(tunerValue(voice, 1)));
            putWord(r, VoiceWord::MOD_OSC_PITCH, pitchWord(tunerValue(voice, 2)));
            putWord(r, VoiceWord::OSC1_LEVEL, levelWord(s.mixerOsc1_));
            putWord(r, VoiceWord::OSC1_PITCH, pitchWord(tunerValue(voice, 0)));
            putWord(r, VoiceWord::VCA_PAN_P, 0);
            putWord(r, VoiceWord::VCA_PAN_1_MINUS_P, 0);
        }
        // The audio input goes straight to the main output.
        std::memcpy(ctrl + pb::CODEC_OUT_A + 4 * f, in + pb::CODEC_IN + 4 * f + 2, 2);
        std::memcpy(ctrl + pb::CODEC_OUT_A + 4 * f + 2, in + pb::CODEC_IN + 4 * f, 2);
    }
}
