// The exact output words of a busy patch over many periods: every voice frame, the control
// window (codec output of the delay included) and the delay block, hashed period by period. A
// speed-up of the engine thread or the modulation thread must leave every bit as it was.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "contracts/BoardLayout.h"
#include "dsp/BaseLFO.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/Fnv64.h"

namespace {

using Fnv64 = testsupport::Fnv64<std::uint64_t>;

constexpr int PERIODS = 1600;
constexpr int CHECKPOINT_EVERY = 200;

// The hash after every CHECKPOINT_EVERY periods, taken from the engine as it was before any
// speed-up (and again when the tempo first reached the LFOs and the LEDs, and when the offset
// source became its constant 1); the first checkpoint that differs says roughly when the output
// first changed.
constexpr std::array<std::uint64_t, PERIODS / CHECKPOINT_EVERY> EXPECTED = {
    0x13084011d12f4b39ull, 0xdcdb5eb00a34f74aull, 0x853aa457352eccc4ull, 0x00ae0dcde7f78e9aull,
    0x6095f4dbd59f04dfull, 0xdf968bbe8a0a23aaull, 0xbb71a809cebe9dfaull, 0x3b52bb257edbd915ull,
};

class GoldenOutputTest : public EngineTest {
  protected:
    void stepPeriod() {
        panel_->periodCount_ = static_cast<std::int32_t>(counter_);
        engine_->runOnePeriod(++counter_);
        // The modulation thread's block, in the order the hand-off gives it.
        engine_->modulation_.computeBlock();
    }

    // A loud, changing stereo signal into the codec input, so the delay's feedback limiter
    // works and its lines fill.
    void feedCodec(int period) {
        std::uint8_t* in = engine_->windows_.mapper2Current_;
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
            const int t = period * FRAMES_PER_PERIOD + f;
            const auto a = static_cast<std::int16_t>(((t * 677) % 60000) - 30000);
            const auto b = static_cast<std::int16_t>(((t * 1231) % 50000) - 25000);
            std::memcpy(in + board::CODEC_IN + 4 * f, &a, sizeof a);
            std::memcpy(in + board::CODEC_IN + 4 * f + 2, &b, sizeof b);
        }
    }

    void busyTimbres() {
        for (int t = 0; t < 2; ++t) {
            TimbreVoiceGroup& g = engine_->voices_.group(t);
            TimbreSettings& s = g.settings_;
            s.vcaEnvelopeAttack_ = 0.02f + 0.01f * static_cast<float>(t);
            s.vcaEnvelopeDecay_ = 0.05f;
            s.vcaEnvelopeSustain_ = 0.7f;
            s.vcaEnvelopeRelease_ = 0.03f;
            s.vcaEnvelopeLoop_ = 1;
            s.filterEnvelopeAttack_ = 0.01f;
            s.filterEnvelopeDecay_ = 0.04f;
            s.filterEnvelopeSustain_ = 0.3f;
            s.filterEnvelopeRelease_ = 0.05f;
            s.filterEnvelopeLoop_ = 1;
            s.vcaEnvelopeAmount_ = 1.0f;
            s.timbreVolume_ = 1.0f;
            s.mixerOsc1_ = 1.0f;
            s.mixerOsc2_ = 0.6f;
            s.mixerRingMod_ = 0.3f;
            s.mixerNoise_ = 0.2f;
            s.mixerClipping_ = 0.8f;
            s.filter1Cutoff_ = 0.6f;
            s.filter2Cutoff_ = 0.4f;
            s.filter1Resonance_ = 0.5f;
            s.filter1EnvelopeAmount_ = 0.7f;
            s.oscillator1Fm_ = 1;
            s.oscillator2Fm_ = 1;
            s.oscillatorsFmAmount_ = 0.5f;
            s.oscillator1Glide_ = 1;
            s.oscillator2Glide_ = 1;
            s.modulationOscillatorGlide_ = 1;
            s.glideTime_ = 0.3f;
            s.lfo1Waveshape_ = t == 0 ? Orvo::BaseLFO::TABLE : Orvo::BaseLFO::SAMPLE_AND_HOLD;
            s.lfo2Waveshape_ = t == 0 ? Orvo::BaseLFO::TRIANGLE : Orvo::BaseLFO::TABLE;
            s.lfo1UserWaveform_ = 1;
            s.lfo2UserWaveform_ = 2;
            s.lfo1GlobalPerVoice_ = 1;
            s.lfo2GlobalPerVoice_ = static_cast<std::uint8_t>(t);
            s.pitchLfoGlobalPerVoice_ = 1;
            s.lfo1Rate_ = 0.6f;
            s.lfo2Rate_ = 0.3f;
            s.pitchLfoRate_ = 0.5f;
            s.pitchLfoWaveshape_ = 0.3f;
            s.lfo1Amount_ = 0.5f;
            s.lfo2Amount_ = 0.4f;
            s.pitchLfoAmount_ = 0.2f;
            s.pitchLfoOsc1_ = 1;
            s.pitchLfoOsc2_ = 1;
            g.lfo1RateHz_ = g.lfo1RateHz();
            g.lfo2RateHz_ = g.lfo2RateHz();
            g.pitchLfoRateHz_ = g.pitchLfoRateHz();
            for (int n = 0; n < MOD_MAP_SLOTS; ++n) {
                ModMapSlotValues slot;
                slot.source = 1 + (n * 5 + t) % (MOD_SOURCE_COUNT - 1);
                slot.dest = 1 + (n * 7 + 3 * t) % (MOD_DEST_ROWS - 1);
                slot.depth = 0.25f + 0.05f * static_cast<float>(n % 5);
                slot.controller = n % 3 == 0 ? 1 + (n * 11) % (MOD_SOURCE_COUNT - 1) : 0;
                slot.controllerAmount = 0.5f;
                slot.function = (n * 3) % MOD_FUNCTION_COUNT;
                slot.functionDest = n % MOD_FUNCTION_DEST_COUNT;
                slot.functionParameter = 0.3f;
                engine_->modulation_.modMap_.setSlot(t, n, slot);
            }
        }
    }

    void busyDelay() {
        PylonSoundengine& e = *engine_;
        e.delayTimeLeft_ = 0.011f;
        e.delayTimeRight_ = 0.017f;
        e.delayFeedbackAmount_ = 1.2f;
        e.delayDiffusionAmount_ = 0.7f;
        e.delayDiffusionModAmount_ = 1.0f;
        e.delayDiffusionTime_ = 0.5f;
        e.delayFilterAmount_ = 0.35f;
        e.delayMultiTapAmount_ = 0.4f;
        e.delayMixAmount_ = 0.6f;
        e.modulation_.delay_.characterFilterOn_ = true;
    }

    // The next hash checkpoint, after every period's output is folded in.
    void hashPeriod(Fnv64& h) {
        h.add(engine_->windows_.mapper0Base_, board::WINDOW_BYTES[board::VOICE_WINDOW]);
        h.add(engine_->windows_.mapper3Base_, board::WINDOW_BYTES[board::CONTROL_WINDOW]);
        h.add(engine_->modulation_.delayOutput_.data(), sizeof(Orvo::DelayBlock));
    }

    std::uint32_t counter_ = 0x2000;
};

TEST_F(GoldenOutputTest, BusyPatchOutputIsBitIdentical) {
    engine_->reassignVoices();
    // A few quiet periods first, so the panel pass and the apply pass settle.
    for (int i = 0; i < 4; ++i) stepPeriod();
    engine_->voices_.setVoiceCountA(4);
    engine_->voices_.setVoiceCountB(4);
    engine_->reassignVoices();
    busyTimbres();
    busyDelay();

    VoiceAllocator& alloc = engine_->voices_.voiceAllocator_;
    TimbreVoiceGroup& a = engine_->voices_.group(0);
    TimbreVoiceGroup& b = engine_->voices_.group(1);
    std::array<std::uint64_t, EXPECTED.size()> got{};
    Fnv64 h;
    // What makes the patch busy actually happens: the limiter reduces the feedback and the
    // delay sounds.
    bool limited = false;
    float loudest = 0.0f;
    for (int p = 0; p < PERIODS; ++p) {
        // The playing: chords of held notes, releases, a mono glide re-targeted every few
        // periods, unison, and each character filter of the delay in turn.
        if (p % 40 == 0) alloc.noteOn(static_cast<unsigned>(48 + (p / 40) % 12), 100, 0, a, 0);
        if (p % 40 == 20) a.noteOff(48 + (p / 40) % 12, 0);
        if (p % 55 == 0) alloc.noteOn(static_cast<unsigned>(60 + (p / 55) % 7), 80, 0, b, 0);
        if (p % 55 == 30) b.noteOff(60 + (p / 55) % 7, 0);
        if (p == 600) b.setMono(true);
        if (p >= 600 && p < 900 && p % 3 == 0) {
            b.noteOff(40 + (p / 3) % 20, 0);
            alloc.noteOn(static_cast<unsigned>(40 + (p / 3 + 1) % 20), 90, 0, b, 0);
        }
        if (p == 900) b.setMono(false);
        if (p == 1000) a.setUnison(true);
        if (p == 1300) a.setUnison(false);
        if (p % 400 == 0) {
            engine_->modulation_.delay_.characterFilterType_ = (p / 400) % 4;
            engine_->modulation_.delay_.pingPong_ = (p / 400) % 2 == 1;
        }
        if (p == 1200) engine_->delayTimeLeft_ = 0.023f;
        feedCodec(p);
        stepPeriod();
        hashPeriod(h);
        limited = limited || engine_->modulation_.delay_.limiterLeft_.gainReductionDb_ < 0.0f;
        for (const Orvo::StereoFrame& f : engine_->modulation_.delayOutput_)
            loudest = std::max(loudest, std::fabs(f.left));
        if ((p + 1) % CHECKPOINT_EVERY == 0)
            got[static_cast<std::size_t>(p / CHECKPOINT_EVERY)] = h.value();
    }
    EXPECT_TRUE(limited);
    EXPECT_GT(loudest, 0.1f);
    EXPECT_NE(soundingVoices(), 0u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], EXPECTED[i])
            << "checkpoint " << i << " after " << (i + 1) * CHECKPOINT_EVERY << " periods: 0x"
            << std::hex << got[i];
    }
}

}  // namespace
