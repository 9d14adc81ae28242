/*
 * Checks how a modulation slot turns a source row into a destination row: first the pure rules
 * that pick rows, gains and rounded amounts, then one shaper run over single rows, then whole
 * blocks computed by a ModMapPool. In the block tests, makeRig builds a pool and a block,
 * fillSources writes the source rows, setSlot stores the slots, and compute or processBlock fills
 * the destination rows, which src and dst let a test compare with the inputs. Sources and slots
 * have to be in place before the compute call whose rows are checked. Slots, slew levels and fade
 * levels outlive a compute call, so the tables of block cases make a new rig for each case.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/ModMapPool.h"
#include "engine/ModMapRows.h"
#include "tests/engine/ModMapRig.h"
#include "tests/support/AllocCounter.h"

namespace {

using S = ModMapSource;
using D = ModMapDest;
using F = ModMapFunction;
using FD = ModMapFunctionDest;
using modmaprig::makeRig;

// Random trigger rows come in pairs per slot, 7 + 2 x slot and 8 + 2 x slot: slot 5 unipolar is
// row 17, slot 15 bipolar is row 38. The keyboard has one row for per-voice destinations, 41, and
// one per timbre for global destinations, 52 and 53, so the destination and the timbre are part of
// the rule.
TEST(ModMapRows, SourceToRowRule) {
    struct Case {
        S source;
        D dest;
        int slot;
        int timbre;
        int row;
    };
    const Case cases[] = {
        {S::None, D::Filter1Cutoff, 0, 0, 0},
        {S::Lfo1Bi, D::Filter1Cutoff, 0, 0, 2},
        {S::PitchLfoBi, D::DelayMix, 3, 1, 6},
        {S::RandomTrigUni, D::Osc1Pw, 5, 0, 17},
        {S::RandomTrigBi, D::GLfo1Rate, 15, 1, 38},
        {S::FilterEnv, D::CvOut2, 0, 1, 39},
        {S::VcaEnv, D::TimbreVol, 0, 0, 40},
        {S::Kb, D::VcaPanSpread, 0, 1, 41},  // 48: still per-voice
        {S::Kb, D::CvOut1, 0, 0, 52},
        {S::Kb, D::CvOut1, 0, 1, 53},
        {S::Gate, D::Osc1Freq, 0, 1, 66},
        {S::Gate, D::DelaySend, 0, 0, 68},
        {S::Trig, D::DelaySend, 0, 1, 71},
        {S::Velocity, D::GEnv2Release, 0, 1, 55},
        {S::AfterPressure, D::GLfo2Amp, 0, 0, 56},
        {S::MacroUni, D::GLfo2Amp, 0, 1, 59},
        {S::MacroBi, D::Glide, 0, 1, 45},
        {S::ModWheelUni, D::DelayFeedback, 0, 0, 62},
        {S::ModWheelBi, D::DelayFeedback, 0, 1, 65},
        {S::GLfo1Uni, D::Osc2Pw, 0, 0, 73},
        {S::GEg2, D::Osc2Pw, 0, 1, 78},
        {S::GRTrig2Bi, D::CvOut1, 0, 1, 82},
        {S::ExpPedal, D::CvOut1, 0, 1, 48},
        {S::SusPedal, D::Detune, 0, 0, 49},
        {S::CvIn1, D::Detune, 0, 0, 50},
        {S::CvIn2, D::DelayMix, 0, 1, 51},
        {S::Offset, D::DelayMix, 0, 1, 72},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modMapSourceRow(modIndex(c.source), modIndex(c.dest), c.slot, c.timbre), c.row)
            << modIndex(c.source) << " to " << modIndex(c.dest);
    }
    // Values from a damaged patch never name a row outside the block.
    EXPECT_EQ(modMapSourceRow(MOD_SOURCE_COUNT, 1, 0, 0), 0);
    // Row 0 is the row of the None source, so a bad source or slot behaves like an unconnected
    // one.
    EXPECT_EQ(modMapSourceRow(-1, 1, 0, 0), 0);
    EXPECT_EQ(modMapSourceRow(255, 60, 0, 1), 0);
    // The slot needs its own check because the random trigger row grows with it; a slot past the
    // end would give a row that belongs to another source.
    EXPECT_EQ(modMapSourceRow(modIndex(S::RandomTrigBi), 1, MOD_MAP_SLOTS, 0), 0);
    // An unknown destination counts as per-voice, so the keyboard keeps row 41 here although
    // timbre B's global row would be 53.
    EXPECT_EQ(modMapSourceRow(modIndex(S::Kb), 200, 0, 1), 41);
}

// The apply pass's table form agrees with the checked rule for every slot, timbre, destination
// and source byte, damaged ones included.
TEST(ModMapRows, SlotTableAgreesWithTheRule) {
    // The table form is told only whether the destination is global, so dest runs one step past
    // both ends to show that bad destinations are classed the same way in both forms.
    for (int slot = 0; slot < MOD_MAP_SLOTS; ++slot)
        for (int timbre : {0, 1})
            for (int dest = -1; dest <= MOD_DEST_ROWS; ++dest)
                for (int source = -1; source <= 255; ++source)
                    ASSERT_EQ(modMapSlotSourceRow(source, modMapDestIsGlobal(dest), slot, timbre),
                              modMapSourceRow(source, dest, slot, timbre))
                        << source << " to " << dest << ", slot " << slot << ", timbre " << timbre;
}

// The row loop includes one index below and one above the block, and both must read as unipolar.
TEST(ModMapRows, BipolarRowsGlobalDestinationsAndGains) {
    for (int row = -1; row <= MOD_SOURCE_ROWS; ++row) {
        // The even rows from 8 to 38 are the bipolar halves of the random trigger pairs. The
        // keyboard is bipolar in its per-voice row 41 and in its global rows 52 and 53 alike.
        const bool bipolar = row == 2 || row == 4 || row == 6 || row == 41 || row == 45 ||
                             (row >= 8 && row <= 38 && row % 2 == 0) || (row >= 47 && row <= 53) ||
                             row == 60 || row == 61 || row == 64 || row == 65;
        EXPECT_EQ(modMapRowIsBipolar(row), bipolar) << row;
    }
    EXPECT_FALSE(modMapDestIsGlobal(modIndex(D::VcaPanSpread)));
    EXPECT_TRUE(modMapDestIsGlobal(modIndex(D::CvOut1)));
    EXPECT_TRUE(modMapDestIsGlobal(modIndex(D::DelaySend)));
    // Indices outside the table are not global; the row rule relies on this when it falls back to
    // the per-voice row for a bad destination.
    EXPECT_FALSE(modMapDestIsGlobal(MOD_DEST_ROWS));
    EXPECT_FALSE(modMapDestIsGlobal(-1));

    // The three keyboard rows carry a gain that depends on the destination: 7 for the oscillator
    // frequencies, 1.4 for a CV output, 1 elsewhere. Row 42 is not a keyboard row, so it keeps
    // gain 1 even on an oscillator frequency.
    for (int row : {41, 52, 53}) {
        EXPECT_EQ(modMapKeyboardGain(row, modIndex(D::Osc1Freq)), 7.0f);
        EXPECT_EQ(modMapKeyboardGain(row, modIndex(D::Osc2Freq)), 7.0f);
        EXPECT_EQ(modMapKeyboardGain(row, modIndex(D::ModOscFreq)), 7.0f);
        EXPECT_EQ(modMapKeyboardGain(row, modIndex(D::CvOut2)), 1.4f);
        EXPECT_EQ(modMapKeyboardGain(row, modIndex(D::Filter1Cutoff)), 1.0f);
    }
    EXPECT_EQ(modMapKeyboardGain(42, modIndex(D::Osc1Freq)), 1.0f);

    // A per-voice source maps to its timbre-wide counterpart. The pitch LFO has none and becomes
    // None, while the keyboard stays itself because the row rule already picks a timbre row for
    // it.
    const std::pair<S, S> global[] = {
        {S::Lfo1Uni, S::GLfo1Uni},
        {S::Lfo1Bi, S::GLfo1Bi},
        {S::Lfo2Uni, S::GLfo2Uni},
        {S::Lfo2Bi, S::GLfo2Bi},
        {S::PitchLfoUni, S::None},
        {S::PitchLfoBi, S::None},
        {S::RandomTrigUni, S::GRTrig1Uni},
        {S::RandomTrigBi, S::GRTrig1Bi},
        {S::FilterEnv, S::GEg1},
        {S::VcaEnv, S::GEg2},
        {S::Kb, S::Kb},
        {S::None, S::None},
    };
    for (auto [from, to] : global) {
        EXPECT_EQ(modMapGlobalSource(modIndex(from)), modIndex(to)) << modIndex(from);
    }
}

// One run of ModMapShaper::shapeRow: the function and its parameter c, a constant input x, and
// what the run must give. The parameter's meaning depends on bipolar, which spreads a threshold c
// from 0..1 over -1..1 as 2c - 1.
struct ShapeCase {
    F function;
    bool bipolar;
    float x;
    float c;
    // The slew or fade level before the row; functions without a level leave it at 0.
    float state;
    // Read by the fades: 1 lets the level rise, -1 lets it fall, 0 holds it.
    float direction;
    float expected;    // the row's first frame
    float stateAfter;  // after the row
};

// The stored amount keeps four decimals, rounding halves away from zero as the library
// round does, down to the sign of a zero.
TEST(ModMapRows, StoredAmountRoundsLikeTheLibrary) {
    // The product is formed in double so that a float just below a half step is not rounded up
    // onto it first. For example 0.12345f times 10000 is slightly above 1234.5 and gives 0.1235.
    // Infinities and NaN become 0.
    const auto reference = [](float v) {
        if (!std::isfinite(v)) return 0.0f;
        return static_cast<float>(std::round(static_cast<double>(v) * 10000.0) / 10000.0);
    };
    // The sign is compared separately because -0.0f == 0.0f is true: -0.00004999f must round to a
    // negative zero, which the value check alone would not show.
    const auto same = [&](float v) {
        const float got = modMapStoredAmount(v);
        const float want = reference(v);
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << v;
        EXPECT_EQ(got, want) << v;
    };
    // 3.0e15 times 10000 is 3e19, more than a 64-bit integer holds, so a rounding that goes
    // through an integer has to treat such values apart.
    for (float v :
         {0.0f, -0.0f, 0.00005f, -0.00005f, 0.00004999f, -0.00004999f, 0.12345f, -0.12345f,
          0.99995f, -0.99995f, 1.0f, -1.0f, 3.0e15f, -3.0e15f, 1.0e30f,
          std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        same(v);
    // Every half step of the fourth decimal and the floats either side of it.
    for (int k = -20001; k <= 20001; ++k) {
        // For k = 0 this is 0.00005, the first step where rounding changes from 0 to 0.0001; the
        // neighbouring floats show that the decision falls on the right side.
        const float half = (static_cast<float>(k) + 0.5f) / 10000.0f;
        same(half);
        same(std::nextafter(half, 2.0f));
        same(std::nextafter(half, -2.0f));
    }
}

// The pair form (two timbres at once) gives the scalar rule's bits on both lanes, whatever the
// other lane holds: halves, signed zeros, the edge where the whole part leaves 32-bit integers,
// huge values, infinities, NaN and random bit patterns.
TEST(ModMapRows, StoredAmountPairsMatchTheScalarRule) {
    const float inf = std::numeric_limits<float>::infinity();
    // 2147483648 is 2 to the 31st, so at about 214748.36 the amount times 10000 stops fitting a
    // signed 32-bit integer.
    const float edge = 2147483648.0f / 10000.0f;
    std::vector<float> values = {0.0f,      -0.0f,    0.00005f, -0.00005f, 0.12345f,
                                 -0.12345f, 0.99995f, 1.0f,     -1.0f,     3.0e15f,
                                 -3.0e15f,  1.0e30f,  inf,      -inf,      std::nanf(""),
                                 edge,      -edge,    1.0e-40f, -1.0e-40f, 214748.3f};
    // The target 2 x e has the same sign as e and a larger magnitude, so each edge gets one
    // neighbour inside and one outside, for the negative edge as well.
    for (float e : {edge, -edge})
        values.insert(values.end(), {std::nextafter(e, 0.0f), std::nextafter(e, 2.0f * e)});
    for (int k = -2001; k <= 2001; ++k) {
        const float half = (static_cast<float>(k) + 0.5f) / 10000.0f;
        values.insert(values.end(),
                      {half, std::nextafter(half, 2.0f), std::nextafter(half, -2.0f)});
    }
    // The fixed seed gives the same values on each run, so a failing pair can be reproduced.
    std::mt19937 random(7);
    // Raw bit patterns cover the whole exponent range, subnormals and NaN payloads included, but
    // few of them land where the fourth decimal matters.
    for (int i = 0; i < 20000; ++i)
        values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    // These stay within about 53687 either way, so the product with 10000 fits 32 bits and the
    // ordinary rounding path gets its share of random values.
    for (int i = 0; i < 20000; ++i)
        values.push_back(static_cast<float>(static_cast<std::int32_t>(random())) / 4.0e4f);

    // Comparing bits tells the two zeros apart and lets a NaN equal itself, which a float
    // comparison would not.
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float a = values[i];
        // Pairs each value with a distant one: index 0, which is 0.0, meets index 13, which is
        // minus infinity. 7919 is prime and does not divide the number of values, so each value
        // passes through both lanes once.
        const float b = values[(i * 7919 + 13) % values.size()];
        const std::array<float, 2> pair = modMapStoredAmounts(a, b);
        ASSERT_EQ(bits(pair[0]), bits(modMapStoredAmount(a))) << a << " beside " << b;
        ASSERT_EQ(bits(pair[1]), bits(modMapStoredAmount(b))) << b << " beside " << a;
    }
}

// A row of one input value through each function, as the slot computation shapes its rows: the
// first frame's output, and the slew or fade state the row leaves.
TEST(ModMapShape, EveryFunctionOverARow) {
    // The tables come before the curves and the cases, since the Exp and Log cases take their
    // expected values from modMapExpCurve and modMapLogCurve.
    buildLookupTables();
    const ModMapCurves curves = engineModMapCurves();
    // The level change per frame at parameter 1, about 1/960000 for a slew and 1/480000 for a
    // fade. It is divided by the parameter squared, so at 0.5 the step is four times as large.
    const float slewed = 1.0416667e-6f;
    const float faded = 2.0833334e-6f;
    constexpr float ROW = FRAMES_PER_PERIOD;
    // Slew moves its level before it writes a frame, so from 0 the first output is already one
    // step. A fade writes x times the level and moves afterwards, so 0.8 x 0.5 gives 0.4. Cubic,
    // Exp and Log blend the straight value with the curve by c: 0.5 x 0.5 + 0.5 x 0.125 = 0.3125.
    // A bipolar clip at c = 0.75 limits to 2 x 0.75 - 1 = 0.5. Scale multiplies by 7c: 0.2 x 3.5 =
    // 0.7. Input 5 on Exp stops at the curve's last entry.
    const ShapeCase cases[] = {
        {F::None, true, -0.3f, 0.9f, 0.0f, 0.0f, -0.3f, 0.0f},
        {F::Slew, false, 1.0f, 1.0f, 0.0f, 0.0f, slewed, ROW * slewed},
        {F::Slew, false, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f - 4.0f * slewed, 1.0f - ROW * 4.0f * slewed},
        {F::Slew, false, 0.7f, 0.0f, 0.1f, 0.0f, 0.7f, 0.7f},  // no parameter: follows at once
        {F::Cubic, true, 0.5f, 0.5f, 0.0f, 0.0f, 0.3125f, 0.0f},
        {F::Exp, true, 1.0f, 1.0f, 0.0f, 0.0f, modMapExpCurve[16383], 0.0f},
        {F::Exp, true, 5.0f, 1.0f, 0.0f, 0.0f, 5.0f * 0.0f + modMapExpCurve[16383], 0.0f},
        {F::Log, true, -1.0f, 0.5f, 0.0f, 0.0f, -0.5f + 0.5f * modMapLogCurve[0], 0.0f},
        {F::Comp, true, 0.5f, 0.75f, 0.0f, 0.0f, 1.0f, 0.0f},
        {F::Comp, true, 0.4f, 0.75f, 0.0f, 0.0f, -1.0f, 0.0f},
        {F::Comp, false, 0.4f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
        {F::Comp, false, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f},
        {F::MaxClip, true, 0.9f, 0.75f, 0.0f, 0.0f, 0.5f, 0.0f},
        {F::MaxClip, false, 0.9f, 0.3f, 0.0f, 0.0f, 0.3f, 0.0f},
        {F::MinClip, true, -0.9f, 0.25f, 0.0f, 0.0f, -0.5f, 0.0f},
        {F::MinClip, false, 0.1f, 0.3f, 0.0f, 0.0f, 0.3f, 0.0f},
        {F::SymClip, true, -0.9f, 0.5f, 0.0f, 0.0f, -0.5f, 0.0f},
        {F::SymClip, false, 0.1f, 0.5f, 0.0f, 0.0f, 0.25f, 0.0f},
        {F::SymClip, false, 0.9f, 0.5f, 0.0f, 0.0f, 0.75f, 0.0f},
        {F::Scale, true, 0.2f, 0.5f, 0.0f, 0.0f, 0.7f, 0.0f},
        {F::FadeA, false, 0.8f, 1.0f, 0.5f, 1.0f, 0.4f, 0.5f + ROW * faded},
        {F::FadeR, false, 0.8f, 1.0f, 0.5f, -1.0f, 0.4f, 0.5f - ROW * faded},
        {F::FadeAR, false, 0.8f, 0.0f, 0.5f, -1.0f, 0.4f, 0.0f},  // no parameter: jumps to the end
        {F::FadeD, false, 0.8f, 0.0f, 0.5f, 0.0f, 0.4f, 0.5f},    // no direction: stays
        {F::Max, true, 0.8f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},       // two-input functions: 0 here
        {static_cast<F>(200), true, 0.8f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const ShapeCase& c : cases) {
        const ModMapShaper shaper(modIndex(c.function), c.bipolar, c.c, curves);
        std::array<float, FRAMES_PER_PERIOD> in;
        in.fill(c.x);
        std::array<float, FRAMES_PER_PERIOD> out;
        // A value no case expects, so a frame the shaper leaves unwritten shows up.
        out.fill(99.0f);
        // shapeRow updates the level in place, so it works on a copy and the case stays constant.
        float state = c.state;
        shaper.shapeRow(state, in.data(), out.data(), c.direction);
        EXPECT_FLOAT_EQ(out[0], c.expected) << "function " << modIndex(c.function) << " x " << c.x;
        EXPECT_NEAR(state, c.stateAfter, 1e-6f) << "function " << modIndex(c.function);
        // Without a level, a constant input must give the same output in each frame; slew and
        // fades change along the row and are judged by the first frame and the final level.
        const bool stateless = c.function != F::Slew && c.function != F::FadeA &&
                               c.function != F::FadeD && c.function != F::FadeR &&
                               c.function != F::FadeAR;
        if (stateless) {
            for (float y : out) ASSERT_EQ(y, out[0]) << "function " << modIndex(c.function);
        }
    }
}

// Fills every source row of every voice with a value that tells voice, row and frame apart,
// in range for the row's kind.
void fillSources(ModBlock& block) {
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        // Row 0 is skipped because it stands for no source. The offset row is overwritten like the
        // others, so tests that want it at 1 set it again.
        for (int row = 1; row < MOD_SOURCE_ROWS; ++row) {
            auto r = block.sourceRow(v, row);
            for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
                // Voice, frame and row add steps of different size, so reading the wrong one
                // changes the result. Voice 1, frame 0, row 72 gives 0.02 + 0.0072 = 0.0272.
                const float u = 0.01f * static_cast<float>(v + 1) + 0.003f * static_cast<float>(k) +
                                0.0001f * static_cast<float>(row);
                // Bipolar rows are stretched and shifted so that they reach below zero: u = 0.0102
                // for voice 0, frame 0, row 2 becomes -0.5796.
                r[static_cast<std::size_t>(k)] = modMapRowIsBipolar(row) ? 2.0f * u - 0.6f : u;
            }
        }
    }
}

float src(ModBlock& b, int voice, int row, int k) {
    return b.sourceRow(voice, row)[static_cast<std::size_t>(k)];
}
float dst(ModBlock& b, int voice, D dest, int k) {
    return b.destinationRow(voice, modIndex(dest))[static_cast<std::size_t>(k)];
}

// Builds the values of one slot. Fields not passed, such as function, mute and solo, keep the
// defaults of ModMapSlotValues; with the default controller the output is just source times depth.
ModMapSlotValues slot(S source, D dest, float depth, S controller = S::None, float amount = 0.0f) {
    ModMapSlotValues v;
    v.source = modIndex(source);
    v.dest = modIndex(dest);
    v.depth = depth;
    v.controller = modIndex(controller);
    v.controllerAmount = amount;
    return v;
}

// Holds a rig whose sources are filled before each test. Tests that need several independent
// results make their own rigs and leave this one alone.
class ModMapComputation : public ::testing::Test {
  protected:
    void SetUp() override { fillSources(*rig_->block); }

    std::unique_ptr<modmaprig::Rig> rig_ = makeRig();  // voices 0-3 timbre A, 4-7 timbre B
    // Refers into the object rig_ owns, so it must be declared after rig_ and rig_ must not be
    // replaced while it is in use.
    ModMapPool& pool_ = rig_->pool;
};

TEST_F(ModMapComputation, EachSourceKindReachesItsDestinationRows) {
    struct Case {
        int timbre;
        ModMapSlotValues values;
        D dest;
        int row;  // source row read
        float gain;
        // A global destination is computed once, in voice 0's row, whichever timbre the slot
        // belongs to.
        bool global;
    };
    const Case cases[] = {
        {0, slot(S::FilterEnv, D::Filter1Cutoff, 0.5f), D::Filter1Cutoff, 39, 1.0f, false},
        {1, slot(S::Lfo1Bi, D::Osc1Pw, -0.25f), D::Osc1Pw, 2, 1.0f, false},
        {0, slot(S::Kb, D::Osc2Freq, 1.0f), D::Osc2Freq, 41, 7.0f, false},
        {1, slot(S::RandomTrigBi, D::MixNoise, 0.3f), D::MixNoise, 8, 1.0f, false},
        {0, slot(S::GEg1, D::GLfo1Rate, 0.75f), D::GLfo1Rate, 77, 1.0f, true},
        {1, slot(S::Kb, D::CvOut1, 0.5f), D::CvOut1, 53, 1.4f, true},
        {1, slot(S::ModWheelBi, D::DelayMix, -1.0f), D::DelayMix, 65, 1.0f, true},
    };
    for (const Case& c : cases) {
        // A slot left in the pool from an earlier case would go on adding to its destination.
        auto rig = makeRig();
        fillSources(*rig->block);
        rig->pool.setSlot(c.timbre, 0, c.values);
        ModBlock& b = rig->compute();
        const float d = c.values.depth;
        for (int v = 0; v < ENGINE_VOICES; ++v) {
            const bool owned = (v < 4) == (c.timbre == 0);
            for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
                float expected = 0.0f;
                // Rows outside the slot's reach must stay 0: the other timbre's voices for a
                // per-voice destination, voices 1 and up for a global one. For the keyboard to
                // CvOut1 in timbre B, voice 0 reads row 53 and gets 1.4 x 0.5 = 0.7 of it.
                if (c.global ? v == 0 : owned) expected = c.gain * src(b, v, c.row, k) * d;
                ASSERT_FLOAT_EQ(dst(b, v, c.dest, k), expected)
                    << "source " << c.values.source << " voice " << v << " frame " << k;
            }
        }
    }
}

TEST(ModBlockRows, TheOffsetSourceIsAConstantOneInANewAndAResetBlock) {
    // Nothing in the period writes the offset row: the block holds it, through every reset.
    auto block = std::make_unique<ModBlock>();
    const auto allOne = [&] {
        for (int v = 0; v < ENGINE_VOICES; ++v)
            for (float x : block->sourceRow(v, static_cast<int>(ModMapSourceRow::Offset)))
                if (x != 1.0f) return false;
        return true;
    };
    EXPECT_TRUE(allOne());
    // Overwrites the offset row too, so the check after the reset proves that the ones are written
    // again and not merely left over.
    fillSources(*block);
    block->reset();
    EXPECT_TRUE(allOne());
    EXPECT_EQ(block->sourceRow(3, 41)[5], 0.0f) << "the other rows are cleared";
}

TEST_F(ModMapComputation, ControllerScalesTheDepth) {
    // Y = I x (d + a x J): offset row scaled by the mod wheel.
    pool_.setSlot(0, 2, slot(S::Offset, D::VcaPan, 0.2f, S::ModWheelUni, 0.5f));
    ModBlock& b = rig_->compute();
    for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
        // At frame 0 of voice 1 this is 0.0272 x (0.2 + 0.5 x 0.0246), about 0.00577. Using the
        // filled offset row instead of ones shows that the source really enters the product.
        const float expected = src(b, 1, 72, k) * (0.2f + 0.5f * src(b, 1, 46, k));
        EXPECT_FLOAT_EQ(dst(b, 1, D::VcaPan, k), expected);
    }
}

TEST_F(ModMapComputation, SlotsAddUpAndTimbresStayApart) {
    // Slots 0, 7 and 15 share a destination to show that the sum takes in slots far apart. Timbre
    // B's slot 0 has another source, so a mix-up between the timbres would change the values.
    pool_.setSlot(0, 0, slot(S::Lfo1Uni, D::Filter1Cutoff, 0.5f));
    pool_.setSlot(0, 7, slot(S::Velocity, D::Filter1Cutoff, -0.25f));
    pool_.setSlot(0, 15, slot(S::MacroBi, D::Filter1Cutoff, 0.125f));
    pool_.setSlot(1, 0, slot(S::VcaEnv, D::Filter1Cutoff, 1.0f));
    ModBlock& b = rig_->compute();
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
            // Added in slot order, as float sums depend on the order.
            const float expected = v < 4 ? ((src(b, v, 1, k) * 0.5f + src(b, v, 42, k) * -0.25f) +
                                            src(b, v, 45, k) * 0.125f)
                                         : src(b, v, 40, k);
            ASSERT_FLOAT_EQ(dst(b, v, D::Filter1Cutoff, k), expected) << v << " " << k;
        }
    }
}

TEST_F(ModMapComputation, MuteAndSolo) {
    struct Case {
        bool mute0, solo0, mute1, solo1;
        float expected;  // of a slot 0 worth 1 and a slot 1 worth 2
    };
    // One soloed slot silences the slots that are not soloed. Mute wins over solo, and a muted
    // solo still silences the others: in the fifth case slot 0 is muted and slot 1 is shut out, so
    // nothing remains.
    const Case cases[] = {
        {false, false, false, false, 3.0f}, {true, false, false, false, 2.0f},
        {false, true, false, false, 1.0f},  {false, true, false, true, 3.0f},
        {true, true, false, false, 0.0f},   {false, false, true, true, 0.0f},
    };
    for (const Case& c : cases) {
        auto rig = makeRig();
        rig->block->sourceRow(0, 72)[0] = 1.0f;
        ModMapSlotValues one = slot(S::Offset, D::Detune, 1.0f);
        one.mute = c.mute0;
        one.solo = c.solo0;
        ModMapSlotValues two = slot(S::Offset, D::Detune, 2.0f);
        two.mute = c.mute1;
        two.solo = c.solo1;
        rig->pool.setSlot(0, 0, one);
        rig->pool.setSlot(0, 1, two);
        EXPECT_EQ(dst(rig->compute(), 0, D::Detune, 0), c.expected)
            << c.mute0 << c.solo0 << c.mute1 << c.solo1;
    }
}

TEST_F(ModMapComputation, FunctionSidesAndTheDestFunctions) {
    // Source and controller get different rows, 2 and 3, and the depth differs from the controller
    // amount, so swapping the sides would change the result.
    ModMapSlotValues v = slot(S::Lfo1Bi, D::Osc1WaveMix, 0.5f, S::Lfo2Uni, 0.25f);
    v.function = modIndex(F::Scale);
    v.functionParameter = 0.5f;
    struct Case {
        FD side;
        F function;
    };
    const Case cases[] = {{FD::Source, F::Scale},  {FD::Controller, F::Scale}, {FD::Both, F::Scale},
                          {FD::Both, F::Max},      {FD::Dest, F::Sum},         {FD::Dest, F::Diff},
                          {FD::Dest, F::Multiply}, {FD::Dest, F::Min},         {FD::Dest, F::Slew}};
    for (const Case& c : cases) {
        auto rig = makeRig();
        fillSources(*rig->block);
        v.functionDest = modIndex(c.side);
        v.function = modIndex(c.function);
        rig->pool.setSlot(1, 4, v);
        ModBlock& b = rig->compute();
        for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
            const float i = src(b, 5, 2, k);
            const float j = src(b, 5, 3, k);
            // Scale with parameter 0.5 multiplies by 7 x 0.5 = 3.5. Voice 5 is read because the
            // slot belongs to timbre B.
            const float scaledI = 7.0f * 0.5f * i;
            const float scaledJ = 7.0f * 0.5f * j;
            float expected = 0.0f;
            switch (c.side) {
                case FD::Source:
                    expected = scaledI * (0.5f + 0.25f * j);
                    break;
                case FD::Controller:
                    expected = i * (0.5f + 0.25f * scaledJ);
                    break;
                case FD::Both:
                    // Max needs two inputs, so used on the single sides it gives 0 and the whole
                    // product vanishes.
                    expected = c.function == F::Scale ? scaledI * (0.5f + 0.25f * scaledJ) : 0.0f;
                    break;
                default:
                    // On the destination side the function combines both inputs and only the depth
                    // scales the result; the controller amount of 0.25 plays no part. A one-input
                    // function such as Slew gives 0 here.
                    expected = c.function == F::Sum        ? 0.5f * (i + j)
                               : c.function == F::Diff     ? 0.5f * (i - j)
                               : c.function == F::Multiply ? 0.5f * i * j
                               : c.function == F::Min      ? 0.5f * std::min(i, j)
                                                           : 0.0f;
            }
            ASSERT_FLOAT_EQ(dst(b, 5, D::Osc1WaveMix, k), expected)
                << modIndex(c.side) << " " << modIndex(c.function) << " frame " << k;
        }
    }
}

TEST_F(ModMapComputation, SlewCarriesItsStateFromBlockToBlock) {
    ModMapSlotValues v = slot(S::Offset, D::Glide, 1.0f);
    v.function = modIndex(F::Slew);
    v.functionDest = modIndex(FD::Source);
    v.functionParameter = 1.0f;
    pool_.setSlot(0, 0, v);
    // The fixture filled this row with other values; a steady 1 gives the slew a target it stays
    // far below for the whole test.
    for (float& x : rig_->block->sourceRow(2, 72)) x = 1.0f;
    const float step = 1.0416667e-6f;
    // Declared outside the block loop: the level has to go on from the last frame of the previous
    // block, and a slew restarting at 0 would fail at the second block's first frame.
    float expected = 0.0f;
    for (int block = 0; block < 3; ++block) {
        ModBlock& b = rig_->compute();
        for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
            expected += step;
            ASSERT_FLOAT_EQ(dst(b, 2, D::Glide, k), expected) << block << " " << k;
        }
    }
}

TEST_F(ModMapComputation, FadesFollowTheNoteEdgesOfVoiceOrTimbre) {
    // fadeA on a per-voice destination: a note-on of voice 1 starts the level at 0 and lets it
    // rise; the next note-off holds it where it is.
    ModMapSlotValues v = slot(S::Offset, D::MixOsc2, 1.0f);
    v.function = modIndex(F::FadeA);
    v.functionDest = modIndex(FD::Source);
    v.functionParameter = 0.5f;
    pool_.setSlot(0, 3, v);
    // The same fade on a global destination follows timbre A's edges.
    v.dest = modIndex(D::DelayFeedback);
    pool_.setSlot(0, 4, v);
    // The per-voice slot reads the offset row of voice 1, the global one that of voice 0.
    for (int voice : {0, 1}) {
        for (float& x : rig_->block->sourceRow(voice, 72)) x = 1.0f;
    }
    // The fade step at parameter 0.5: the parameter 1 step divided by 0.5 squared.
    const float step = 2.0833334e-6f / 0.25f;
    (*rig_->block).voiceStart[1] = 1;
    ModBlock& first = rig_->compute();
    float level = 0.0f;
    // The level is compared before it moves, so frame 0 is 0 and frame k is k steps. After the
    // loop, level holds the value the next block must start from.
    for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
        ASSERT_FLOAT_EQ(dst(first, 1, D::MixOsc2, k), level) << k;
        level += step;
    }
    EXPECT_EQ(dst(first, 0, D::DelayFeedback, 5), 0.0f);  // no timbre edge yet: level 0
    EXPECT_EQ(first.voiceStart[1], 0);                    // edges are consumed

    (*rig_->block).voiceRelease[1] = 1;
    (*rig_->block).timbreStart[0] = 1;
    // The release stops the rise, so the whole row stays at the level reached at the end of the
    // first block.
    ModBlock& second = rig_->compute();
    for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
        ASSERT_FLOAT_EQ(dst(second, 1, D::MixOsc2, k), level) << k;
    }
    // The timbre's note-on takes effect in this block: frame 0 is 0 and frame 1 is one step up.
    EXPECT_FLOAT_EQ(dst(second, 0, D::DelayFeedback, 1), step);
}

TEST_F(ModMapComputation, DamagedSlotValuesStayInsideTheTables) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Through the apply path: out-of-range indices read as none, non-numbers as 0.
    ModMapSlotValues bad = slot(S::Offset, D::Detune, nan, S::Offset, inf);
    bad.function = 99;
    bad.functionDest = 77;
    pool_.setSlot(0, 0, bad);
    ModMapSlotValues far = slot(S::Offset, D::Detune, 1.0f);
    far.source = 200;
    far.controller = -4;
    far.dest = 1000;
    pool_.setSlot(0, 1, far);
    // setSlot replaces bad values before storing them, so the stored fields themselves are checked
    // here.
    const ModMapSlot& s0 = pool_.slotTable(0).slots_[0];
    EXPECT_EQ(s0.depth_.load(), 0.0f);
    EXPECT_EQ(s0.controllerAmount_.load(), 0.0f);
    EXPECT_EQ(s0.function_.load(), 0);
    EXPECT_EQ(s0.functionDest_.load(), 0);
    const ModMapSlot& s1 = pool_.slotTable(0).slots_[1];
    EXPECT_EQ(s1.sourceRow_.load(), 0);
    EXPECT_EQ(s1.controllerRow_.load(), 0);
    EXPECT_EQ(s1.destRow_.load(), 0);

    // Written straight into the table (as a torn or stale write would leave it).
    ModMapSlot& raw = pool_.slotTable(1).slots_[2];
    // Assigning the fields directly skips the checks in setSlot, so the block computation has to
    // cope with the bad rows on its own.
    raw.sourceRow_ = 250;
    raw.controllerRow_ = 200;
    raw.destRow_ = modIndex(D::Detune);
    raw.depth_ = 1.0f;
    raw.functionParameter_ = nan;
    raw.function_ = modIndex(F::Exp);
    raw.functionDest_ = modIndex(FD::Source);
    ModMapSlot& wild = pool_.slotTable(1).slots_[3];
    wild.controllerRow_ = 200;
    wild.depth_ = 1.0f;
    wild.function_ = modIndex(F::Exp);
    wild.functionDest_ = modIndex(FD::Source);
    wild.sourceRow_ = 72;
    wild.destRow_ = 180;
    // Source and destination are valid here, so the NaN depth is the only thing that can spoil the
    // row.
    ModMapSlot& nanDepth = pool_.slotTable(1).slots_[4];
    nanDepth.sourceRow_ = 72;
    nanDepth.destRow_ = modIndex(D::Detune);
    nanDepth.depth_ = nan;
    ModBlock& b = rig_->compute();
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        for (int k = 0; k < FRAMES_PER_PERIOD; ++k) {
            // A NaN also fails this comparison, since it equals nothing.
            ASSERT_EQ(dst(b, v, D::Detune, k), 0.0f) << v;
        }
    }
}

// The apply pass writes slots while the modulation thread computes a block; every block it
// computes stays finite and inside the tables, whatever mix of old and new fields it reads.
TEST_F(ModMapComputation, SlotsChangeWhileABlockIsComputed) {
    // Atomic because the modulation thread sets it while this thread polls it.
    std::atomic<bool> done{false};
    std::thread modulation([&] {
        for (int i = 0; i < 200; ++i) pool_.processBlock(*rig_->block);
        done = true;
    });
    // Keeps writing until the thread has computed its 200 blocks, so the writes overlap the
    // computation for as long as it lasts.
    for (int i = 0; !done; ++i) {
        // The different cycle lengths keep changing how sources, destinations, functions and solo
        // are combined; the controller amount steps through -1, 0 and 1.
        ModMapSlotValues v = slot(static_cast<S>(i % 40), static_cast<D>(i % 80), 0.5f,
                                  S::ModWheelBi, (i % 3) - 1.0f);
        v.function = i % 21;
        v.functionDest = i % 6;
        v.functionParameter = (i % 5) * 0.25f;
        v.solo = i % 7 == 0;
        pool_.setSlot(i % 2, i % MOD_MAP_SLOTS, v);
    }
    // Joined before the rows are read: the destination rows are plain floats, and reading them
    // while the thread still writes would be a data race.
    modulation.join();
    for (const auto& rows : rig_->block->destinations) {
        for (float x : rows) ASSERT_TRUE(std::isfinite(x));
    }
}

TEST_F(ModMapComputation, OneBlockOfBothTimbresAllocatesNothing) {
    for (int t = 0; t < 2; ++t) {
        for (int n = 0; n < MOD_MAP_SLOTS; ++n) {
            // Spreads the slots over different sources and destinations: slot 0 goes from source 1
            // to destination 1, slot 3 from source 4 to destination 13.
            ModMapSlotValues v =
                slot(static_cast<S>(1 + n), static_cast<D>(1 + 4 * n), 0.5f, S::ModWheelBi, 0.25f);
            // Cycling through functions and sides takes the computation through many of its
            // branches, each of which must do without the heap.
            v.function = n % MOD_FUNCTION_COUNT;
            v.functionDest = n % MOD_FUNCTION_DEST_COUNT;
            v.functionParameter = 0.5f;
            pool_.setSlot(t, n, v);
        }
    }
    // Created after the slots are set, so that only the two computations are counted. The second
    // one starts from the slew and fade levels left by the first.
    testsupport::AllocCounter counter;
    pool_.processBlock(*rig_->block);
    pool_.processBlock(*rig_->block);
    EXPECT_EQ(counter.count(), 0u);
}

}  // namespace
