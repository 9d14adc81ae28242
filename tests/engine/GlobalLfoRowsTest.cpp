// The global LFOs' source rows of a normal period against the frame-by-frame step, bit for bit:
// every wave, wraps, one-shot holds, the random waves' shared seed, amplitude modulation.
#include <array>
#include <cmath>
#include <cstdint>

#include "dsp/ChangeableLFO.h"
#include "engine/LfoStep.h"
#include "engine/ModMapRows.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/SameBits.h"

namespace {

using L = Orvo::BaseLFO;
using R = ModMapSourceRow;
using D = ModMapDest;

// Phases are in radians, so an accumulator of 6.2 with a rate near the top of the knob sits just
// before the wrap at about 6.283.
struct LfoCase {
    int waveform;
    float rate;  // the knob's rate, before the period's modulation
    float accumulator;
    float offset;
    std::uint8_t oneShot;
    std::uint8_t reset;
    float amp;
    float ampModulation;  // added to the amplitude, climbing by a tenth of it every frame
};

struct Case {
    const char* name;
    LfoCase one;
    LfoCase two;
};

// Puts one LFO into a known state for the next case. Sync is switched off so that the rate comes
// from the knob value. heldValue_ is not touched and carries over from the case before, which is
// harmless to the comparison because the reference is copied after this call.
void setUp(GlobalLfo& g, const LfoCase& c, const float* wave) {
    g.rate_ = c.rate;
    g.amp_ = c.amp;
    g.sync_ = 0;
    L& lfo = g.lfo_;
    lfo.waveform_ = c.waveform;
    lfo.phaseAccumulator_ = c.accumulator;
    lfo.phaseOffset_ = c.offset;
    lfo.phase_ = c.accumulator + c.offset;
    lfo.oneShot_ = c.oneShot;
    lfo.resetRequest_ = c.reset;
    lfo.newSample_ = 1;
    lfo.pulseWidth_ = 0.3f;
    lfo.userWave_ = wave;
}

// The engine renders a whole period of LFO rows at once; the reference then repeats it one frame
// at a time on copies of the same LFOs. The same engine runs through all cases, one after another.
TEST_F(EngineTest, GlobalLfoRowsMatchTheFrameByFrameStep) {
    std::array<float, 256> wave{};
    for (int i = 0; i < 256; ++i) wave[static_cast<std::size_t>(i)] = std::sin(0.07f * i) * 0.8f;
    const Case cases[] = {
        {"triangle and saw",
         {L::TRIANGLE, 0.3f, 1.0f, 0.0f, 0, 0, 0.8f, 0.0f},
         {L::SAW_DOWN, 0.5f, 5.0f, 0.4f, 0, 0, 1.0f, 0.05f}},
        {"pulse and table, wrapping",
         {L::PULSE, 0.9f, 6.0f, 0.0f, 0, 0, 0.5f, -0.02f},
         {L::TABLE, 0.95f, 0.2f, 1.1f, 0, 0, 0.7f, 0.0f}},
        {"both random on one seed",
         {L::SAMPLE_AND_HOLD, 0.97f, 6.2f, 0.0f, 0, 0, 1.0f, 0.0f},
         {L::SAMPLE_AND_HOLD, 0.99f, 6.1f, 0.0f, 0, 0, 0.6f, 0.1f}},
        {"one-shot holds, reset pending",
         {L::TABLE, 0.99f, 6.0f, 0.0f, 1, 0, 0.9f, 0.0f},
         {L::TRIANGLE, 0.8f, 3.0f, 0.2f, 0, 1, 0.4f, 0.0f}},
    };
    // The engine's random seed of the global LFOs starts here; the cases follow it on.
    unsigned seed = 0x5eed5u;
    int wraps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PylonSoundengine& e = *engine_;
        setUp(e.voices_.globalLfo1_, c.one, wave.data());
        setUp(e.voices_.globalLfo2_, c.two, wave.data());
        ModBlock& block = e.modulation_.current();
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
            // The modulation differs on every frame, so an amplitude held for the whole period
            // would be caught: 0.05 becomes 0.1 at frame 10. Only voice 0's row is filled, and the
            // reference reads the same row.
            block.destinationRow(0, modIndex(D::GLfo1Amp))[static_cast<std::size_t>(f)] =
                c.one.ampModulation * (1.0f + 0.1f * static_cast<float>(f));
            block.destinationRow(0, modIndex(D::GLfo2Amp))[static_cast<std::size_t>(f)] =
                c.two.ampModulation * (1.0f + 0.1f * static_cast<float>(f));
        }
        // The copies have to be taken before the render, which moves the engine's own LFOs on by a
        // period.
        Orvo::ChangeableLFO lfo1 = e.voices_.globalLfo1_.lfo_;
        Orvo::ChangeableLFO lfo2 = e.voices_.globalLfo2_.lfo_;

        e.renderModulationAndOutput();

        // The frequency is taken from the engine after the render and used for every frame. This
        // test therefore checks how the rate is applied, not how it is worked out from the knob.
        const float hz1 = e.voices_.globalLfo1_.frequency_;
        const float hz2 = e.voices_.globalLfo2_.frequency_;
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
            const auto fi = static_cast<std::size_t>(f);
            // The output is read before the phase advances, and LFO 1 goes before LFO 2 within
            // each frame. With both on random waves they draw from one seed, so another order
            // would hand them each other's values.
            const float r1 = lfoWaveOutput(lfo1, seed);
            lfo1.rate_ = hz1;
            // LFO 1's accumulator only falls when it wraps, so a smaller value after the step
            // counts as one. The count is checked at the end to make sure the cases really cross
            // that edge.
            const float before = lfo1.phaseAccumulator_;
            advanceLfo(lfo1);
            if (lfo1.phaseAccumulator_ < before) ++wraps;
            const float r2 = lfoWaveOutput(lfo2, seed);
            lfo2.rate_ = hz2;
            advanceLfo(lfo2);
            const float a1 = c.one.amp + block.destination(0, modIndex(D::GLfo1Amp), f);
            const float a2 = c.two.amp + block.destination(0, modIndex(D::GLfo2Amp), f);
            // The first of each pair maps the wave from -1..1 to 0..a, the second keeps its sign:
            // amplitude 0.8 and wave 0.5 give 0.6 and 0.4. The order must match the row list
            // below.
            const float want[] = {0.5f * a1 * (r1 + 1.0f), a1 * r1, 0.5f * a2 * (r2 + 1.0f),
                                  a2 * r2};
            const R rows[] = {R::GLfo1Uni, R::GLfo1Bi, R::GLfo2Uni, R::GLfo2Bi};
            // The global LFOs are common to all voices, so the first and last voice must hold the
            // same values; the ones between are not looked at.
            for (int k = 0; k < 4; ++k)
                for (int v : {0, ENGINE_VOICES - 1})
                    EXPECT_TRUE(sameBits(block.sourceRow(v, modIndex(rows[k]))[fi], want[k]))
                        << "frame " << f << " row " << k << " voice " << v;
        }
        // The state left behind must agree as well, or the next period would start from another
        // phase or held random value even though this one's rows matched.
        const GlobalLfo& g1 = e.voices_.globalLfo1_;
        const GlobalLfo& g2 = e.voices_.globalLfo2_;
        EXPECT_TRUE(sameBits(g1.lfo_.phaseAccumulator_, lfo1.phaseAccumulator_));
        EXPECT_TRUE(sameBits(g1.lfo_.phase_, lfo1.phase_));
        EXPECT_TRUE(sameBits(g2.lfo_.phaseAccumulator_, lfo2.phaseAccumulator_));
        EXPECT_TRUE(sameBits(g2.lfo_.phase_, lfo2.phase_));
        EXPECT_EQ(g1.lfo_.newSample_, lfo1.newSample_);
        EXPECT_EQ(g2.lfo_.newSample_, lfo2.newSample_);
        EXPECT_EQ(g1.lfo_.resetRequest_, 0);
        EXPECT_TRUE(sameBits(g1.lfo_.heldValue_, lfo1.heldValue_));
        EXPECT_TRUE(sameBits(g2.lfo_.heldValue_, lfo2.heldValue_));
    }
    EXPECT_GE(wraps, 2) << "the cases should wrap LFO 1 mid-period";
}

}  // namespace
