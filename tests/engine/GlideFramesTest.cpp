// The period's glide against the frame-by-frame glide step it replaces, bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/GlideFrames.h"
#include "tests/support/SameBits.h"

namespace {

constexpr std::size_t F = FRAMES_PER_PERIOD;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// One period's input, written as start values and steps. The target moves on frames divisible by
// targetEvery, so 23 with a step of -29.99 holds the target at 90 until frame 23 and then drops it
// to 60.01.
struct Case {
    const char* name;
    float start;       // the glided note the last period left
    float target;      // frame 0's target; later frames add targetStep once every targetEvery
    float targetStep;  // frames
    int targetEvery;
    float time;  // frame 0's time; later frames add timeStep
    float timeStep;
    float scale = 12.0f;  // the constant rate's semitones a second
};

// The cases gather around places where a whole-period shortcut could part from single steps:
// arrival inside the period, targets that cross the note, and values where rounding or NaN
// decides. In the shrinking-time case the time is still 0.002 at frame 6 and negative from frame 7
// on.
constexpr Case CASES[] = {
    {"slow rise", 60.0f, 72.0f, 0.0f, 1, 1.0f, 0.0f},
    {"fall", 72.0f, 48.0f, 0.0f, 1, 0.3f, 0.0f},
    {"arrives within the period", 60.0f, 60.01f, 0.0f, 1, 0.01f, 0.0f},
    {"target moves every frame", 60.0f, 61.0f, 0.37f, 1, 0.2f, 0.0f},
    {"target moves every fifth frame", 40.0f, 70.0f, -7.5f, 5, 0.05f, 0.0f},
    {"time shrinks through zero", 50.0f, 80.0f, 0.0f, 1, 0.02f, -0.003f},
    {"time grows", 50.0f, 80.0f, 0.0f, 1, 0.0131f, 0.0071f},
    // Near 0 a step shows its last bit in the glided note.
    {"from zero", 0.0f, 0.5f, 0.0f, 1, 0.0202f, 0.0f},
    {"zero time jumps", 50.0f, 80.0f, 0.0f, 1, 0.0f, 0.0f},
    {"negative zero time", 50.0f, 80.0f, 0.0f, 1, -0.0f, 0.0f},
    {"negative time", 50.0f, 80.0f, 0.0f, 1, -1.0f, 0.0f},
    {"NaN time", 50.0f, 80.0f, 0.0f, 1, NaN, 0.0f},
    {"infinite time", 50.0f, 80.0f, 0.0f, 1, INF, 0.0f},
    {"tiny time", 50.0f, 80.0f, 0.0f, 1, 1.0e-30f, 0.0f},
    {"NaN target", 50.0f, NaN, 0.0f, 1, 0.1f, 0.0f},
    {"NaN start", NaN, 60.0f, 0.0f, 1, 0.1f, 0.0f},
    {"at the target", 64.0f, 64.0f, 0.0f, 1, 0.5f, 0.0f},
    // A time of 0.5 s steps the constant rate by 0.001 a frame, 0.024 a period.
    {"target at the period's reach", 60.0f, 60.024f, 0.0f, 1, 0.5f, 0.0f},
    {"target just past the reach", 60.0f, 60.0241f, 0.0f, 1, 0.5f, 0.0f},
    {"target far below", 120.0f, 20.0f, 0.0f, 1, 0.5f, 0.0f},
    {"targets cross the note", 60.0f, 80.0f, -5.0f, 1, 0.5f, 0.0f},
    {"last frame's target within reach", 60.0f, 90.0f, -29.99f, 23, 0.5f, 0.0f},
    {"steps lost in the note's rounding", 1.0e6f, 2.0e6f, 0.0f, 1, 0.5f, 0.0f},
    {"huge steps", 50.0f, 80.0f, 0.0f, 1, 1.0e-30f, 0.0f, 1.0e10f},
    {"negative rate", 50.0f, 80.0f, 0.0f, 1, 0.5f, 0.0f, -12.0f},
    {"NaN rate", 50.0f, 80.0f, 0.0f, 1, 0.5f, 0.0f, NaN},
    {"infinite rate", 50.0f, 80.0f, 0.0f, 1, 0.5f, 0.0f, INF},
};

// Type 7 is none of the named glide types and checks that both versions treat an unknown type
// alike.
TEST(GlideFrames, MatchesTheFrameByFrameGlideBitForBit) {
    for (const int type :
         {Orvo::Glide::CONSTANT_RATE, Orvo::Glide::CONSTANT_TIME, Orvo::Glide::EXPONENTIAL, 7}) {
        for (const Case& c : CASES) {
            std::array<float, F> targets;
            std::array<float, F> times;
            float target = c.target;
            float time = c.time;
            for (std::size_t f = 0; f < F; ++f) {
                // Frame 0 is kept out because 0 is divisible by every targetEvery; without the
                // check the first target would already be one step off.
                if (f > 0 && static_cast<int>(f) % c.targetEvery == 0) target += c.targetStep;
                if (f > 0) time += c.timeStep;
                targets[f] = target;
                times[f] = time;
            }
            Orvo::Glide block;
            block.type_ = type;
            block.scale_ = c.scale;
            block.currentNote_ = c.start;
            // The remembered state, last target and distance are given values that disagree with
            // the new target, as if left by an earlier glide. A version that relied on them where
            // the other recomputes them would show a difference.
            block.state_ = c.start - 1.0f;
            block.lastTarget_ = c.target - 3.0f;
            block.distance_ = 5.0f;
            // Copied only after all fields are set, so both glides start from the same state,
            // including fields not assigned here.
            Orvo::Glide frames = block;

            // Two periods, so the state the first one leaves is checked too.
            for (int period = 0; period < 2; ++period) {
                std::array<float, F> out{};
                // glideFrames gets the whole period at once, while stepGlide below walks the copy
                // through the same targets and times. The second period replays the same input
                // from wherever the first one ended.
                glideFrames(block, targets, times, out);
                for (std::size_t f = 0; f < F; ++f) {
                    const float g = stepGlide(frames, targets[f], times[f]);
                    ASSERT_TRUE(sameBits(out[f], g))
                        << c.name << ", type " << type << ", period " << period << ", frame " << f
                        << ": " << out[f] << " against " << g;
                }
                // Checked after each period, as a field could differ without having changed a note
                // yet. The comparison is by bits, so the NaN cases can pass when both sides hold
                // the same NaN.
                for (const auto& [a, b] :
                     {std::pair{block.currentNote_, frames.currentNote_},
                      std::pair{block.state_, frames.state_}, std::pair{block.time_, frames.time_},
                      std::pair{block.distance_, frames.distance_},
                      std::pair{block.lastTarget_, frames.lastTarget_}}) {
                    EXPECT_TRUE(sameBits(a, b)) << c.name << ", type " << type;
                }
            }
        }
    }
}

}  // namespace
