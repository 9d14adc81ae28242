/*
 * Runs the voice computation on a rig and compares the DAC words, switch bytes, gate flags and
 * modulation source rows it produces with worked values. A test sets timbre settings, voice
 * fields, tuning or calibration, calls compute for one voice or period for the whole rig, and
 * reads the words of a frame, numbered 0 to 23 within the period. Fades, triggers, glides and
 * pending notes carry on from one call to the next, so the number and order of compute calls is
 * part of each expected result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>

#include "engine/VoiceDac.h"
#include "platform/I2c.h"
#include "tests/support/TempRoot.h"

#include "engine/VoiceFrame.h"
#include "tests/engine/VoiceRig.h"
#include "tests/support/RealTimeScope.h"

namespace {

using voicerig::Rig;

// Both timbres play the plain sound on all eight voices.
constexpr voicerig::Setup PLAIN{.plainSound = true};
namespace W = VoiceWord;

// Oscillator DAC values -0.5 .. 0.5 over notes 24 .. 127 for every oscillator of every voice.
void linearTuning(TuningData& tuning) {
    // With this tuning a note's value is (note - 24 - 51.5) / 103, and the tests below expect the
    // word (value + 1) / 2 x 65535, cut to a whole number. Note 60 gives -15.5 / 103 = -0.1505 and
    // so word 27836.
    for (auto& voice : tuning.points) {
        for (auto& osc : voice) {
            for (std::size_t i = 0; i < osc.size(); ++i) {
                osc[i].dacValue = (static_cast<float>(i) - 51.5f) / 103.0f;
            }
        }
    }
}

// Fade level and velocity settle within two periods of a fresh voice.
void settle(Rig& rig, int voice) {
    // A period moves a level by 24 x 0.02084 = 0.50016, so two periods cover the whole range from
    // 0 to 1. The third leaves a full period at the settled levels, frame 0 included.
    for (int i = 0; i < 3; ++i) rig.compute(voice);
}

TEST(VoiceFrame, PerPeriodAttenuatorAndRoutingWordsForGivenSettings) {
    Rig rig{PLAIN};
    TimbreSettings& s = rig.timbreA;
    s.oscillator1WaveshapeMix_ = 1.0f;  // all pulse
    s.oscillator1TriRampAngle_ = 0.5f;
    s.mixerClippingRange_ = 1;  // "high"
    s.mixerOsc2_ = 0.5f;
    s.mixerRingMod_ = 0.0f;
    rig.calibration.voices[0].osc1Pulse = {0.1f, 0.9f};
    s.oscillator1PulseWidth_ = 0.5f;
    rig.compute(0);

    // The first and last frame must agree, because these words are computed once and hold for the
    // whole period.
    for (int f : {0, 23}) {
        // Level words count attenuation: decibels / 100 x 65535, so 3 dB gives 1966 and 6.02 dB
        // gives 3945. Word 0 is full level and 65535 is the most attenuation, which a level of
        // zero gets.
        EXPECT_EQ(rig.word(f, 0, W::OSC1_PULSE), 1966) << f;  // -3 dB
        EXPECT_EQ(rig.word(f, 0, W::OSC1_TRIANGLE), 65535);
        EXPECT_EQ(rig.word(f, 0, W::OSC1_RAMP), 65535);
        EXPECT_EQ(rig.word(f, 0, W::OSC2_PULSE), 65535);  // mix 0: no pulse
        EXPECT_EQ(rig.word(f, 0, W::OSC2_TRIANGLE), 0);
        EXPECT_EQ(rig.word(f, 0, W::OSC2_RAMP), 65535);
        EXPECT_EQ(rig.word(f, 0, W::MIXER_CLIPPING), 0);
        EXPECT_EQ(rig.word(f, 0, W::OSC1_LEVEL), 0);
        EXPECT_EQ(rig.word(f, 0, W::OSC2_LEVEL), 3945);  // -6.02 dB
        EXPECT_EQ(rig.word(f, 0, W::RING_MOD_LEVEL), 65535);
        EXPECT_EQ(rig.word(f, 0, W::OSC1_FM), 65535);  // FM off
        EXPECT_EQ(rig.word(f, 0, W::OSC2_FM), 65535);
        // The width setting is mapped between the voice's calibrated limits: 0.1 + 0.8 x 0.5 =
        // 0.5, which is 32767 after the fraction is dropped.
        EXPECT_EQ(rig.word(f, 0, W::OSC1_PULSE_WIDTH), 32767);
        EXPECT_EQ(rig.word(f, 0, W::MOD_OSC_TO_FILTER), 45874);
        EXPECT_EQ(rig.word(f, 0, W::MOD_OSC_TO_PULSE_WIDTH), 45874);
        EXPECT_EQ(rig.word(f, 0, W::MOD_OSC_TO_PITCH), 49151);
        EXPECT_EQ(rig.word(f, 0, W::MOD_OSC_TO_VCA), 65535);
        EXPECT_EQ(rig.word(f, 0, W::MOD_OSC_TO_VCA_COPY), 65535);
    }

    s.mixerClippingRange_ = 0;  // "low": full clipping attenuates by 3 dB
    rig.compute(0);
    EXPECT_EQ(rig.word(5, 0, W::MIXER_CLIPPING), 1966);
}

TEST(VoiceFrame, FmDepthWordsFollowTheResponseCurve) {
    // Word 21 (oscillator 1) and word 6 (oscillator 2): (1 - curve)^4 of 65535 at the curve
    // index of min + (max - min) x amount, each 65535 while its oscillator's FM is off. The other
    // words do not move with the FM settings.
    auto expected = [](float min, float max, float amount) {
        // The clamp comes before the table lookup, since the settings can leave 0 to 1. In the
        // third case -0.2 + 1.6 x 0.9 = 1.24 becomes 1 and reads index 16383; without the clamp
        // the index would be about 20315.
        const float unit = std::clamp(min + (max - min) * amount, 0.0f, 1.0f);
        const float x = 1.0f - responseCurve1[static_cast<std::size_t>(unit * 16383.0f)];
        return toWord(x * x * x * x * 65535.0f);
    };
    struct Case {
        float amount, min1, max1, min2, max2;
        bool on1, on2;
    };
    // The cases cover a normal range, a reversed one (1 down to 0), limits outside 0 to 1, equal
    // limits, and each oscillator with its FM switched off while the other's is on.
    for (const Case c : {Case{0.5f, 0.0f, 1.0f, 0.2f, 0.9f, true, true},
                         Case{1.0f, 0.3f, 0.7f, 1.0f, 0.0f, true, true},
                         Case{0.9f, -0.2f, 1.4f, 0.75f, 0.75f, true, false},
                         Case{0.25f, 0.9f, 0.95f, 0.0f, 0.7f, false, true}}) {
        Rig fm{PLAIN};
        Rig plain{PLAIN};
        // Both rigs get the same amounts and limits and differ only in the two FM switches below.
        // That makes the plain rig the reference for every word that FM must leave alone.
        for (Rig* rig : {&fm, &plain}) {
            TimbreSettings& s = rig->timbreA;
            s.oscillatorsFmAmount_ = c.amount;
            s.oscillator1FmMinAmount_ = c.min1;
            s.oscillator1FmMaxAmount_ = c.max1;
            s.oscillator2FmMinAmount_ = c.min2;
            s.oscillator2FmMaxAmount_ = c.max2;
            s.oscillator2PulseWidth_ = 0.3f;
            rig->calibration.voices[0].osc2Pulse = {0.2f, 0.8f};
        }
        fm.timbreA.oscillator1Fm_ = c.on1 ? 1 : 0;
        fm.timbreA.oscillator2Fm_ = c.on2 ? 1 : 0;
        fm.compute(0);
        plain.compute(0);
        const std::uint16_t word1 = c.on1 ? expected(c.min1, c.max1, c.amount) : 65535;
        const std::uint16_t word2 = c.on2 ? expected(c.min2, c.max2, c.amount) : 65535;
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
            EXPECT_EQ(fm.word(f, 0, W::OSC1_FM), word1) << c.amount << " frame " << f;
            EXPECT_EQ(fm.word(f, 0, W::OSC2_FM), word2) << c.amount << " frame " << f;
            for (int i = 0; i < board::VOICE_FRAME_WORDS; ++i) {
                if (i == W::OSC1_FM || i == W::OSC2_FM) continue;
                EXPECT_EQ(fm.word(f, 0, i), plain.word(f, 0, i)) << "word " << i;
            }
        }
    }
}

TEST(VoiceFrame, ModulationRowsAddToTheSettings) {
    Rig rig{PLAIN};
    rig.timbreA.mixerOsc1_ = 0.0f;
    // The row value is added to the stored level: 0.0 + 0.5 gives the same word 3945 as a mixer
    // knob set to 0.5.
    rig.setDestination(0, 25, 0.5f);  // mixer oscillator 1 level
    rig.compute(0);
    EXPECT_EQ(rig.word(0, 0, W::OSC1_LEVEL), 3945);
}

TEST(VoiceFrame, PeriodWordsFollowEveryLevelChange) {
    // A voice keeps each level's decibels from period to period: new levels, and each of the
    // nine levels changed on its own, must give the words a fresh computation gives.
    const std::array<float, MOD_DEST_FLOATS> dest{};
    TimbreSettings s;
    const std::array<float*, 9> levels = {&s.oscillator1WaveshapeMix_,
                                          &s.oscillator1TriRampAngle_,
                                          &s.oscillator2WaveshapeMix_,
                                          &s.oscillator2TriRampAngle_,
                                          &s.mixerOsc1_,
                                          &s.mixerOsc2_,
                                          &s.mixerRingMod_,
                                          &s.mixerModOsc_,
                                          &s.mixerNoise_};
    // This object lives through the whole test and carries decibels from one call to the next,
    // while each check also starts a new one. A kept value that was not renewed after a change
    // would make the two word sets differ.
    PeriodDecibels kept;
    auto expectFresh = [&](float base) {
        PeriodDecibels fresh;
        EXPECT_EQ(computePeriodWords(s, dest, kept).words, computePeriodWords(s, dest, fresh).words)
            << base;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The values include those where a test for change can go wrong: 0.5 twice in a row, -0.0
    // followed by 0.0, which compare equal, and NaN, which is unequal even to itself. 1.5 lies
    // above the normal range.
    for (const float base : {0.5f, 0.5f, 0.01f, 1.0f, -0.0f, 0.0f, 1.5f, nan, 0.25f}) {
        float value = base;
        for (float* level : levels) {
            *level = value;
            // Each level is three quarters of the one before, for example 0.5, 0.375, 0.28125, so
            // two levels that were swapped would show in the words.
            value *= 0.75f;
        }
        expectFresh(base);
        // The raised levels stay raised, so between two checks just one level has changed.
        for (float* level : levels) {
            *level += 0.125f;
            expectFresh(base);
        }
    }
}

// Exactly, 40 dB is 0.4 x 65535 = 26214 and the pan word is sqrt(0.04) x 65535 = 13107.
// Single-precision rounding decides which side of the whole number each falls on before the
// fraction is cut, so changing a float step to double breaks this test.
TEST(VoiceFrame, WordsAreComputedInSinglePrecision) {
    // In double precision these two words come out one higher (26214) and one lower (13106).
    Rig rig{PLAIN};
    rig.timbreA.mixerOsc2_ = 0.01f;  // -40 dB
    rig.timbreA.vcaPan_ = 0.04f;
    settle(rig, 0);
    EXPECT_EQ(rig.word(0, 0, W::OSC2_LEVEL), 26213);
    EXPECT_EQ(rig.word(23, 0, W::VCA_PAN_P), 13107);
    EXPECT_EQ(rig.word(23, 0, W::VCA_PAN_1_MINUS_P), 64210);
}

// The pair follows a square-root law scaled by the volume: sqrt(p) on one side and sqrt(1 - p) on
// the other. At p = 0 and volume 0.5 that gives 0 and 32767.
TEST(VoiceFrame, PanPairFollowsThePanPosition) {
    Rig rig{PLAIN};
    rig.timbreA.vcaPan_ = 0.0f;
    rig.timbreA.timbreVolume_ = 0.5f;
    settle(rig, 0);
    EXPECT_EQ(rig.word(10, 0, W::VCA_PAN_P), 0);
    EXPECT_EQ(rig.word(10, 0, W::VCA_PAN_1_MINUS_P), 32767);  // v = 0.5

    rig.timbreA.vcaPan_ = 1.0f;
    // One period is enough here: fade level and velocity have already settled, and the pan
    // position itself takes effect at once.
    rig.compute(0);
    EXPECT_EQ(rig.word(10, 0, W::VCA_PAN_P), 32767);
    EXPECT_EQ(rig.word(10, 0, W::VCA_PAN_1_MINUS_P), 0);
}

// The first frame carries 0.02084 x 65535 = 1365 and the last 24 x 0.02084 = 0.50016, which is
// 32777. In the second period the level stops at 1 instead of overshooting to 1.00032.
TEST(VoiceFrame, FadeLevelRisesFromZeroAtTheSlewStep) {
    Rig rig{PLAIN};
    rig.compute(0);
    // Frame f carries the level after f + 1 steps of 0.02084.
    EXPECT_EQ(rig.word(0, 0, W::VCA_PAN_1_MINUS_P), 1365);
    EXPECT_EQ(rig.word(23, 0, W::VCA_PAN_1_MINUS_P), 32777);
    rig.compute(0);
    EXPECT_EQ(rig.word(23, 0, W::VCA_PAN_1_MINUS_P), 65535);
}

struct PitchCase {
    float note;
    std::uint16_t word;
};

class OscillatorPitch : public ::testing::TestWithParam<PitchCase> {};

// Voice 2 is used so that tuning is read for the right voice, and the second oscillator is checked
// in a later frame because pitch holds over the period when there is no glide.
TEST_P(OscillatorPitch, InterpolatesTheVoicesTuningPoints) {
    Rig rig{PLAIN};
    linearTuning(*rig.tuning);
    rig.voices[2].note_ = GetParam().note;
    rig.compute(2);
    EXPECT_EQ(rig.word(0, 2, W::OSC1_PITCH), GetParam().word);
    EXPECT_EQ(rig.word(7, 2, W::OSC2_PITCH), GetParam().word);
}

// Notes outside the table continue the slope of the nearest pair of points. Note 130 would be
// point 106, so its value is 54.5 / 103 = 0.529 and its word 50105.
INSTANTIATE_TEST_SUITE_P(Notes, OscillatorPitch,
                         ::testing::Values(PitchCase{60.0f, 27836},    // between points 36, 37
                                           PitchCase{127.0f, 49151},   // points 102 and 103
                                           PitchCase{130.0f, 50105},   // extrapolated above
                                           PitchCase{20.0f, 15111}));  // extrapolated below

// The parts add up before the tuning lookup: 59 + 0.5 + 0.5 = 60.
TEST(VoiceFrame, TuningOffsetsAndGlobalTuneShiftThePitch) {
    Rig rig{PLAIN};
    linearTuning(*rig.tuning);
    rig.voices[1].note_ = 59.0f;
    rig.offsets[1][TUNED_OSC1] = 0.5f;
    rig.voices[1].globalTune_ = 0.5f;
    rig.compute(1);
    EXPECT_EQ(rig.word(0, 1, W::OSC1_PITCH), 27836);  // as note 60
}

// Full pitch asks for note 107.21, but the expected word is that of point 79, which is note 103:
// 27.5 / 103 = 0.267 gives 41516. Above that note the value stays put instead of following the
// points upwards.
TEST(VoiceFrame, ModulationOscillatorHoldsPointSeventyNineFromNote103) {
    Rig rig{PLAIN};
    linearTuning(*rig.tuning);
    rig.timbreA.modulationOscillatorAudio_ = 1;  // range 15.487 .. 107.21
    rig.timbreA.modulationOscillatorPitch_ = 1.0f;
    rig.compute(0);
    EXPECT_EQ(rig.word(0, 0, W::MOD_OSC_PITCH), 41516);
}

// Interpolating between zero points gives value 0 for any note, and value 0 is the middle of the
// word range, 32767.
TEST(VoiceFrame, MissingTuningDataGivesCentreWordsNotGarbage) {
    Rig rig{PLAIN};
    *rig.tuning = TuningData{};  // no tuning file: every point zero
    rig.voices[0].note_ = 64.0f;
    rig.compute(0);
    EXPECT_EQ(rig.word(0, 0, W::OSC1_PITCH), 32767);
    EXPECT_EQ(rig.word(0, 0, W::OSC2_PITCH), 32767);
}

// In normal play the voice's own detune is scaled by the detune setting: 60 + 0.5 x 1 = 60.5. With
// mono on, that 0.5 drops out and oscillator 1 is moved by 0.1 instead.
TEST(VoiceFrame, MonoIgnoresTheVoiceDetuneAndSplitsTheOscillators) {
    Rig rig{PLAIN};
    linearTuning(*rig.tuning);
    rig.timbreA.voiceControlDetune_ = 1.0f;
    rig.voices[0].note_ = 60.0f;
    rig.voices[0].oscDetune_ = 0.5f;
    rig.compute(0);
    EXPECT_EQ(rig.word(0, 0, W::OSC1_PITCH), 27995);  // 60.5

    rig.timbreA.mono_ = 1;
    rig.compute(0);
    EXPECT_EQ(rig.word(0, 0, W::OSC1_PITCH), 27868);  // 60 + 0.1
}

// The first compute leaves the glide at note 60. After the jump, frame 0 must already carry the
// word of note 72 and the glide must hold exactly 72, for a time of zero must not leave a
// remainder or divide badly in any type.
TEST(VoiceFrame, GlideTimeZeroJumpsForEveryGlideType) {
    for (int type : {0, 1, 2}) {
        Rig rig{PLAIN};
        linearTuning(*rig.tuning);
        rig.timbreA.oscillator1Glide_ = 1;
        rig.timbreA.glideType_ = type;
        rig.voices[0].note_ = 60.0f;
        rig.compute(0);
        rig.voices[0].note_ = 72.0f;
        rig.compute(0);
        EXPECT_EQ(rig.word(0, 0, W::OSC1_PITCH), 31654) << "type " << type;
        EXPECT_FLOAT_EQ(rig.voices[0].glide_.currentNote_, 72.0f);
    }
}

TEST(VoiceFrame, ConstantRateGlideMovesTwelveSemitonesPerGlideTime) {
    Rig rig{PLAIN};
    rig.timbreA.oscillator1Glide_ = 1;
    rig.timbreA.glideTime_ = 1.0f;
    rig.voices[0].note_ = 72.0f;
    rig.voices[0].glide_.currentNote_ = 60.0f;
    rig.compute(0);
    EXPECT_NEAR(rig.voices[0].glide_.currentNote_, 60.0f + 24.0f * 12.0f / 24000.0f, 1e-4f);
}

TEST(VoiceFrame, FilterCutoffReadsTheCalibratedTable) {
    Rig rig{PLAIN};
    auto& lut = rig.calibration.voices[0].vcf1Lut;
    // Each entry holds its own index, so the cutoff word tells directly which table position was
    // read.
    for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<std::uint16_t>(i);
    rig.timbreA.filter1Cutoff_ = 0.0f;
    rig.voices[0].note_ = 60.0f;
    rig.compute(0);
    EXPECT_EQ(rig.word(0, 0, W::FILTER1_CUTOFF), 0);

    rig.timbreA.filter1Cutoff_ = 1.0f;  // note 135.07, just below the top of the table
    rig.compute(0);
    EXPECT_EQ(rig.word(0, 0, W::FILTER1_CUTOFF), 16382);

    rig.timbreA.filter1Cutoff_ = 0.5f;
    rig.compute(0);
    const std::uint16_t centre = rig.word(0, 0, W::FILTER1_CUTOFF);
    EXPECT_NEAR(centre, 8190, 2);
    rig.timbreA.filter1KbTrack_ = 1.0f;
    rig.voices[0].note_ = 72.0f;  // an octave up, tracked fully
    rig.compute(0);
    // One octave at full tracking moves the position by 12 x 0.008361944 of the range, about 1644
    // entries. The 2 allows for cutting both positions to whole numbers.
    EXPECT_NEAR(rig.word(0, 0, W::FILTER1_CUTOFF) - centre, 12.0f * 0.008361944f * 16383.0f, 2.0f);
}

// setGate moves both envelopes into attack at once, before any compute. Row 66 follows the gate
// for as long as it is held, while row 67 is a trigger that drops after five periods.
TEST(VoiceGate, GateEdgesRaiseTheFlagsOnceAndTriggerForFivePeriods) {
    Rig rig{PLAIN};
    VoiceControlBlock& v = rig.voices[3];
    v.setGate(true);
    EXPECT_EQ(v.vcaEnvelope_.stage_, Orvo::OnePole::STAGE_ATTACK);
    EXPECT_EQ(v.filterEnvelope_.stage_, Orvo::OnePole::STAGE_ATTACK);
    for (int period = 0; period < 7; ++period) {
        rig.compute(3);
        EXPECT_FLOAT_EQ(rig.source(3, 67, 12), period < 5 ? 1.0f : 0.0f) << period;
        EXPECT_FLOAT_EQ(rig.source(3, 66, 0), 1.0f);
    }
    // After seven periods the gate-on flag still reads 1, so compute leaves it standing for
    // whoever consumes it.
    EXPECT_EQ(rig.rows->gateOn[3], 1);
    EXPECT_EQ(rig.rows->gateOff[3], 0);

    v.setGate(false);
    rig.compute(3);
    EXPECT_EQ(rig.rows->gateOff[3], 1);
    EXPECT_FLOAT_EQ(rig.source(3, 66, 0), 0.0f);
    EXPECT_EQ(v.vcaEnvelope_.stage_, Orvo::OnePole::STAGE_RELEASE);
}

// The second call sets the count back to five rather than adding to what is left. Adding would
// keep the row at 1 up to period 9, which is why the loop runs to ten.
TEST(VoiceGate, ASecondGateWithinTheTriggerRestartsTheCount) {
    Rig rig{PLAIN};
    rig.voices[0].setGate(true);
    for (int period = 0; period < 10; ++period) {
        rig.compute(0);
        // Restarted after period 2, so periods 3 to 7 are the five of the second call.
        EXPECT_FLOAT_EQ(rig.source(0, 67, 0), period < 8 ? 1.0f : 0.0f) << period;
        if (period == 2) rig.voices[0].setGate(true);
    }
}

TEST(VoiceGate, GateWordBitsAndLfoRestarts) {
    Rig rig{PLAIN};
    auto& gateWord = rig.hardware->words_.gateWord_;
    // Starting with all bits set makes cleared bits visible. Voice v has bits v, v + 8 and v + 16,
    // here 2, 10 and 18, and the other voices' bits must stay as they were.
    gateWord = 0xffffffffu;
    rig.timbreA.modulationOscillatorKbReset_ = 0;
    rig.timbreA.lfo1KbReset_ = 1;
    rig.timbreA.lfo1GlobalPerVoice_ = 1;  // per voice
    rig.timbreA.lfo2KbReset_ = 1;         // global: a voice gate does not restart it
    rig.timbreA.pitchLfoEnvelope_ = 1;
    rig.voices[2].setGate(true);
    EXPECT_EQ(gateWord, 0xffffffffu & ~((1u << 2) | (1u << 10) | (1u << 18)));
    EXPECT_EQ(rig.voices[2].lfo1_.resetRequest_, 1);
    EXPECT_EQ(rig.voices[2].lfo2_.resetRequest_, 0);
    EXPECT_EQ(rig.voices[2].pitchLfo_.resetRequest_, 1);

    // With key reset on, a gate-on sets bit 18, and the gate-off that follows clears it again
    // although the setting has not changed. Bits 2 and 10 remain cleared through both.
    rig.timbreA.modulationOscillatorKbReset_ = 1;
    rig.voices[2].setGate(true);
    EXPECT_EQ(gateWord & (1u << 18), 1u << 18);
    rig.voices[2].setGate(false);
    EXPECT_EQ(gateWord, 0xffffffffu & ~((1u << 2) | (1u << 10) | (1u << 18)));
}

TEST(VoiceGate, SustainPedalKeepsTheEnvelopesRunning) {
    Rig rig{PLAIN};
    VoiceControlBlock& v = rig.voices[0];
    v.setGate(true);
    // Six periods use up the five trigger periods of the gate-on, so the 1 in row 67 at the end
    // must come from the gate-off call.
    for (int i = 0; i < 6; ++i) rig.compute(0);
    rig.timbreA.sustainPedalDown_ = 1;
    rig.timbreA.sustainOn_ = 1;
    // The pedal holds back only the envelope's release. The gate itself drops to 0 and the
    // gate-off flag is raised as for any other note end.
    v.setGate(false);
    rig.compute(0);
    EXPECT_NE(v.vcaEnvelope_.stage_, Orvo::OnePole::STAGE_RELEASE);
    EXPECT_NE(v.vcaEnvelope_.stage_, Orvo::OnePole::STAGE_IDLE);
    EXPECT_EQ(v.gate_, 0);
    EXPECT_EQ(rig.rows->gateOff[0], 1);
    EXPECT_FLOAT_EQ(rig.source(0, 67, 0), 1.0f);
}

TEST(VoiceSwitches, SwitchBytesCarryTheVoicesBits) {
    Rig rig{PLAIN};
    auto& bytes = rig.hardware->switchBytes_;
    bytes.fill(0);
    bytes[17] = 0x5a;
    // Byte 18 starts full so that clearing bit 6 shows, while the zeroed bytes show bits being
    // set. Voice 6 belongs to timbre B after the split at 4, so B's settings must decide its bits.
    bytes[18] = 0xff;
    rig.timbreB.fmSwitch2_ = 1;
    rig.timbreB.modulationOscillatorUnipolar_ = 0;
    rig.timbreB.filter1HighPass_ = 1;
    rig.timbreB.modOscWaveSwitches_ = {1, 0, 0, 1};
    rig.split(4);
    rig.compute(6);
    EXPECT_EQ(bytes[0], 1u << 6);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[9], 1u << 6);
    EXPECT_EQ(bytes[12], 1u << 6);
    EXPECT_EQ(bytes[13], 0);
    EXPECT_EQ(bytes[14], 1u << 6);
    EXPECT_EQ(bytes[15], 1u << 6);
    EXPECT_EQ(bytes[16], 0);
    EXPECT_EQ(bytes[17], 0x5a);  // the engine's control byte is not touched
    EXPECT_EQ(bytes[18], 0xff & ~(1u << 6));
}

// In mode 3 the first voice of the timbre syncs to itself, as voice 2 does in mode 1, with only
// its own bit in the second word. Voices 5 to 7 carry the bit of voice 4 in both words, not their
// own and not that of voice 0.
TEST(VoiceSwitches, UnisonSyncFollowsTheTimbresOwnFirstVoice) {
    Rig rig{{.voicesOfA = 4, .plainSound = true}};  // timbre B owns voices 4 to 7
    rig.timbreB.oscillatorsSyncMode_ = 3;
    rig.timbreA.oscillatorsSyncMode_ = 1;
    rig.period();
    const auto& words = rig.hardware->words_;
    EXPECT_EQ(words.syncA_[4], 0);
    EXPECT_EQ(words.syncB_[4], 1u << 4);
    for (int v : {5, 6, 7}) {
        EXPECT_EQ(words.syncA_[v], 1u << 4) << v;
        EXPECT_EQ(words.syncB_[v], 1u << 4) << v;
    }
    EXPECT_EQ(words.syncA_[2], 0);
    EXPECT_EQ(words.syncB_[2], 1u << 2);
    rig.timbreA.oscillatorsSyncMode_ = 0;
    rig.period();
    EXPECT_EQ(words.syncB_[2], 0);
}

// The slew covers 24 x 0.02084 = 0.50016 and so reaches 0.5 within one period. The note then
// starts in that same call without counting down from 3, at pitch 48 + 7 = 55.
TEST(VoicePending, WithoutStealFadeStartsWhenTheVelocitySlewSettles) {
    Rig rig{PLAIN};
    VoiceControlBlock& v = rig.voices[1];
    v.stealFade_ = 0;
    v.pendingCount_ = 3;
    v.velocitySlew_.target_ = 0.5f;  // 24 steps of 0.02084
    v.pendingNote_.note_ = 48.0f;
    v.pendingNote_.interval_ = 7.0f;
    v.pendingNote_.vcaVelocity_ = 0.5f;
    v.pendingNote_.timbre_ = &rig.timbreA;
    rig.compute(1);
    EXPECT_EQ(v.pendingCount_, 0);
    EXPECT_EQ(v.gate_, 1);
    EXPECT_FLOAT_EQ(v.note_, 55.0f);
}

// The old note must be silent before owner and settings change, or the switch would be heard. The
// calls go: fade to about 0.5, fade to 0 and load with the count at 2, then 1, then 0 with the
// gate on.
TEST(VoicePending, WithStealFadeWaitsForSilenceThenThreePeriods) {
    Rig rig{{.voicesOfA = 4, .plainSound = true}};
    VoiceControlBlock& v = rig.voices[2];
    for (int i = 0; i < 3; ++i) rig.compute(2);     // fade level up at 1
    rig.voices[4].lfo1_.phaseAccumulator_ = 1.25f;  // timbre B's first voice
    rig.timbreB.lfo1GlobalPerVoice_ = 0;            // global: the joining voice takes its phase
    rig.timbreB.lfo2GlobalPerVoice_ = 1;
    v.lfo2_.phaseAccumulator_ = 0.5f;
    v.stealFade_ = 1;
    v.pendingCount_ = 3;
    v.pendingNote_.note_ = 50.0f;
    v.pendingNote_.timbre_ = &rig.timbreB;
    v.pendingNote_.owner_ = 1;

    rig.compute(2);  // fades to 0.5
    EXPECT_EQ(v.pendingCount_, 3);
    rig.compute(2);  // fades to 0: the note is loaded
    EXPECT_EQ(v.owner_, 1);
    EXPECT_EQ(v.timbre_, &rig.timbreB);
    EXPECT_FLOAT_EQ(v.lfo1_.phaseAccumulator_, 1.25f);
    EXPECT_FLOAT_EQ(v.lfo2_.phaseAccumulator_, 0.5f);
    EXPECT_EQ(v.pendingCount_, 2);
    EXPECT_EQ(v.gate_, 0);
    rig.compute(2);
    EXPECT_EQ(v.gate_, 0);
    rig.compute(2);
    EXPECT_EQ(v.pendingCount_, 0);
    EXPECT_EQ(v.gate_, 1);
    EXPECT_FLOAT_EQ(v.note_, 50.0f);
    rig.compute(2);
    EXPECT_FLOAT_EQ(v.fadeSlew_.target_, 1.0f);
}

// With the fade level already 0, the first call loads the note, so the gate opens on the third
// call instead of the fourth.
TEST(VoicePending, AVoiceThatNeverPlayedStartsTheNoteHandedToIt) {
    Rig rig{PLAIN};
    VoiceControlBlock& v = rig.voices[3];
    // Still on timbre A's settings from the start; a steal start hands it to timbre B.
    EXPECT_EQ(v.timbre_, &rig.timbreA);
    v.stealFade_ = 1;
    v.pendingCount_ = 3;
    v.pendingNote_.note_ = 62.0f;
    v.pendingNote_.vcaVelocity_ = 1.0f;
    v.pendingNote_.timbre_ = &rig.timbreB;
    v.pendingNote_.owner_ = 1;

    rig.compute(3);  // silent until then: the fade level is already 0
    EXPECT_EQ(rig.word(0, 3, W::VCA_PAN_P), 0);
    EXPECT_EQ(rig.word(0, 3, W::VCA_PAN_1_MINUS_P), 0);
    EXPECT_EQ(v.timbre_, &rig.timbreB);
    EXPECT_EQ(v.pendingCount_, 2);
    rig.compute(3);
    rig.compute(3);
    EXPECT_EQ(v.pendingCount_, 0);
    EXPECT_EQ(v.gate_, 1);
    EXPECT_FLOAT_EQ(v.note_, 62.0f);
}

// At 120 bpm a whole note lasts 240 / 120 = 2 s, hence 0.5 Hz. The pitch LFO's pushed knob must
// still end at 1000 Hz, and the rate stored in the voice is also the one its LFO runs at.
TEST(VoiceRates, LfoRatesIncludeTheirModulationAndAreClamped) {
    Rig rig{PLAIN};
    rig.timbreA.lfo1Rate_ = 0.5f;  // position 500 of 0 .. 1000
    rig.timbreA.lfo2Sync_ = 1;
    rig.timbreA.lfo2SyncType_ = 1;
    rig.timbreA.lfo2Rate_ = 0.5f;    // a whole note at 120 bpm
    rig.setDestination(0, 5, 3.0f);  // the pitch LFO knob pushed past its end
    rig.timbreA.pitchLfoRateLowLimit_ = 1000.0f;
    rig.compute(0);
    EXPECT_NEAR(rig.voices[0].lfo1RateHz_, 88.388f, 0.001f);
    EXPECT_FLOAT_EQ(rig.voices[0].lfo1_.rate_, rig.voices[0].lfo1RateHz_);
    EXPECT_FLOAT_EQ(rig.voices[0].lfo2RateHz_, 0.5f);
    EXPECT_FLOAT_EQ(rig.voices[0].pitchLfoRateHz_, 1000.0f);
}

// The attack time is 0.5 + 10 x 0.05 = 1 s, which is 1 / 24000 per frame. The other two rows
// overshoot on purpose: sustain stops at 1, and a release far below zero stops at 0.001 s, so the
// time never reaches zero or less.
TEST(VoiceRates, EnvelopeTimesComeFromSettingsPlusTenTimesTheirRows) {
    Rig rig{PLAIN};
    rig.timbreA.vcaEnvelopeAttack_ = 0.5f;
    rig.setDestination(0, 42, 0.05f);
    rig.setDestination(0, 44, 2.0f);
    rig.setDestination(0, 41, -3.0f);
    rig.compute(0);
    EXPECT_FLOAT_EQ(rig.voices[0].vcaEnvelope_.attackTime_, 1.0f);
    EXPECT_FLOAT_EQ(rig.voices[0].vcaEnvelope_.attackIncrement_, 1.0f / 24000.0f);
    EXPECT_FLOAT_EQ(rig.voices[0].vcaEnvelope_.sustain_, 1.0f);
    EXPECT_FLOAT_EQ(rig.voices[0].filterEnvelope_.releaseTime_, 0.001f);
}

TEST(VoiceSources, SourceRowsOfAFrame) {
    Rig rig{PLAIN};
    VoiceControlBlock& v = rig.voices[0];
    rig.timbreA.macro_ = 0.25f;
    rig.timbreA.modWheel_ = 1.0f;
    rig.timbreA.lfo1Amount_ = 0.5f;
    rig.timbreA.lfo1Waveshape_ = 1;  // ramp from the phase the previous step left
    v.randomUni_[3] = 0.75f;
    v.randomBi_[15] = -0.5f;
    v.note_ = 60.0f;
    rig.compute(0);
    EXPECT_FLOAT_EQ(rig.source(0, 2, 0), 0.5f);  // ramp at phase 0 is 1
    EXPECT_FLOAT_EQ(rig.source(0, 1, 0), 0.5f);
    EXPECT_FLOAT_EQ(rig.source(0, 13, 4), 0.75f);
    EXPECT_FLOAT_EQ(rig.source(0, 38, 4), -0.5f);
    EXPECT_FLOAT_EQ(rig.source(0, 41, 9), 0.0f);  // note 60
    // Macro and mod wheel each fill two rows, the value itself and 2 x value - 1. The macro's 0.25
    // gives 0.25 and -0.5, and the wheel's 1 gives 1 in both.
    EXPECT_FLOAT_EQ(rig.source(0, 44, 1), 0.25f);
    EXPECT_FLOAT_EQ(rig.source(0, 45, 1), -0.5f);
    EXPECT_FLOAT_EQ(rig.source(0, 46, 1), 1.0f);
    EXPECT_FLOAT_EQ(rig.source(0, 47, 1), 1.0f);
}

TEST(VoiceCalDac, RecordsOnlyWhatTheDacAccepted) {
    Rig rig{PLAIN};
    static int calls = 0;
    static int lastRegister = 0;
    static int result = 0;
    // The lambda captures nothing and works on static counters, so it can be used as a plain
    // function. Statics outlive a single check, hence the resets by hand further down.
    auto writer = [](int voice, int reg, int) {
        ++calls;
        lastRegister = reg + 100 * voice;
        return result;
    };
    VoiceControlBlock& v = rig.voices[5];
    v.dacWriter_ = writer;
    auto& calDac = rig.calibration.voices[5].calDac;

    // Only the low eight bits are recorded, so 0x1ab is kept as 0xab. The value 510 stands for
    // voice 5 and register 10.
    EXPECT_TRUE(v.writeCalDac(2, 0x1ab));
    EXPECT_EQ(lastRegister, 510);
    EXPECT_EQ(calDac[2], 0xab);

    result = -1;  // a failed write must not end up in a saved calibration
    EXPECT_FALSE(v.writeCalDac(2, 0x12));
    EXPECT_EQ(calDac[2], 0xab);

    result = 0;
    calls = 0;
    // Channels run from 0 to 7. Numbers on either side are refused before the writer is called, so
    // the call count stays 0.
    for (int channel : {-1, 8}) EXPECT_FALSE(v.writeCalDac(channel, 7));
    EXPECT_EQ(calls, 0);
}

TEST(VoiceCalDac, AbsentTrimDacRecordsNothing) {
    testsupport::TempRoot root;
    // Open DAC handles and the simulated bus are shared by the whole program, so both are reset
    // before and after the test.
    closeVoiceDacs();
    platform::simI2c().reset();
    Rig rig{PLAIN};
    VoiceControlBlock& v = rig.voices[6];
    v.dacWriter_ = writeVoiceDac;
    auto& calDac = rig.calibration.voices[6].calDac;
    const auto before = calDac[3];
    platform::simI2c().setDevicePresent(1, 0x4A, false);
    // The XOR with a nonzero constant makes the attempted value differ from the stored one, so a
    // wrongly recorded write could not go unnoticed.
    EXPECT_FALSE(v.writeCalDac(3, before ^ 0x5a));
    EXPECT_EQ(calDac[3], before);
    platform::simI2c().setDevicePresent(1, 0x4A, true);
    EXPECT_TRUE(v.writeCalDac(3, 0x5a));
    EXPECT_EQ(calDac[3], 0x5a);
    EXPECT_EQ(platform::simI2c().dacChannel(1, 0x4A, 3), 0x5a);
    closeVoiceDacs();
    platform::simI2c().reset();
}

TEST(VoicePerformance, EightVoicesComputeWithoutAllocating) {
    Rig rig{PLAIN};
    for (auto& v : rig.voices) v.setGate(true);
    rig.timbreA.lfo1Waveshape_ = 8;
    rig.timbreA.lfo2Waveshape_ = 6;
    // One period runs before the scope opens, so work done only when notes start is not counted.
    // The ten measured periods stand for steady playing.
    rig.period();
    testsupport::RealTimeScope scope;
    for (int i = 0; i < 10; ++i) rig.period();
    EXPECT_TRUE(scope.clean()) << scope.describe();
}

}  // namespace
