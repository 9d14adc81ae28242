#include "engine/Envelope.h"

#include <algorithm>

#include "dsp/CurveTables.h"

namespace Orvo {

namespace {

float increment(const OnePole& env, float seconds) {
    return 1.0f / (seconds * static_cast<float>(env.envelopeSampleRate_));
}

}  // namespace

void setEnvelopeTimes(OnePole& env, float attack, float decay, float sustain, float release) {
    env.attackTime_ = attack;
    env.decayTime_ = decay;
    env.sustain_ = sustain;
    env.releaseTime_ = release;
    env.attackIncrement_ = increment(env, attack);
    env.decayIncrement_ = increment(env, decay);
    env.releaseIncrement_ = increment(env, release);
}

void settleEnvelope(OnePole& env) {
    env.gateHeld_ = 0;
    env.request_ = OnePole::REQUEST_GATE_OFF;
    applyGateRequest(env);
}

void setEnvelopeGate(OnePole& env, bool on) {
    env.gateHeld_ = on ? 1 : 0;
    env.request_ = on ? OnePole::REQUEST_GATE_ON : OnePole::REQUEST_GATE_OFF;
    applyGateRequest(env);
}

void applyGateRequest(OnePole& env) {
    const int request = env.request_;
    env.request_ = OnePole::REQUEST_NONE;
    if (request == OnePole::REQUEST_GATE_ON) {
        if (env.stage_ == OnePole::STAGE_IDLE) {
            env.stage_ = OnePole::STAGE_ATTACK;
            env.position_ = 0.0f;
        } else if (env.stage_ == OnePole::STAGE_RELEASE || env.multiTrigger_ != 0) {
            env.stage_ = OnePole::STAGE_ATTACK;
            // Starting where the attack curve meets the current level avoids a jump.
            env.position_ = env.startFromCurrentLevel_ != 0
                                ? readCurve(logCurveTable, env.attackCurve_, env.level_)
                                : 0.0f;
        }
    } else if (request == OnePole::REQUEST_GATE_OFF) {
        if (env.stage_ >= OnePole::STAGE_ATTACK && env.stage_ <= OnePole::STAGE_SUSTAIN) {
            env.stage_ = OnePole::STAGE_RELEASE;
            env.position_ = readCurve(logCurveTable, env.releaseCurve_, env.level_);
        }
    }
}

void processEnvelope(OnePole& env, std::span<float> out) {
    const std::size_t count = std::min(out.size(), static_cast<std::size_t>(env.blockSize_));
    // The shapes hold for the block: their rows are looked up once.
    const float* attackRow = curveRow(expCurveTable, curveRowForShape(env.attackCurve_));
    const float* decayRow = curveRow(expCurveTable, curveRowForShape(env.decayCurve_));
    const float* releaseRow = curveRow(expCurveTable, curveRowForShape(env.releaseCurve_));
    for (std::size_t i = 0; i < count; ++i) {
        // A stage's end is seen on the position before stepping; the next stage starts with the
        // following sample.
        switch (env.stage_) {
            case OnePole::STAGE_ATTACK:
                env.level_ = readCurveRow(attackRow, env.position_);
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
                        env.level_ = 0.0f;
                    }
                } else {
                    env.position_ -= env.releaseIncrement_;
                }
                break;
            default:
                break;
        }
        out[i] = env.smooth(env.level_);
    }
}

}  // namespace Orvo
