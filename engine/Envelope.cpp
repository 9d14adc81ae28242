#include "engine/Envelope.h"

#include <algorithm>
#include <array>
#include <cstring>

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

namespace {

// Samples planned per pass: a whole period's block, in lanes of four.
constexpr int CHUNK = 32;
static_assert(CHUNK % LANES == 0 && CHUNK >= ENVELOPE_BLOCK);

// A sample that reads gets the start of its row in the curve table, marked for a decay.
constexpr int PLAN_DECAY = 1 << 30;  // sustain + read x (1 - sustain)
constexpr int PLAN_ROW_BITS = PLAN_DECAY - 1;

struct Plan {
    // Where each sample reads; then a_ times its level.
    alignas(16) std::array<float, CHUNK> value;
    alignas(16) std::array<int, CHUNK> code;
    bool decays = false;
};

struct Rows {
    const float* decay;
    int attack;
    int decayCode;
    int release;
};

inline int rowStart(OnePole::CurveRowCache& cache, float shape) {
    std::uint32_t bits;
    std::memcpy(&bits, &shape, sizeof bits);
    if (bits != cache.shapeBits) {
        cache.shapeBits = bits;
        cache.start = static_cast<int>(curveRow(expCurveTable, curveRowForShape(shape)) -
                                       expCurveTable.data());
    }
    return cache.start;
}

// Plans a rising or falling stage's samples from i on while it lasts: each stores the position
// it reads, then either ends the stage (at 1 for a rise, at 0 for a fall: NaN never ends) or
// steps. Four samples to a loop step while four remain, which saves loop steps. Returns true
// when a sample ended the stage; i is then past that sample and position is the one it read.
template <bool RISES>
[[gnu::always_inline]] inline bool planStage(float* value, int* code, int rowCode, int& i,
                                             int count, float& position, float step) {
    float p = position;
    int k = i;
    const auto sample = [&](int at) {
        value[at] = p;
        code[at] = rowCode;
        if constexpr (RISES) {
            if (p >= 1.0f) return true;
            p += step;
        } else {
            if (p <= 0.0f) return true;
            p -= step;
        }
        return false;
    };
    bool ended = false;
    for (; k + LANES <= count; k += LANES) {
        if (sample(k)) {
            k += 1;
        } else if (sample(k + 1)) {
            k += 2;
        } else if (sample(k + 2)) {
            k += 3;
        } else if (sample(k + 3)) {
            k += 4;
        } else {
            continue;
        }
        ended = true;
        break;
    }
    // The sample that ends the stage is still counted: the step comes after the test.
    for (; !ended && k < count; ++k) ended = sample(k);
    i = k;
    position = p;
    return ended;
}

// The stage machine alone, sample by sample: where each sample reads and what the state is after
// the block. A stage's end is seen on the position before stepping; the next stage starts with
// the following sample. Sustain and idle never end within a block, so the samples that hold a
// level all come after the ones that read: returns how many read, and sets the level held after.
int planSamples(OnePole& env, const Rows& rows, Plan& plan, int count, float& held) {
    int stage = env.stage_;
    float position = env.position_;
    float idleLevel = env.level_;
    float* const value = plan.value.data();
    int* const code = plan.code.data();
    int i = 0;
    while (i < count) {
        if (stage == OnePole::STAGE_ATTACK) {
            if (planStage<true>(value, code, rows.attack, i, count, position,
                                env.attackIncrement_)) {
                position = 1.0f;
                stage = OnePole::STAGE_DECAY;
            }
        } else if (stage == OnePole::STAGE_DECAY) {
            plan.decays = true;
            if (planStage<false>(value, code, rows.decayCode, i, count, position,
                                 env.decayIncrement_)) {
                if (env.loop_ != 0) {
                    // The release starts where its curve meets this sample's level.
                    const float level =
                        env.sustain_ + readCurveRow(rows.decay, position) * (1.0f - env.sustain_);
                    stage = OnePole::STAGE_RELEASE;
                    position = readCurve(logCurveTable, env.releaseCurve_, level);
                } else {
                    stage = OnePole::STAGE_SUSTAIN;
                }
            }
        } else if (stage == OnePole::STAGE_RELEASE) {
            const float step = env.releaseIncrement_;
            while (i < count) {
                if (position <= 0.0f) {
                    if (env.loop_ != 0 && env.gateHeld_ != 0) {
                        value[i] = position;
                        code[i++] = rows.release;
                        stage = OnePole::STAGE_ATTACK;
                        position = 0.0f;
                    } else {
                        // This sample already holds the idle level.
                        stage = OnePole::STAGE_IDLE;
                        idleLevel = 0.0f;
                    }
                    break;
                }
                value[i] = position;
                code[i++] = rows.release;
                position -= step;
            }
        } else {
            // Idle (or an unknown stage) keeps the last level.
            held = stage == OnePole::STAGE_SUSTAIN ? env.sustain_ : idleLevel;
            break;
        }
    }
    env.stage_ = stage;
    env.position_ = position;
    return i;
}

// a_ times the level of each reading sample, four at a time, every level by the scalar
// arithmetic in the scalar order; returns the last level. Without a decay sample the sustain
// arithmetic is left out.
template <bool DECAYS>
float scaleReadLevels(const OnePole& env, Plan& plan, int reads) {
    const FloatLanes sustain = broadcastLanes(env.sustain_);
    const FloatLanes depth = broadcastLanes(1.0f - env.sustain_);
    const FloatLanes a = broadcastLanes(env.a_);
    FloatLanes level{};
    const auto quad = [&](int i) {
        FloatLanes position;
        IntLanes code;
        std::memcpy(&position, plan.value.data() + i, sizeof position);
        std::memcpy(&code, plan.code.data() + i, sizeof code);
        level = readCurveLanes(expCurveTable, code & PLAN_ROW_BITS, position);
        if constexpr (DECAYS) {
            static_assert(PLAN_DECAY == 1 << 30);
            // All ones on a decay sample's lane: its mark moved to the sign, then spread.
            const IntLanes decays = (code << 1) >> 31;
            const FloatLanes decay = sustain + level * depth;
            level = reinterpret_cast<FloatLanes>((reinterpret_cast<IntLanes>(decay) & decays) |
                                                 (reinterpret_cast<IntLanes>(level) & ~decays));
        }
        const FloatLanes scaled = a * level;
        std::memcpy(plan.value.data() + i, &scaled, sizeof scaled);
    };
    if (reads == ENVELOPE_BLOCK) {
        // A whole block, the usual count, without loop steps.
#pragma GCC unroll 6
        for (int i = 0; i < ENVELOPE_BLOCK; i += LANES) quad(i);
    } else {
        for (int i = 0; i < reads; i += LANES) quad(i);
    }
    return level[(reads - 1) % LANES];
}

// Holds y where it is and the sample stored: otherwise the compiler recomputes four samples at
// once on lanes to store them together, which costs more instructions than storing each.
[[gnu::always_inline]] inline void keep(float& y) {
#if defined(__SSE__)
    __asm__("" : "+x"(y) : : "memory");
#endif
}

// The smoother is a recurrence, one sample after the other: y = a_ x level + b_ x y, with
// a_ x level given for each sample (four to a step, which saves loop steps).
float smooth(const float* scaled, float b, float y, float* out, int count) {
    // A whole block, the usual count, without loop steps.
    if (count == ENVELOPE_BLOCK) {
#pragma GCC unroll 24
        for (int k = 0; k < ENVELOPE_BLOCK; ++k) {
            y = scaled[k] + b * y;
            out[k] = y;
            keep(y);
        }
        return y;
    }
    int i = 0;
    for (; i + LANES <= count; i += LANES) {
        y = scaled[i] + b * y;
        out[i] = y;
        keep(y);
        y = scaled[i + 1] + b * y;
        out[i + 1] = y;
        keep(y);
        y = scaled[i + 2] + b * y;
        out[i + 2] = y;
        keep(y);
        y = scaled[i + 3] + b * y;
        out[i + 3] = y;
        keep(y);
    }
    for (; i < count; ++i) {
        y = scaled[i] + b * y;
        out[i] = y;
        keep(y);
    }
    return y;
}

// The same for a level held over every sample.
float smoothHeld(float scaled, float b, float y, float* out, std::size_t count) {
    std::size_t i = 0;
    for (; i + LANES <= count; i += LANES) {
        y = scaled + b * y;
        out[i] = y;
        keep(y);
        y = scaled + b * y;
        out[i + 1] = y;
        keep(y);
        y = scaled + b * y;
        out[i + 2] = y;
        keep(y);
        y = scaled + b * y;
        out[i + 3] = y;
        keep(y);
    }
    for (; i < count; ++i) {
        y = scaled + b * y;
        out[i] = y;
        keep(y);
    }
    return y;
}

bool readsCurves(int stage) {
    return stage == OnePole::STAGE_ATTACK || stage == OnePole::STAGE_DECAY ||
           stage == OnePole::STAGE_RELEASE;
}

void finishBlock(OnePole& env, float y) {
    env.y_ = y;
    env.lastOutput_ = y;
}

}  // namespace

void processEnvelope(OnePole& env, std::span<float> out) {
    const std::size_t total = std::min(out.size(), static_cast<std::size_t>(env.blockSize_));
    if (total == 0) return;
    if (!readsCurves(env.stage_)) {
        // Sustain and idle (or an unknown stage) hold their level for the whole block.
        if (env.stage_ == OnePole::STAGE_SUSTAIN) env.level_ = env.sustain_;
        finishBlock(env, smoothHeld(env.a_ * env.level_, env.b_, env.y_, out.data(), total));
        return;
    }
    // The shapes hold for the block.
    const int decayRow = rowStart(env.curveRows_[1], env.decayCurve_);
    const Rows rows{expCurveTable.data() + decayRow, rowStart(env.curveRows_[0], env.attackCurve_),
                    decayRow | PLAN_DECAY, rowStart(env.curveRows_[2], env.releaseCurve_)};
    Plan plan;
    float* o = out.data();
    float y = env.y_;
    for (std::size_t done = 0; done < total;) {
        const int count = static_cast<int>(std::min(total - done, static_cast<std::size_t>(CHUNK)));
        float held = 0.0f;
        plan.decays = false;
        const int reads = planSamples(env, rows, plan, count, held);
        // The lanes past the last read read a harmless point and are never used.
        for (int i = reads; i % LANES != 0; ++i) {
            plan.value[i] = 0.0f;
            plan.code[i] = 0;
        }
        if (reads > 0) {
            env.level_ = plan.decays ? scaleReadLevels<true>(env, plan, reads)
                                     : scaleReadLevels<false>(env, plan, reads);
            y = smooth(plan.value.data(), env.b_, y, o, reads);
        }
        if (reads < count) {
            env.level_ = held;
            y = smoothHeld(env.a_ * held, env.b_, y, o + reads,
                           static_cast<std::size_t>(count - reads));
        }
        o += count;
        done += static_cast<std::size_t>(count);
    }
    finishBlock(env, y);
}

}  // namespace Orvo
