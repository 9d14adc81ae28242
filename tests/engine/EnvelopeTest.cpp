#include <gtest/gtest.h>

#include <array>

#include "dsp/CurveTables.h"
#include "engine/Envelope.h"

namespace {

using Orvo::OnePole;
using Block = std::array<float, Orvo::ENVELOPE_BLOCK>;

class Envelope : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { buildCurveTables(); }

    // Straight segments of 0.01 s (ten blocks) each, sustain 0.5.
    Envelope() {
        env.attackCurve_ = env.decayCurve_ = env.releaseCurve_ = 0.0f;
        Orvo::setEnvelopeTimes(env, 0.01f, 0.01f, 0.5f, 0.01f);
        Orvo::settleEnvelope(env);
    }

    void gate(bool on) {
        env.gateHeld_ = on ? 1 : 0;
        env.request_ = on ? OnePole::REQUEST_GATE_ON : OnePole::REQUEST_GATE_OFF;
        Orvo::applyGateRequest(env);
    }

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

    run(8);  // blocks 2-9: 216 samples of attack so far
    EXPECT_EQ(env.stage_, OnePole::STAGE_ATTACK);
    EXPECT_NEAR(env.level_, 215.0f / 240.0f, 1e-4f);
    run();  // block 10 reaches the top
    EXPECT_NEAR(env.level_, 1.0f, 0.01f);
    run();
    EXPECT_EQ(env.stage_, OnePole::STAGE_DECAY);
    EXPECT_NEAR(env.level_, 1.0f - 0.5f * 23.0f / 240.0f, 0.01f);

    run(10);
    EXPECT_EQ(env.stage_, OnePole::STAGE_SUSTAIN);
    const Block sustain = run(3);
    EXPECT_NEAR(sustain[23], 0.5f, 1e-3f);

    env.sustain_ = 0.25f;  // read afresh every sample
    run(2);
    EXPECT_FLOAT_EQ(env.level_, 0.25f);

    gate(false);
    EXPECT_EQ(env.stage_, OnePole::STAGE_RELEASE);
    EXPECT_NEAR(env.position_, 0.25f, 1e-4f);  // a quarter of the release time is left
    run(2);
    EXPECT_EQ(env.stage_, OnePole::STAGE_RELEASE);
    run(1);
    EXPECT_EQ(env.stage_, OnePole::STAGE_IDLE);
    EXPECT_FLOAT_EQ(env.level_, 0.0f);
}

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
    run(25);
    ASSERT_EQ(env.stage_, OnePole::STAGE_SUSTAIN);
    gate(true);
    EXPECT_EQ(env.stage_, OnePole::STAGE_SUSTAIN);

    env.multiTrigger_ = 1;
    gate(true);
    EXPECT_EQ(env.stage_, OnePole::STAGE_ATTACK);
    EXPECT_FLOAT_EQ(env.position_, 0.0f);
}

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
    env.level_ = level;
    env.attackCurve_ = 0.6f;
    env.startFromCurrentLevel_ = 1;
    gate(true);
    Block out{};
    env.blockSize_ = 1;
    Orvo::processEnvelope(env, out);
    EXPECT_NEAR(env.level_, level, 1e-3f);  // no jump
}

TEST_F(Envelope, SustainOneKeepsTheDecayFlat) {
    env.sustain_ = 1.0f;
    gate(true);
    run(11);
    ASSERT_EQ(env.stage_, OnePole::STAGE_DECAY);
    for (int i = 0; i < 9; ++i) {
        run();
        EXPECT_FLOAT_EQ(env.level_, 1.0f);
    }
}

TEST_F(Envelope, LoopNeverRestsAtSustainWhileTheGateIsHeld) {
    env.loop_ = 1;
    gate(true);
    for (int i = 0; i < 200; ++i) {
        run();
        EXPECT_NE(env.stage_, OnePole::STAGE_SUSTAIN);
        EXPECT_NE(env.stage_, OnePole::STAGE_IDLE);
    }
    gate(false);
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
    run();
    const float stepped = env.position_;
    gate(false);
    EXPECT_EQ(env.stage_, OnePole::STAGE_RELEASE);
    EXPECT_FLOAT_EQ(env.position_, stepped);
    EXPECT_LT(stepped, position);
    EXPECT_EQ(env.request_, OnePole::REQUEST_NONE);
}

}  // namespace
