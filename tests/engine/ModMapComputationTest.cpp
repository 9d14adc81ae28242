#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/ModMapRows.h"
#include "tests/engine/ModMapRig.h"
#include "tests/support/AllocCounter.h"

namespace {

using S = ModMapSource;
using D = ModMapDest;
using F = ModMapFunction;
using FD = ModMapFunctionDest;
using modmaprig::makeRig;

TEST(ModMapRows, SourceToRowRule) {
    struct Case {
        S source;
        D dest;
        int slot;
        int timbre;
        int row;
    };
    const Case cases[] = {
        {S::none, D::filter1Cutoff, 0, 0, 0},
        {S::lfo1Bi, D::filter1Cutoff, 0, 0, 2},
        {S::pitchLfoBi, D::delayMix, 3, 1, 6},
        {S::randomTrigUni, D::osc1Pw, 5, 0, 17},
        {S::randomTrigBi, D::gLfo1Rate, 15, 1, 38},
        {S::filterEnv, D::cvOut2, 0, 1, 39},
        {S::vcaEnv, D::timbreVol, 0, 0, 40},
        {S::kb, D::vcaPanSpread, 0, 1, 41},  // 48: still per-voice
        {S::kb, D::cvOut1, 0, 0, 52},
        {S::kb, D::cvOut1, 0, 1, 53},
        {S::gate, D::osc1Freq, 0, 1, 66},
        {S::gate, D::delaySend, 0, 0, 68},
        {S::trig, D::delaySend, 0, 1, 71},
        {S::velocity, D::gEnv2Release, 0, 1, 55},
        {S::afterPressure, D::gLfo2Amp, 0, 0, 56},
        {S::macroUni, D::gLfo2Amp, 0, 1, 59},
        {S::macroBi, D::glide, 0, 1, 45},
        {S::modWheelUni, D::delayFeedback, 0, 0, 62},
        {S::modWheelBi, D::delayFeedback, 0, 1, 65},
        {S::gLfo1Uni, D::osc2Pw, 0, 0, 73},
        {S::gEg2, D::osc2Pw, 0, 1, 78},
        {S::gRTrig2Bi, D::cvOut1, 0, 1, 82},
        {S::expPedal, D::cvOut1, 0, 1, 48},
        {S::susPedal, D::detune, 0, 0, 49},
        {S::cvIn1, D::detune, 0, 0, 50},
        {S::cvIn2, D::delayMix, 0, 1, 51},
        {S::offset, D::delayMix, 0, 1, 72},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modMapSourceRow(modIndex(c.source), modIndex(c.dest), c.slot, c.timbre), c.row)
            << modIndex(c.source) << " to " << modIndex(c.dest);
    }
    // Values from a damaged patch never name a row outside the block.
    EXPECT_EQ(modMapSourceRow(MOD_MAP_SOURCE_COUNT, 1, 0, 0), 0);
    EXPECT_EQ(modMapSourceRow(-1, 1, 0, 0), 0);
    EXPECT_EQ(modMapSourceRow(255, 60, 0, 1), 0);
    EXPECT_EQ(modMapSourceRow(modIndex(S::randomTrigBi), 1, MOD_MAP_SLOT_COUNT, 0), 0);
    EXPECT_EQ(modMapSourceRow(modIndex(S::kb), 200, 0, 1), 41);
}

TEST(ModMapRows, BipolarRowsGlobalDestinationsAndGains) {
    for (int row = -1; row <= MOD_MAP_ROW_COUNT; ++row) {
        const bool bipolar = row == 2 || row == 4 || row == 6 || row == 41 || row == 45 ||
                             (row >= 8 && row <= 38 && row % 2 == 0) || (row >= 47 && row <= 53) ||
                             row == 60 || row == 61 || row == 64 || row == 65;
        EXPECT_EQ(modMapRowIsBipolar(row), bipolar) << row;
    }
    EXPECT_FALSE(modMapDestIsGlobal(modIndex(D::vcaPanSpread)));
    EXPECT_TRUE(modMapDestIsGlobal(modIndex(D::cvOut1)));
    EXPECT_TRUE(modMapDestIsGlobal(modIndex(D::delaySend)));
    EXPECT_FALSE(modMapDestIsGlobal(MOD_MAP_DEST_COUNT));
    EXPECT_FALSE(modMapDestIsGlobal(-1));

    for (int row : {41, 52, 53}) {
        EXPECT_EQ(modMapKeyboardGain(row, modIndex(D::osc1Freq)), 7.0f);
        EXPECT_EQ(modMapKeyboardGain(row, modIndex(D::osc2Freq)), 7.0f);
        EXPECT_EQ(modMapKeyboardGain(row, modIndex(D::modOscFreq)), 7.0f);
        EXPECT_EQ(modMapKeyboardGain(row, modIndex(D::cvOut2)), 1.4f);
        EXPECT_EQ(modMapKeyboardGain(row, modIndex(D::filter1Cutoff)), 1.0f);
    }
    EXPECT_EQ(modMapKeyboardGain(42, modIndex(D::osc1Freq)), 1.0f);

    const std::pair<S, S> global[] = {
        {S::lfo1Uni, S::gLfo1Uni},
        {S::lfo1Bi, S::gLfo1Bi},
        {S::lfo2Uni, S::gLfo2Uni},
        {S::lfo2Bi, S::gLfo2Bi},
        {S::pitchLfoUni, S::none},
        {S::pitchLfoBi, S::none},
        {S::randomTrigUni, S::gRTrig1Uni},
        {S::randomTrigBi, S::gRTrig1Bi},
        {S::filterEnv, S::gEg1},
        {S::vcaEnv, S::gEg2},
        {S::kb, S::kb},
        {S::none, S::none},
    };
    for (auto [from, to] : global) {
        EXPECT_EQ(modMapGlobalSource(modIndex(from)), modIndex(to)) << modIndex(from);
    }
}

struct ShapeCase {
    F function;
    bool bipolar;
    float x;
    float c;
    float state;
    float direction;
    float expected;
    float stateAfter;
};

TEST(ModMapShape, OneSampleOfEveryFunction) {
    buildLookupTables();
    const ModMapCurves curves = engineModMapCurves();
    const float slewed = 1.0416667e-6f;
    const ShapeCase cases[] = {
        {F::none, true, -0.3f, 0.9f, 0.0f, 0.0f, -0.3f, 0.0f},
        {F::slew, false, 1.0f, 1.0f, 0.0f, 0.0f, slewed, slewed},
        {F::slew, false, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f - 4.0f * slewed, 1.0f - 4.0f * slewed},
        {F::slew, false, 0.7f, 0.0f, 0.1f, 0.0f, 0.7f, 0.7f},  // no parameter: follows at once
        {F::cubic, true, 0.5f, 0.5f, 0.0f, 0.0f, 0.3125f, 0.0f},
        {F::exp, true, 1.0f, 1.0f, 0.0f, 0.0f, modMapExpCurve[16383], 0.0f},
        {F::exp, true, 5.0f, 1.0f, 0.0f, 0.0f, 5.0f * 0.0f + modMapExpCurve[16383], 0.0f},
        {F::log, true, -1.0f, 0.5f, 0.0f, 0.0f, -0.5f + 0.5f * modMapLogCurve[0], 0.0f},
        {F::comp, true, 0.5f, 0.75f, 0.0f, 0.0f, 1.0f, 0.0f},
        {F::comp, true, 0.4f, 0.75f, 0.0f, 0.0f, -1.0f, 0.0f},
        {F::comp, false, 0.4f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
        {F::comp, false, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f},
        {F::maxClip, true, 0.9f, 0.75f, 0.0f, 0.0f, 0.5f, 0.0f},
        {F::maxClip, false, 0.9f, 0.3f, 0.0f, 0.0f, 0.3f, 0.0f},
        {F::minClip, true, -0.9f, 0.25f, 0.0f, 0.0f, -0.5f, 0.0f},
        {F::minClip, false, 0.1f, 0.3f, 0.0f, 0.0f, 0.3f, 0.0f},
        {F::symClip, true, -0.9f, 0.5f, 0.0f, 0.0f, -0.5f, 0.0f},
        {F::symClip, false, 0.1f, 0.5f, 0.0f, 0.0f, 0.25f, 0.0f},
        {F::symClip, false, 0.9f, 0.5f, 0.0f, 0.0f, 0.75f, 0.0f},
        {F::scale, true, 0.2f, 0.5f, 0.0f, 0.0f, 0.7f, 0.0f},
        {F::fadeA, false, 0.8f, 1.0f, 0.5f, 1.0f, 0.4f, 0.5f + 2.0833334e-6f},
        {F::fadeR, false, 0.8f, 1.0f, 0.5f, -1.0f, 0.4f, 0.5f - 2.0833334e-6f},
        {F::fadeAR, false, 0.8f, 0.0f, 0.5f, -1.0f, 0.4f, 0.0f},  // no parameter: jumps to the end
        {F::fadeD, false, 0.8f, 0.0f, 0.5f, 0.0f, 0.4f, 0.5f},    // no direction: stays
        {F::max, true, 0.8f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},       // two-input functions: 0 here
        {static_cast<F>(200), true, 0.8f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const ShapeCase& c : cases) {
        float state = c.state;
        const float y = modMapShapeSample(modIndex(c.function), c.bipolar, state, c.x, c.c,
                                          c.direction, curves);
        EXPECT_FLOAT_EQ(y, c.expected) << "function " << modIndex(c.function) << " x " << c.x;
        EXPECT_FLOAT_EQ(state, c.stateAfter) << "function " << modIndex(c.function);
    }
}

// Fills every source row of every voice with a value that tells voice, row and frame apart,
// in range for the row's kind.
void fillSources(ModBlock& block) {
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        for (int row = 1; row < MOD_MAP_ROW_COUNT; ++row) {
            auto r = block.sourceRow(v, row);
            for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
                const float u = 0.01f * static_cast<float>(v + 1) + 0.003f * static_cast<float>(k) +
                                0.0001f * static_cast<float>(row);
                r[static_cast<std::size_t>(k)] = modMapRowIsBipolar(row) ? 2.0f * u - 0.6f : u;
            }
        }
    }
}

float src(ModBlock& b, int voice, int row, int k) {
    return b.sourceRow(voice, row)[static_cast<std::size_t>(k)];
}
float dst(ModBlock& b, int voice, D dest, int k) {
    return b.destRow(voice, modIndex(dest))[static_cast<std::size_t>(k)];
}

ModMapSlotValues slot(S source, D dest, float depth, S controller = S::none, float amount = 0.0f) {
    ModMapSlotValues v;
    v.source = modIndex(source);
    v.dest = modIndex(dest);
    v.depth = depth;
    v.controller = modIndex(controller);
    v.controllerAmount = amount;
    return v;
}

class ModMapComputation : public ::testing::Test {
  protected:
    void SetUp() override { fillSources(rig_->pool.engineBlock()); }

    std::unique_ptr<modmaprig::Rig> rig_ = makeRig();  // voices 0-3 timbre A, 4-7 timbre B
    ModMapPool& pool_ = rig_->pool;
};

TEST_F(ModMapComputation, EachSourceKindReachesItsDestinationRows) {
    struct Case {
        int timbre;
        ModMapSlotValues values;
        D dest;
        int row;  // source row read
        float gain;
        bool global;
    };
    const Case cases[] = {
        {0, slot(S::filterEnv, D::filter1Cutoff, 0.5f), D::filter1Cutoff, 39, 1.0f, false},
        {1, slot(S::lfo1Bi, D::osc1Pw, -0.25f), D::osc1Pw, 2, 1.0f, false},
        {0, slot(S::kb, D::osc2Freq, 1.0f), D::osc2Freq, 41, 7.0f, false},
        {1, slot(S::randomTrigBi, D::mixNoise, 0.3f), D::mixNoise, 8, 1.0f, false},
        {0, slot(S::gEg1, D::gLfo1Rate, 0.75f), D::gLfo1Rate, 77, 1.0f, true},
        {1, slot(S::kb, D::cvOut1, 0.5f), D::cvOut1, 53, 1.4f, true},
        {1, slot(S::modWheelBi, D::delayMix, -1.0f), D::delayMix, 65, 1.0f, true},
    };
    for (const Case& c : cases) {
        auto rig = makeRig();
        fillSources(rig->pool.engineBlock());
        rig->pool.setSlot(c.timbre, 0, c.values);
        ModBlock& b = rig->compute();
        const float d = c.values.depth;
        for (int v = 0; v < ENGINE_VOICES; ++v) {
            const bool owned = (v < 4) == (c.timbre == 0);
            for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
                float expected = 0.0f;
                if (c.global ? v == 0 : owned) expected = c.gain * src(b, v, c.row, k) * d;
                ASSERT_FLOAT_EQ(dst(b, v, c.dest, k), expected)
                    << "source " << c.values.source << " voice " << v << " frame " << k;
            }
        }
    }
}

TEST_F(ModMapComputation, ControllerScalesTheDepth) {
    // Y = I x (d + a x J): offset row scaled by the mod wheel.
    pool_.setSlot(0, 2, slot(S::offset, D::vcaPan, 0.2f, S::modWheelUni, 0.5f));
    ModBlock& b = rig_->compute();
    for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
        const float expected = src(b, 1, 72, k) * (0.2f + 0.5f * src(b, 1, 46, k));
        EXPECT_FLOAT_EQ(dst(b, 1, D::vcaPan, k), expected);
    }
}

TEST_F(ModMapComputation, SlotsAddUpAndTimbresStayApart) {
    pool_.setSlot(0, 0, slot(S::lfo1Uni, D::filter1Cutoff, 0.5f));
    pool_.setSlot(0, 7, slot(S::velocity, D::filter1Cutoff, -0.25f));
    pool_.setSlot(0, 15, slot(S::macroBi, D::filter1Cutoff, 0.125f));
    pool_.setSlot(1, 0, slot(S::vcaEnv, D::filter1Cutoff, 1.0f));
    ModBlock& b = rig_->compute();
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
            const float expected = v < 4 ? ((src(b, v, 1, k) * 0.5f + src(b, v, 42, k) * -0.25f) +
                                            src(b, v, 45, k) * 0.125f)
                                         : src(b, v, 40, k);
            ASSERT_FLOAT_EQ(dst(b, v, D::filter1Cutoff, k), expected) << v << " " << k;
        }
    }
}

TEST_F(ModMapComputation, MuteAndSolo) {
    struct Case {
        bool mute0, solo0, mute1, solo1;
        float expected;  // of a slot 0 worth 1 and a slot 1 worth 2
    };
    const Case cases[] = {
        {false, false, false, false, 3.0f}, {true, false, false, false, 2.0f},
        {false, true, false, false, 1.0f},  {false, true, false, true, 3.0f},
        {true, true, false, false, 0.0f},   {false, false, true, true, 0.0f},
    };
    for (const Case& c : cases) {
        auto rig = makeRig();
        rig->pool.engineBlock().sourceRow(0, 72)[0] = 1.0f;
        ModMapSlotValues one = slot(S::offset, D::detune, 1.0f);
        one.mute = c.mute0;
        one.solo = c.solo0;
        ModMapSlotValues two = slot(S::offset, D::detune, 2.0f);
        two.mute = c.mute1;
        two.solo = c.solo1;
        rig->pool.setSlot(0, 0, one);
        rig->pool.setSlot(0, 1, two);
        EXPECT_EQ(dst(rig->compute(), 0, D::detune, 0), c.expected)
            << c.mute0 << c.solo0 << c.mute1 << c.solo1;
    }
}

TEST_F(ModMapComputation, FunctionSidesAndTheDestFunctions) {
    ModMapSlotValues v = slot(S::lfo1Bi, D::osc1WaveMix, 0.5f, S::lfo2Uni, 0.25f);
    v.function = modIndex(F::scale);
    v.functionParameter = 0.5f;
    struct Case {
        FD side;
        F function;
    };
    const Case cases[] = {{FD::source, F::scale},  {FD::controller, F::scale}, {FD::both, F::scale},
                          {FD::both, F::max},      {FD::dest, F::sum},         {FD::dest, F::diff},
                          {FD::dest, F::multiply}, {FD::dest, F::min},         {FD::dest, F::slew}};
    for (const Case& c : cases) {
        auto rig = makeRig();
        fillSources(rig->pool.engineBlock());
        v.functionDest = modIndex(c.side);
        v.function = modIndex(c.function);
        rig->pool.setSlot(1, 4, v);
        ModBlock& b = rig->compute();
        for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
            const float i = src(b, 5, 2, k);
            const float j = src(b, 5, 3, k);
            const float scaledI = 7.0f * 0.5f * i;
            const float scaledJ = 7.0f * 0.5f * j;
            float expected = 0.0f;
            switch (c.side) {
                case FD::source:
                    expected = scaledI * (0.5f + 0.25f * j);
                    break;
                case FD::controller:
                    expected = i * (0.5f + 0.25f * scaledJ);
                    break;
                case FD::both:
                    expected = c.function == F::scale ? scaledI * (0.5f + 0.25f * scaledJ) : 0.0f;
                    break;
                default:
                    expected = c.function == F::sum        ? 0.5f * (i + j)
                               : c.function == F::diff     ? 0.5f * (i - j)
                               : c.function == F::multiply ? 0.5f * i * j
                               : c.function == F::min      ? 0.5f * std::min(i, j)
                                                           : 0.0f;
            }
            ASSERT_FLOAT_EQ(dst(b, 5, D::osc1WaveMix, k), expected)
                << modIndex(c.side) << " " << modIndex(c.function) << " frame " << k;
        }
    }
}

TEST_F(ModMapComputation, SlewCarriesItsStateFromBlockToBlock) {
    ModMapSlotValues v = slot(S::offset, D::glide, 1.0f);
    v.function = modIndex(F::slew);
    v.functionDest = modIndex(FD::source);
    v.functionParameter = 1.0f;
    pool_.setSlot(0, 0, v);
    for (ModBlock* b : {&pool_.engineBlock(), &pool_.modulationBlock()}) {
        for (float& x : b->sourceRow(2, 72)) x = 1.0f;
    }
    const float step = 1.0416667e-6f;
    float expected = 0.0f;
    for (int block = 0; block < 3; ++block) {
        ModBlock& b = rig_->compute();
        for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
            expected += step;
            ASSERT_FLOAT_EQ(dst(b, 2, D::glide, k), expected) << block << " " << k;
        }
    }
}

TEST_F(ModMapComputation, FadesFollowTheNoteEdgesOfVoiceOrTimbre) {
    // fadeA on a per-voice destination: a note-on of voice 1 starts the level at 0 and lets it
    // rise; the next note-off holds it where it is.
    ModMapSlotValues v = slot(S::offset, D::mixOsc2, 1.0f);
    v.function = modIndex(F::fadeA);
    v.functionDest = modIndex(FD::source);
    v.functionParameter = 0.5f;
    pool_.setSlot(0, 3, v);
    // The same fade on a global destination follows timbre A's edges.
    v.dest = modIndex(D::delayFeedback);
    pool_.setSlot(0, 4, v);
    for (ModBlock* b : {&pool_.engineBlock(), &pool_.modulationBlock()}) {
        for (int voice : {0, 1}) {
            for (float& x : b->sourceRow(voice, 72)) x = 1.0f;
        }
    }
    const float step = 2.0833334e-6f / 0.25f;
    pool_.engineBlock().noteOnVoice_[1] = 1;
    ModBlock& first = rig_->compute();
    float level = 0.0f;
    for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
        ASSERT_FLOAT_EQ(dst(first, 1, D::mixOsc2, k), level) << k;
        level += step;
    }
    EXPECT_EQ(dst(first, 0, D::delayFeedback, 5), 0.0f);  // no timbre edge yet: level 0
    EXPECT_EQ(first.noteOnVoice_[1], 0);                  // edges are consumed

    pool_.engineBlock().noteOffVoice_[1] = 1;
    pool_.engineBlock().noteOnTimbre_[0] = 1;
    ModBlock& second = rig_->compute();
    for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
        ASSERT_FLOAT_EQ(dst(second, 1, D::mixOsc2, k), level) << k;
    }
    EXPECT_FLOAT_EQ(dst(second, 0, D::delayFeedback, 1), step);
}

TEST_F(ModMapComputation, DamagedSlotValuesStayInsideTheTables) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Through the apply path: out-of-range indices read as none, non-numbers as 0.
    ModMapSlotValues bad = slot(S::offset, D::detune, nan, S::offset, inf);
    bad.function = 99;
    bad.functionDest = 77;
    pool_.setSlot(0, 0, bad);
    ModMapSlotValues far = slot(S::offset, D::detune, 1.0f);
    far.source = 200;
    far.controller = -4;
    far.dest = 1000;
    pool_.setSlot(0, 1, far);
    const ModMapSlot& s0 = pool_.slotTable(0).slots_[0];
    EXPECT_EQ(s0.depth_, 0.0f);
    EXPECT_EQ(s0.controllerAmount_, 0.0f);
    EXPECT_EQ(s0.function_, 0);
    EXPECT_EQ(s0.functionDest_, 0);
    const ModMapSlot& s1 = pool_.slotTable(0).slots_[1];
    EXPECT_EQ(s1.sourceRow_, 0);
    EXPECT_EQ(s1.controllerRow_, 0);
    EXPECT_EQ(s1.destRow_, 0);

    // Written straight into the table (as a torn or stale write would leave it).
    ModMapSlot& raw = pool_.slotTable(1).slots_[2];
    raw.sourceRow_ = 250;
    raw.controllerRow_ = 200;
    raw.destRow_ = modIndex(D::detune);
    raw.depth_ = 1.0f;
    raw.functionParameter_ = nan;
    raw.function_ = modIndex(F::exp);
    raw.functionDest_ = modIndex(FD::source);
    ModMapSlot& wild = pool_.slotTable(1).slots_[3];
    wild = raw;
    wild.sourceRow_ = 72;
    wild.destRow_ = 180;
    ModMapSlot& nanDepth = pool_.slotTable(1).slots_[4];
    nanDepth.sourceRow_ = 72;
    nanDepth.destRow_ = modIndex(D::detune);
    nanDepth.depth_ = nan;
    ModBlock& b = rig_->compute();
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
            ASSERT_EQ(dst(b, v, D::detune, k), 0.0f) << v;
        }
    }
}

TEST_F(ModMapComputation, LoadSlotTakesThePatchElementsAndSetsTheHiddenRows) {
    PanelState& p = *rig_->panel;
    p.modMapSource[6].setIndex(TIMBRE_B, modIndex(S::randomTrigBi));
    p.modMapController[6].setIndex(TIMBRE_B, modIndex(S::kb));
    p.modMapDest[6].setIndex(TIMBRE_B, modIndex(D::gLfo2Rate));
    p.modMapFunction[6].setIndex(TIMBRE_B, modIndex(F::cubic));
    p.modMapFunctionDest[6].setIndex(TIMBRE_B, modIndex(FD::both));
    p.modMapFunctionDepth[6].setUnitValue(TIMBRE_B, -0.123456f);
    p.modMapControllerAmount[6].setUnitValue(TIMBRE_B, 0.5f);
    p.modMapFunctionParameter[6].setUnitValue(TIMBRE_B, 0.25f);
    p.modMapSolo[6].state(TIMBRE_B) = 1;
    pool_.loadSlot(TIMBRE_B, 6);
    const ModMapSlot& s = pool_.slotTable(1).slots_[6];
    EXPECT_EQ(s.sourceRow_, 20);      // 8 + 2 x 6
    EXPECT_EQ(s.controllerRow_, 53);  // timbre B's keyboard row of global destinations
    EXPECT_EQ(s.destRow_, modIndex(D::gLfo2Rate));
    EXPECT_EQ(s.function_, modIndex(F::cubic));
    EXPECT_EQ(s.functionDest_, modIndex(FD::both));
    EXPECT_FLOAT_EQ(s.depth_, -0.1235f);
    EXPECT_FLOAT_EQ(s.controllerAmount_, 0.5f);
    EXPECT_FLOAT_EQ(s.functionParameter_, 0.25f);
    EXPECT_EQ(s.solo_, 1);
    EXPECT_EQ(pool_.slotTable(1).soloMask_, 1u << 6);
    EXPECT_EQ(p.modMapSourceRow[6].index(TIMBRE_B), 20);
    EXPECT_EQ(p.modMapControllerRow[6].index(TIMBRE_B), 53);
    EXPECT_EQ(p.modMapSourceRow[6].index(TIMBRE_A), 0);

    // Selector bytes a damaged patch left beyond the lists, and a knob that is not a number.
    p.modMapSource[6].index(TIMBRE_A) = 250;
    p.modMapDest[6].index(TIMBRE_A) = 99;
    p.modMapFunctionDest[6].index(TIMBRE_A) = 9;
    p.modMapFunctionDepth[6].valueA_ = std::numeric_limits<float>::quiet_NaN();
    pool_.loadSlot(TIMBRE_A, 6);
    const ModMapSlot& a = pool_.slotTable(0).slots_[6];
    EXPECT_EQ(a.sourceRow_, 0);
    EXPECT_EQ(a.destRow_, 0);
    EXPECT_EQ(a.functionDest_, 0);
    EXPECT_EQ(a.depth_, 0.0f);
    pool_.loadSlot(TIMBRE_A, 16);  // outside the table: nothing
    pool_.loadSlot(5, 0);
}

TEST_F(ModMapComputation, OneBlockOfBothTimbresAllocatesNothing) {
    for (int t = 0; t < 2; ++t) {
        for (int n = 0; n < MOD_MAP_SLOT_COUNT; ++n) {
            ModMapSlotValues v =
                slot(static_cast<S>(1 + n), static_cast<D>(1 + 4 * n), 0.5f, S::modWheelBi, 0.25f);
            v.function = n % MOD_MAP_FUNCTION_COUNT;
            v.functionDest = n % MOD_MAP_FUNCTION_DEST_COUNT;
            v.functionParameter = 0.5f;
            pool_.setSlot(t, n, v);
        }
    }
    pool_.handOff();
    testsupport::AllocCounter counter;
    pool_.processBlock();
    pool_.handOff();
    pool_.processBlock();
    EXPECT_EQ(counter.count(), 0u);
}

}  // namespace
