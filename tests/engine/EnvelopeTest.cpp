/*
 * Checks the engine's envelope generator in two ways. The first tests drive one envelope through
 * its gate and block functions and compare stages, positions and levels with values worked out by
 * hand for straight segments. The later ones run the engine's block function beside a plain
 * per-sample stage machine, starting both from equal states and feeding them the same gates, and
 * demand equal bits in output and state after each block. The curve tables are shared by the whole
 * suite and have to be built before an envelope is processed.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/CurveTables.h"
#include "engine/Envelope.h"

namespace {

using Orvo::OnePole;
using Block = std::array<float, Orvo::ENVELOPE_BLOCK>;

class Envelope : public ::testing::Test {
  protected:
    // GoogleTest calls this once, before the first fixture object exists. The reference below
    // reads the curve tables directly, so it too depends on this having run.
    static void SetUpTestSuite() { buildCurveTables(); }

    // Straight segments of 0.01 s (ten blocks) each, sustain 0.5.
    Envelope() {
        // Curve 0 is the straight line, which lets the tests predict levels by counting samples:
        // 0.01 s is 240 samples, so each one moves the position by 1/240.
        env.attackCurve_ = env.decayCurve_ = env.releaseCurve_ = 0.0f;
        Orvo::setEnvelopeTimes(env, 0.01f, 0.01f, 0.5f, 0.01f);
        Orvo::settleEnvelope(env);
    }

    // Two fields carry the gate. gateHeld_ keeps the key's state, which a looping release looks at
    // to decide between a new attack and idle, while request_ is the one-off event that
    // applyGateRequest turns into a stage change and resets to REQUEST_NONE.
    void gate(bool on) {
        env.gateHeld_ = on ? 1 : 0;
        env.request_ = on ? OnePole::REQUEST_GATE_ON : OnePole::REQUEST_GATE_OFF;
        Orvo::applyGateRequest(env);
    }

    // Each block overwrites the same buffer, so only the last one is returned; element 23 is then
    // the newest sample. Tests that look at env.level_ see the level before smoothing, not the
    // output.
    Block run(int blocks = 1) {
        Block out{};
        for (int i = 0; i < blocks; ++i) Orvo::processEnvelope(env, out);
        return out;
    }

    OnePole env;
};

TEST_F(Envelope, StaysIdleUntilGated) {
    EXPECT_EQ(env.stage_, OnePole::STAGE_IDLE);
    const Block out = run();
    EXPECT_FLOAT_EQ(out[23], 0.0f);
}

TEST_F(Envelope, RunsAttackDecaySustainReleaseBlockByBlock) {
    gate(true);
    const Block first = run();
    // Level n/240 through the smoother y = 0.1 level + 0.9 y.
    EXPECT_FLOAT_EQ(first[0], 0.0f);
    EXPECT_FLOAT_EQ(first[1], 0.1f / 240.0f);
    EXPECT_FLOAT_EQ(first[2], 0.1f * 2.0f / 240.0f + 0.9f * first[1]);
    EXPECT_EQ(env.stage_, OnePole::STAGE_ATTACK);

    // The level is read before the position moves, so after 216 samples the last level comes from
    // step 215, not 216.
    run(8);  // blocks 2-9: 216 samples of attack so far
    EXPECT_EQ(env.stage_, OnePole::STAGE_ATTACK);
    EXPECT_NEAR(env.level_, 215.0f / 240.0f, 1e-4f);
    run();  // block 10 reaches the top
    EXPECT_NEAR(env.level_, 1.0f, 0.01f);
    // Sample 240 reads the top and switches the stage, so block 11 spends one sample on the attack
    // and the other 23 in the decay. The tolerance of 0.01 covers a step more or less from
    // rounding in the summed increments.
    run();
    EXPECT_EQ(env.stage_, OnePole::STAGE_DECAY);
    EXPECT_NEAR(env.level_, 1.0f - 0.5f * 23.0f / 240.0f, 0.01f);

    // The decay needs 241 samples, 240 steps and the one that finds the position at zero. With 23
    // done, these 240 more are enough to reach sustain.
    run(10);
    EXPECT_EQ(env.stage_, OnePole::STAGE_SUSTAIN);
    // The smoother keeps 0.9 of its distance per sample, so 72 samples shrink what is left of the
    // lag to about 0.0005 of its size before the output is compared.
    const Block sustain = run(3);
    EXPECT_NEAR(sustain[23], 0.5f, 1e-3f);

    env.sustain_ = 0.25f;  // read afresh every sample
    run(2);
    EXPECT_FLOAT_EQ(env.level_, 0.25f);

    gate(false);
    EXPECT_EQ(env.stage_, OnePole::STAGE_RELEASE);
    EXPECT_NEAR(env.position_, 0.25f, 1e-4f);  // a quarter of the release time is left
    // From position 0.25 the release has 60 steps to go. Two blocks are 48 samples and leave it
    // running; the third passes step 60, where the stage turns idle and the level is set to
    // exactly 0.
    run(2);
    EXPECT_EQ(env.stage_, OnePole::STAGE_RELEASE);
    run(1);
    EXPECT_EQ(env.stage_, OnePole::STAGE_IDLE);
    EXPECT_FLOAT_EQ(env.level_, 0.0f);
}

// The expected levels for curves -1 and 1 add up to 1, as the two shapes mirror each other around
// the midpoint. The last sample read is at 119/240 = 0.4958, so the straight line already uses
// 0.0042 of the 0.005 tolerance.
TEST_F(Envelope, CurveShapesTheAttack) {
    struct Case {
        float curve;
        float levelAtHalf;
    };
    // Row 0 (curve -1) rises fast, row 200 (curve 1) slow; curve 0 is the straight line.
    for (const Case c : {Case{-1.0f, 0.9569f}, Case{0.0f, 0.5f}, Case{1.0f, 0.0431f}}) {
        OnePole e;
        e.attackCurve_ = c.curve;
        Orvo::setEnvelopeTimes(e, 0.01f, 0.01f, 0.5f, 0.01f);
        e.request_ = OnePole::REQUEST_GATE_ON;
        Orvo::applyGateRequest(e);
        Block out{};
        for (int i = 0; i < 5; ++i) Orvo::processEnvelope(e, out);
        EXPECT_NEAR(e.level_, c.levelAtHalf, 0.005f) << c.curve;  // sample 119 of 240
    }
}

TEST_F(Envelope, GateOnInSustainNeedsMultiTrigger) {
    gate(true);
    // Attack and decay take 241 samples each, 482 together, so 25 blocks (600 samples) end well
    // inside sustain.
    run(25);
    ASSERT_EQ(env.stage_, OnePole::STAGE_SUSTAIN);
    gate(true);
    EXPECT_EQ(env.stage_, OnePole::STAGE_SUSTAIN);

    env.multiTrigger_ = 1;
    gate(true);
    EXPECT_EQ(env.stage_, OnePole::STAGE_ATTACK);
    EXPECT_FLOAT_EQ(env.position_, 0.0f);
}

// Without startFromCurrentLevel_ a new attack begins at position 0 even though the release is
// still sounding. With it, the position has to be the point on the attack curve that gives the
// present level, so curve 0.6 is used to show that the curve is taken into account.
TEST_F(Envelope, GateOnInReleaseRestartsFromZeroOrFromTheCurrentLevel) {
    gate(true);
    run(25);
    gate(false);
    run(2);
    const float level = env.level_;
    ASSERT_GT(level, 0.1f);

    gate(true);
    EXPECT_EQ(env.stage_, OnePole::STAGE_ATTACK);
    EXPECT_FLOAT_EQ(env.position_, 0.0f);

    gate(false);
    // Two blocks into a release from 0.5 the level is about 0.5 - 47/240 = 0.304. It is put back
    // by hand so that the second gate-on starts from a known level.
    env.level_ = level;
    env.attackCurve_ = 0.6f;
    env.startFromCurrentLevel_ = 1;
    gate(true);
    Block out{};
    // A block size of 1 limits the call to a single sample though the buffer holds 24. That sample
    // reads the level at the starting position, before the attack has moved on.
    env.blockSize_ = 1;
    Orvo::processEnvelope(env, out);
    EXPECT_NEAR(env.level_, level, 1e-3f);  // no jump
}

TEST_F(Envelope, SustainOneKeepsTheDecayFlat) {
    env.sustain_ = 1.0f;
    gate(true);
    run(11);
    ASSERT_EQ(env.stage_, OnePole::STAGE_DECAY);
    // With sustain 1 the decay has no distance to cover. Nine blocks add 216 samples to the 23
    // already spent, 239 of the 241, so every check still falls inside the decay stage.
    for (int i = 0; i < 9; ++i) {
        run();
        EXPECT_FLOAT_EQ(env.level_, 1.0f);
    }
}

// With sustain 0.5 one cycle takes about 241 samples of attack, 241 of decay and 121 of release,
// so the 4,800 samples here go round nearly eight times. The stage is looked at only at block
// ends.
TEST_F(Envelope, LoopNeverRestsAtSustainWhileTheGateIsHeld) {
    env.loop_ = 1;
    gate(true);
    for (int i = 0; i < 200; ++i) {
        run();
        EXPECT_NE(env.stage_, OnePole::STAGE_SUSTAIN);
        EXPECT_NE(env.stage_, OnePole::STAGE_IDLE);
    }
    gate(false);
    // A release from full level needs 241 samples, so 15 blocks (360) reach idle from wherever in
    // the cycle the gate was let go.
    run(15);
    EXPECT_EQ(env.stage_, OnePole::STAGE_IDLE);
}

TEST_F(Envelope, GateOffInIdleOrReleaseChangesNothing) {
    gate(false);
    EXPECT_EQ(env.stage_, OnePole::STAGE_IDLE);
    gate(true);
    run(3);
    gate(false);
    const float position = env.position_;
    // The position has to move between the two gate-offs; otherwise a second one that started the
    // release afresh from the level could go unnoticed.
    run();
    const float stepped = env.position_;
    gate(false);
    EXPECT_EQ(env.stage_, OnePole::STAGE_RELEASE);
    EXPECT_FLOAT_EQ(env.position_, stepped);
    EXPECT_LT(stepped, position);
    EXPECT_EQ(env.request_, OnePole::REQUEST_NONE);
}

// The envelope block against a sample-by-sample stage machine kept here as the reference: the
// output, the state and the smoother must match bit for bit after every block, over stage
// changes, loops, sustain, release, retriggers, zero-length stages and extreme rates.
void referenceBlock(OnePole& env, std::span<float> out) {
    // The shorter of buffer and block size wins: 5 samples for a buffer of 5 and a block of 24,
    // and none for a block size of 0. Samples past the count are left as they were.
    const std::size_t count = std::min(out.size(), static_cast<std::size_t>(env.blockSize_));
    const float* attackRow = curveRow(expCurveTable, curveRowForShape(env.attackCurve_));
    const float* decayRow = curveRow(expCurveTable, curveRowForShape(env.decayCurve_));
    const float* releaseRow = curveRow(expCurveTable, curveRowForShape(env.releaseCurve_));
    for (std::size_t i = 0; i < count; ++i) {
        switch (env.stage_) {
            case OnePole::STAGE_ATTACK:
                env.level_ = readCurveRow(attackRow, env.position_);
                // The sample that reads the end of the curve also changes the stage, and the next
                // sample is the first of the new one. A stage of N steps therefore lasts N + 1
                // samples, which the block version has to reproduce.
                if (env.position_ >= 1.0f) {
                    env.position_ = 1.0f;
                    env.stage_ = OnePole::STAGE_DECAY;
                } else {
                    env.position_ += env.attackIncrement_;
                }
                break;
            case OnePole::STAGE_DECAY:
                env.level_ =
                    env.sustain_ + readCurveRow(decayRow, env.position_) * (1.0f - env.sustain_);
                if (env.position_ <= 0.0f) {
                    if (env.loop_ != 0) {
                        env.stage_ = OnePole::STAGE_RELEASE;
                        // The inverse curve gives the release position whose level equals the
                        // present one, so the loop goes on without a jump: level 0.5 on a straight
                        // curve becomes position 0.5.
                        env.position_ = readCurve(logCurveTable, env.releaseCurve_, env.level_);
                    } else {
                        env.stage_ = OnePole::STAGE_SUSTAIN;
                    }
                } else {
                    env.position_ -= env.decayIncrement_;
                }
                break;
            case OnePole::STAGE_SUSTAIN:
                env.level_ = env.sustain_;
                break;
            case OnePole::STAGE_RELEASE:
                env.level_ = readCurveRow(releaseRow, env.position_);
                if (env.position_ <= 0.0f) {
                    if (env.loop_ != 0 && env.gateHeld_ != 0) {
                        env.stage_ = OnePole::STAGE_ATTACK;
                        env.position_ = 0.0f;
                    } else {
                        env.stage_ = OnePole::STAGE_IDLE;
                        // Set in the same sample, so the smoother takes in 0 rather than whatever
                        // the release curve gave at its end.
                        env.level_ = 0.0f;
                    }
                } else {
                    env.position_ -= env.releaseIncrement_;
                }
                break;
            // Idle and unknown stages keep the level they were left with. The smoother below still
            // runs, so the output goes on moving towards that level.
            default:
                break;
        }
        env.y_ = env.a_ * env.level_ + env.b_ * env.y_;
        env.lastOutput_ = env.y_;
        out[i] = env.y_;
    }
}

// Comparing bit patterns lets two identical NaNs match, which == would refuse, and tells -0.0 from
// 0.0.
std::uint32_t bits(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

struct Shape {
    const char* name;
    float attack, decay, sustain, release;  // seconds, sustain level
    float attackCurve, decayCurve, releaseCurve;
    std::uint8_t loop, multiTrigger, fromLevel;
    int blockSize;
};

// A gate event before block `block`.
struct Gate {
    int block;
    bool on;
};

// Two envelopes that must start equal and receive the same gates; only the function that processes
// the block differs. Gate handling is engine code on both sides, so a mismatch points at the
// block, and an error in the gate code would not show here.
struct Pair {
    OnePole lanes;
    OnePole reference;

    void apply(const Gate& g) {
        for (OnePole* e : {&lanes, &reference}) Orvo::setEnvelopeGate(*e, g.on);
    }

    // Runs one block on both and reports the first difference.
    ::testing::AssertionResult block(std::size_t outSize) {
        // The fill value reveals writes past the block: with a block size of 1 and 24 samples of
        // buffer, samples 1 to 23 must still be -7 on both sides.
        std::vector<float> a(outSize, -7.0f);
        std::vector<float> b(outSize, -7.0f);
        Orvo::processEnvelope(lanes, a);
        referenceBlock(reference, b);
        for (std::size_t i = 0; i < outSize; ++i) {
            if (bits(a[i]) != bits(b[i])) {
                return ::testing::AssertionFailure()
                       << "sample " << i << ": " << a[i] << " vs " << b[i];
            }
        }
        // The state is compared as well as the output, since a wrong position might be heard only
        // blocks later. A failure's state number follows this order: 0 level, 1 position, 2
        // smoother, 3 last output.
        const float fa[] = {lanes.level_, lanes.position_, lanes.y_, lanes.lastOutput_};
        const float fb[] = {reference.level_, reference.position_, reference.y_,
                            reference.lastOutput_};
        for (std::size_t k = 0; k < std::size(fa); ++k) {
            if (bits(fa[k]) != bits(fb[k])) {
                return ::testing::AssertionFailure()
                       << "state " << k << ": " << fa[k] << " vs " << fb[k];
            }
        }
        if (lanes.stage_ != reference.stage_) {
            return ::testing::AssertionFailure()
                   << "stage " << lanes.stage_ << " vs " << reference.stage_;
        }
        return ::testing::AssertionSuccess();
    }
};

void setUp(OnePole& e, const Shape& s) {
    e.attackCurve_ = s.attackCurve;
    e.decayCurve_ = s.decayCurve;
    e.releaseCurve_ = s.releaseCurve;
    e.loop_ = s.loop;
    e.multiTrigger_ = s.multiTrigger;
    e.startFromCurrentLevel_ = s.fromLevel;
    e.blockSize_ = s.blockSize;
    Orvo::setEnvelopeTimes(e, s.attack, s.decay, s.sustain, s.release);
    Orvo::settleEnvelope(e);
}

TEST_F(Envelope, BlockMatchesTheSampleBySampleStageMachine) {
    const float inf = INFINITY;
    const float nan = NAN;
    // clang-format off
    const Shape shapes[] = {
        // name                  A       D       S      R       curves A, D, R        loop mt lvl block
        {"straight",            0.01f,  0.01f,  0.5f,  0.01f,  0.0f,  0.0f,  0.0f,   0, 0, 0, 24},
        {"curved, looping",     0.003f, 0.002f, 0.3f,  0.004f, -1.0f, 0.37f, 1.0f,   1, 0, 0, 24},
        {"shortest, looping",   0.001f, 0.001f, 0.0f,  0.001f, 0.6f,  -0.6f, -0.2f,  1, 0, 0, 24},
        {"longest",             10.0f,  10.0f,  0.7f,  10.0f,  -0.3f, 0.8f,  0.5f,   0, 0, 0, 24},
        {"sustain one, loop",   0.002f, 0.002f, 1.0f,  0.002f, 0.1f,  0.2f,  0.3f,   1, 0, 0, 24},
        {"zero-length stages",  1e-9f,  1e-9f,  0.4f,  1e-9f,  -1.0f, 1.0f,  0.0f,   1, 0, 0, 24},
        {"infinite rates",      0.0f,   0.0f,   0.4f,  0.0f,   0.5f,  0.5f,  0.5f,   0, 0, 0, 24},
        {"NaN rates and shapes", nan,   nan,    nan,   nan,    nan,   nan,   nan,    1, 0, 0, 24},
        {"shapes out of range", 0.002f, 0.003f, 0.2f,  0.002f, -7.0f, 9.0f,  inf,    1, 0, 0, 24},
        {"retrigger from level",0.004f, 0.003f, 0.6f,  0.005f, 0.9f,  -0.9f, 0.4f,   0, 1, 1, 24},
        {"retrigger, loop",     0.002f, 0.002f, 0.2f,  0.003f, -0.5f, 0.5f,  -0.5f,  1, 1, 1, 24},
        {"one sample a block",  0.0005f,0.0004f,0.5f,  0.0003f,0.2f,  0.1f,  0.7f,   1, 0, 0, 1},
        {"odd block",           0.001f, 0.0012f,0.5f,  0.0011f,-0.4f, 0.3f,  0.2f,   1, 1, 0, 7},
        {"long block",          0.002f, 0.0015f,0.1f,  0.0025f,0.0f,  -1.0f, 1.0f,   1, 0, 1, 70},
        {"empty block",         0.01f,  0.01f,  0.5f,  0.01f,  0.0f,  0.0f,  0.0f,   0, 0, 0, 0},
        {"stages of whole blocks", 0.001f, 0.002f, 0.3f, 0.003f, 0.3f, -0.3f, 0.6f,   1, 0, 0, 24},
        {"negative times",      -0.002f,-0.003f,0.5f,  -0.002f,0.0f,  0.2f,  0.4f,   1, 1, 1, 24},
        {"sustain beyond one",  0.002f, 0.002f, 1.5f,  0.002f, -0.2f, 0.6f,  -0.7f,  1, 1, 1, 24},
        {"steps below rounding",3.0e4f, 3.0e4f, 0.5f,  3.0e4f, 0.0f,  0.5f,  -0.5f,  0, 0, 0, 24},
    };
    // clang-format on
    // On at once, off while running, on again in the release, off, then on to the end.
    const Gate gates[] = {{0, true},   {9, false}, {12, true},  {13, true}, {30, false},
                          {31, false}, {33, true}, {70, false}, {90, true}};
    for (const Shape& s : shapes) {
        // The buffer sizes cover a full common block, one cut short at 5 samples, and one larger
        // than the longest block size in the table, 70.
        for (const std::size_t outSize : {std::size_t{24}, std::size_t{5}, std::size_t{100}}) {
            Pair p;
            setUp(p.lanes, s);
            setUp(p.reference, s);
            std::size_t next = 0;
            for (int block = 0; block < 120; ++block) {
                // Events are consumed in order, so the gate list must stay sorted by block; one
                // placed too late would hold back all those after it. Several events on one block
                // would all be applied before it runs.
                for (; next < std::size(gates) && gates[next].block == block; ++next) {
                    p.apply(gates[next]);
                }
                ASSERT_TRUE(p.block(outSize))
                    << s.name << ", " << outSize << " samples, block " << block;
            }
        }
    }
}

// Stages, positions and levels set directly, as the voice computation and the tests may leave
// them: an unknown stage, positions past either end, a released envelope held at a level.
TEST_F(Envelope, BlockMatchesTheReferenceFromAnyState) {
    struct Start {
        int stage;
        float position;
        float level;
    };
    const Start starts[] = {{OnePole::STAGE_ATTACK, 1.0f, 0.2f},
                            {OnePole::STAGE_ATTACK, 1.5f, 0.2f},
                            {OnePole::STAGE_ATTACK, -3.0f, 0.2f},
                            {OnePole::STAGE_DECAY, 0.0f, 0.9f},
                            {OnePole::STAGE_DECAY, -0.5f, 0.9f},
                            {OnePole::STAGE_RELEASE, 0.0f, 0.3f},
                            {OnePole::STAGE_RELEASE, NAN, 0.3f},
                            {OnePole::STAGE_SUSTAIN, 0.4f, 0.7f},
                            {OnePole::STAGE_IDLE, 0.4f, 0.7f},
                            {7, 0.4f, 0.6f},
                            {-1, 0.4f, 0.6f}};
    for (const Start& st : starts) {
        // With the loop on and the gate held, a release that ends goes back to the attack; with it
        // off, the same start runs out into idle.
        for (const std::uint8_t loop : {0, 1}) {
            Pair p;
            for (OnePole* e : {&p.lanes, &p.reference}) {
                // Times of 0.002 s are 48 steps, so the 144 samples of six blocks can pass through
                // several stage changes. A start far outside the range stays put longer: from -3
                // the attack would need 192 steps to reach the top.
                Orvo::setEnvelopeTimes(*e, 0.002f, 0.002f, 0.25f, 0.002f);
                e->loop_ = loop;
                e->gateHeld_ = 1;
                e->stage_ = st.stage;
                e->position_ = st.position;
                e->level_ = st.level;
                // Starting the smoother away from the level makes the resting stages move too:
                // idle at level 0.7 gives 0.1 * 0.7 + 0.9 * 0.5 = 0.52 on the first sample.
                e->y_ = 0.5f;
            }
            for (int block = 0; block < 6; ++block) {
                ASSERT_TRUE(p.block(24)) << "stage " << st.stage << " at " << st.position
                                         << ", loop " << int{loop} << ", block " << block;
            }
        }
    }
}

}  // namespace
