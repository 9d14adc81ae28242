// The mirror delay: construction, taps, crossfades, pitch shift, ping-pong, clearing, limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "dsp/MirrorDelay.h"

namespace {

using Orvo::DelayBlock;
using Orvo::MirrorDelay;

constexpr int FRAMES = Orvo::DELAY_BLOCK_FRAMES;

// The delay is large (two 12 s lines plus the diffusers); build it on the heap once per test.
class MirrorDelayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        delay_ = std::make_unique<MirrorDelay>();
        // Plain path: no diffusion, only the main tap, no character filter.
        delay_->multiTap_ = 0.5f;
    }

    // Runs frames of input through the delay and returns left and right output.
    void run(const std::vector<float>& left, const std::vector<float>& right,
             std::vector<float>& outLeft, std::vector<float>& outRight) {
        const std::size_t n = std::max(left.size(), right.size());
        outLeft.assign(n, 0.0f);
        outRight.assign(n, 0.0f);
        for (std::size_t start = 0; start < n; start += FRAMES) {
            DelayBlock in{};
            DelayBlock out{};
            for (int k = 0; k < FRAMES; ++k) {
                const std::size_t i = start + static_cast<std::size_t>(k);
                if (i < left.size()) in[k].left = left[i];
                if (i < right.size()) in[k].right = right[i];
            }
            delay_->process(in, out);
            for (int k = 0; k < FRAMES && start + k < n; ++k) {
                outLeft[start + k] = out[k].left;
                outRight[start + k] = out[k].right;
            }
        }
    }

    // The stored times start at 0, which the engine-side update takes as no change; the smallest
    // time above it starts the crossfade to a delay of no samples at all.
    void startZeroTimes() {
        delay_->updateTimeLeft(std::numeric_limits<float>::denorm_min());
        delay_->updateTimeRight(std::numeric_limits<float>::denorm_min());
    }

    void runSilence(int blocks) {
        DelayBlock in{};
        DelayBlock out{};
        for (int b = 0; b < blocks; ++b) delay_->process(in, out);
    }

    static int firstAbove(const std::vector<float>& v, float level, std::size_t from = 0) {
        for (std::size_t i = from; i < v.size(); ++i)
            if (std::fabs(v[i]) > level) return static_cast<int>(i);
        return -1;
    }

    static float peakIn(const std::vector<float>& v, std::size_t from, std::size_t to) {
        float p = 0.0f;
        for (std::size_t i = from; i < std::min(to, v.size()); ++i)
            p = std::max(p, std::fabs(v[i]));
        return p;
    }

    std::unique_ptr<MirrorDelay> delay_;
};

TEST_F(MirrorDelayTest, ConstructionValues) {
    const MirrorDelay& d = *delay_;
    EXPECT_EQ(d.blockSize_, 24);
    EXPECT_EQ(d.sampleRate_, 24000);
    EXPECT_EQ(d.maxTime_, 12.0f);
    EXPECT_EQ(d.outputGain_, 1.0f);
    EXPECT_EQ(d.lineLeft_.length, 288000);
    EXPECT_EQ(d.lineLeft_.buffer.size(), 288000u);
    EXPECT_EQ(d.lineRight_.writePosition, 0.0f);
    for (const auto& tap : d.headBRight_) EXPECT_EQ(tap.position, 287988.0f);
    EXPECT_FLOAT_EQ(d.tapRatios_[2], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(d.crossfadeStep_, 1.0f / 1584.0f);
    EXPECT_EQ(d.clearStep_, 24);
    EXPECT_EQ(d.hpfCutoff_, 20.0f);
    EXPECT_EQ(d.lpfCutoff_, 11750.0f);
    EXPECT_EQ(d.crusherLeft_.levels_, 65535);
    EXPECT_NEAR(d.limiterLeft_.thresholdDb_, -15.7f, 1e-6);
    EXPECT_NEAR(d.limiterRight_.attackCoefficient_, 0.99904105f, 1e-7);
    EXPECT_NEAR(d.tapLags_[7].coefficient_, 0.9971259f, 1e-7);
    EXPECT_FLOAT_EQ(d.dcLeft_.pole_, 0.995f);
    EXPECT_FLOAT_EQ(d.notchLeft_.q_, 0.1f);
    EXPECT_EQ(d.notchRight_.type_, Orvo::BiquadDF2T::NOTCH);
    EXPECT_EQ(d.bandPassLeft_.sectionType_, Orvo::BiquadDF2T::BAND_PASS);
    EXPECT_EQ(d.diffuserLeft_.steps_[4].gain_[0], -1.0f);
    EXPECT_EQ(d.diffuserRight_.lfos_[3].rate_, 0.099584f);
}

struct TapGainCase {
    float multiTap;
    float g1;
    float g2;
    float g3;
};

TEST_F(MirrorDelayTest, TapGainTables) {
    const TapGainCase cases[] = {
        {0.0f, 1, 0, 1},
        {170.0f / 1020.0f, 0, 1, 1},
        {85.0f / 1020.0f, 0.5f, 0.5f, 1},
        {340.0f / 1020.0f, 1, 1, 0},
        {423.0f / 1020.0f, 0.5f, 0.5f, 0},
        {0.5f, 0, 0, 0},
        {510.0f / 1020.0f, 0, 0, 0},
        {597.0f / 1020.0f, 0.5f, 0, 0},
        {680.0f / 1020.0f, 1, 0, 0},
        {850.0f / 1020.0f, 0, 1, 0},
        {1.0f, 0, 0, 1},
    };
    for (const TapGainCase& c : cases) {
        const int m = static_cast<int>(c.multiTap * 1020.0f);
        EXPECT_NEAR(delay_->tapGains_[0][m], c.g1, 1e-3) << c.multiTap;
        EXPECT_NEAR(delay_->tapGains_[1][m], c.g2, 1e-3) << c.multiTap;
        EXPECT_NEAR(delay_->tapGains_[2][m], c.g3, 1e-3) << c.multiTap;
    }
    // The middle ramps step by 1/166, the others by 1/170.
    EXPECT_NEAR(delay_->tapGains_[0][341] - delay_->tapGains_[0][340], -1.0f / 166.0f, 1e-6);
    EXPECT_NEAR(delay_->tapGains_[1][1] - delay_->tapGains_[1][0], 1.0f / 170.0f, 1e-6);
}

TEST_F(MirrorDelayTest, SetTimePlacesTheIdleHead) {
    MirrorDelay& d = *delay_;
    d.updateTimeLeft(0.5f);
    EXPECT_TRUE(d.crossfadingLeft_);
    // Direction 0: head B is idle; write position 0 wraps every offset by the line length.
    for (int t = 0; t < 4; ++t) {
        EXPECT_FLOAT_EQ(d.headBLeft_[t].position, 288000.0f - 12000.0f * d.tapRatios_[t]) << t;
        EXPECT_EQ(d.headALeft_[t].position, 287988.0f);
    }
    // Called again mid-fade, the head being faded in stays put and the time waits.
    const auto placed = d.headBLeft_;
    d.updateTimeLeft(0.75f);
    EXPECT_TRUE(d.pendingTimeLeft_);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(d.headBLeft_[t].position, placed[t].position);
    EXPECT_FALSE(d.crossfadingRight_);
    // A read offset of -100 wraps to the line length - 100.
    d.updateTimeRight(100.0f / 24000.0f);
    EXPECT_FLOAT_EQ(d.headBRight_[0].position, 288000.0f - 100.0f);
}

TEST_F(MirrorDelayTest, MultiTapEchoesAtTheirRatios) {
    MirrorDelay& d = *delay_;
    d.multiTap_ = 0.0f;  // taps 1 (1/2) and 3 (1/4) at gain 1, tap 2 silent
    d.updateTimeLeft(0.1f);
    runSilence(1584 / FRAMES + 2);
    std::vector<float> in(4000, 0.0f), silence(4000, 0.0f), outL, outR;
    in[10] = 0.5f;
    run(in, silence, outL, outR);
    // Echoes at 600 (1/4), 1200 (1/2) and 2400 (main) frames; none at 800 (1/3).
    EXPECT_GT(peakIn(outL, 600, 620), 0.2f);
    EXPECT_GT(peakIn(outL, 1200, 1220), 0.2f);
    EXPECT_GT(peakIn(outL, 2400, 2420), 0.2f);
    EXPECT_LT(peakIn(outL, 790, 830), 0.01f);
    EXPECT_LT(peakIn(outL, 0, 600), 0.01f);
    EXPECT_LT(peakIn(outR, 0, 4000), 1e-6f);
}

TEST_F(MirrorDelayTest, ZeroTimeReturnsTheInputOfTheSameFrame) {
    MirrorDelay& d = *delay_;
    startZeroTimes();
    runSilence(1584 / FRAMES + 2);
    EXPECT_FALSE(d.crossfadingLeft_);
    EXPECT_EQ(d.crossfadeDirLeft_, 1);  // head B is heard now
    std::vector<float> in(96, 0.0f), outL, outR;
    in[37] = 0.5f;
    run(in, in, outL, outR);
    EXPECT_EQ(firstAbove(outL, 1e-3f), 37);
    EXPECT_GT(outL[37], 0.3f);
}

TEST_F(MirrorDelayTest, CrossfadeLastsSixtySixMilliseconds) {
    MirrorDelay& d = *delay_;
    d.updateTimeLeft(0.25f);
    ASSERT_TRUE(d.crossfadingLeft_);
    int frames = 0;
    DelayBlock in{};
    DelayBlock out{};
    while (d.crossfadingLeft_ && frames < 5000) {
        d.process(in, out);
        frames += FRAMES;
    }
    // 1584 frames = 66 blocks of 24.
    EXPECT_EQ(frames, 1584);
    EXPECT_EQ(d.crossfadeLeft_, 1.0f);
    EXPECT_EQ(d.crossfadeDirLeft_, 1);
}

TEST_F(MirrorDelayTest, TimeChangeDuringACrossfadeWaitsAndDoesNotClick) {
    MirrorDelay& d = *delay_;
    d.updateTimeLeft(0.01f);
    runSilence(70);
    // A steady 100 Hz tone, then two time changes half a fade apart.
    constexpr double PI = std::numbers::pi;
    std::vector<float> tone(24000), outL, outR;
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * PI * 100.0 * i / 24000.0));
    std::vector<float> first(tone.begin(), tone.begin() + 4800);
    run(first, first, outL, outR);
    std::vector<float> all(outL);

    d.updateTimeLeft(0.05f);
    ASSERT_TRUE(d.crossfadingLeft_);
    const auto headA = d.headALeft_;
    std::vector<float> part(tone.begin() + 4800, tone.begin() + 4800 + 792);
    run(part, part, outL, outR);
    all.insert(all.end(), outL.begin(), outL.end());
    const float midway = d.crossfadeLeft_;
    EXPECT_NEAR(midway, 0.5f, 0.01f);

    d.updateTimeLeft(0.08f);
    EXPECT_TRUE(d.pendingTimeLeft_);
    EXPECT_EQ(d.timeLeft_, 0.08f);
    // The head being faded out keeps its place; nothing jumps mid-fade.
    for (int t = 0; t < 4; ++t) {
        const float moved = d.headALeft_[t].position - headA[t].position;
        EXPECT_FLOAT_EQ(moved, 792.0f) << t;
    }
    std::vector<float> rest(tone.begin() + 4800 + 792, tone.end());
    run(rest, rest, outL, outR);
    all.insert(all.end(), outL.begin(), outL.end());

    // The first fade finished on head A and started the second, to head B placed at 0.08 s.
    EXPECT_FALSE(d.pendingTimeLeft_);
    EXPECT_EQ(d.crossfadeDirLeft_, 1);
    EXPECT_FALSE(d.crossfadingLeft_);
    float maxStep = 0.0f;
    for (std::size_t i = 4000; i < all.size(); ++i)
        maxStep = std::max(maxStep, std::fabs(all[i] - all[i - 1]));
    // A 100 Hz tone of 0.5 moves at most 0.0131 per frame; a head jump would be far larger.
    EXPECT_LT(maxStep, 0.02f);
}

TEST_F(MirrorDelayTest, PitchShiftGlidesTheReadPosition) {
    MirrorDelay& d = *delay_;
    d.pitchShift_ = true;
    d.updateTimeLeft(0.2f);
    EXPECT_FALSE(d.crossfadingLeft_);  // no crossfade in pitch-shift mode
    runSilence(1000);                  // 1 s: the lags settle on 4800 samples
    EXPECT_NEAR(d.tapLags_[0].state_, 4800.0f, 0.1f);
    EXPECT_NEAR(d.tapLags_[1].state_, 2400.0f, 0.1f);
    const auto headB = d.headBLeft_;

    d.updateTimeLeft(0.3f);  // target 7200: distance 2400
    runSilence(100);         // 0.1 s
    EXPECT_NEAR(7200.0f - d.tapLags_[0].state_, 2.4f, 0.05f);
    // Head A sits at the lagged delay behind the write position (both advanced by the frame
    // just read); head B stays where it was.
    float expected = d.lineLeft_.writePosition - d.tapLags_[0].state_;
    if (expected < 0.0f) expected += 288000.0f;
    EXPECT_NEAR(d.headALeft_[0].position, expected, 0.05f);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(d.headBLeft_[t].position, headB[t].position);
}

TEST_F(MirrorDelayTest, PingPongAlternatesChannels) {
    MirrorDelay& d = *delay_;
    d.pingPong_ = true;
    d.feedback_ = 0.8f;
    d.updateTimeLeft(0.05f);
    d.updateTimeRight(0.05f);
    runSilence(70);
    std::vector<float> left(6000, 0.0f), right(6000, 0.0f), outL, outR;
    left[0] = 0.1f;  // small enough that the feedback limiter stays transparent
    run(left, right, outL, outR);
    // Repeats every 1200 frames (+1 per pass for the exchange): L, R, L, R.
    const float l1 = peakIn(outL, 1195, 1215), r1 = peakIn(outR, 1195, 1215);
    const float l2 = peakIn(outL, 2395, 2420), r2 = peakIn(outR, 2395, 2420);
    const float l3 = peakIn(outL, 3595, 3625), r3 = peakIn(outR, 3595, 3625);
    EXPECT_GT(l1, 0.05f);
    EXPECT_LT(r1, 1e-3f);
    EXPECT_GT(r2, 0.03f);
    EXPECT_LT(l2, 1e-3f);
    EXPECT_GT(l3, 0.02f);
    EXPECT_LT(r3, 1e-3f);
}

TEST_F(MirrorDelayTest, FeedbackRepeatsOnTheSameChannelWithoutPingPong) {
    MirrorDelay& d = *delay_;
    d.feedback_ = 0.8f;
    d.updateTimeLeft(0.05f);
    d.updateTimeRight(0.05f);
    runSilence(70);
    std::vector<float> left(4000, 0.0f), right(4000, 0.0f), outL, outR;
    left[0] = 0.1f;
    run(left, right, outL, outR);
    EXPECT_GT(peakIn(outL, 2395, 2420), 0.03f);
    EXPECT_LT(peakIn(outR, 0, 4000), 1e-6f);
}

TEST_F(MirrorDelayTest, ClearSilencesThenStartsFromEmptyLines) {
    MirrorDelay& d = *delay_;
    d.feedback_ = 1.0f;
    d.diffusion_ = 0.5f;
    d.setDiffusionTimeFactor(0.2f);
    d.setDiffusionDepth(1.0f);
    d.updateTimeLeft(0.02f);
    d.updateTimeRight(0.03f);
    std::vector<float> noise(24000), outL, outR;
    unsigned seed = 1;
    for (float& v : noise) v = static_cast<float>(rand_r(&seed)) / RAND_MAX - 0.5f;
    run(noise, noise, outL, outR);
    ASSERT_GT(peakIn(outL, 20000, 24000), 0.05f);

    d.clear();
    EXPECT_EQ(d.clearStep_, 0);
    // The lines empty a slice a wake-up: the first wake-up clears only its slice.
    std::vector<float> one(FRAMES, 0.9f);
    run(one, one, outL, outR);
    EXPECT_EQ(peakIn(outL, 0, outL.size()), 0.0f);
    const std::size_t slice = d.lineLeft_.buffer.size() / 24;
    for (std::size_t i = 0; i < slice; ++i) ASSERT_EQ(d.lineLeft_.buffer[i], 0.0f);
    EXPECT_NE(std::count(d.lineLeft_.buffer.begin(), d.lineLeft_.buffer.end(), 0.0f),
              static_cast<std::ptrdiff_t>(d.lineLeft_.buffer.size()));
    // 24 wake-ups of silence in all, whatever the input.
    std::vector<float> loud(23 * FRAMES, 0.9f);
    run(loud, loud, outL, outR);
    EXPECT_EQ(peakIn(outL, 0, outL.size()), 0.0f);
    EXPECT_EQ(peakIn(outR, 0, outR.size()), 0.0f);
    EXPECT_EQ(d.clearStep_, 24);
    for (const auto* line : {&d.lineLeft_, &d.lineRight_})
        for (float v : line->buffer) ASSERT_EQ(v, 0.0f);
    for (auto* diffuser : {&d.diffuserLeft_, &d.diffuserRight_})
        for (const auto& step : diffuser->steps_)
            for (const auto& line : step.lines_)
                for (float v : line.buffer_) ASSERT_EQ(v, 0.0f);
    // With silent input nothing of the old sound comes back.
    std::vector<float> quiet(48000, 0.0f);
    run(quiet, quiet, outL, outR);
    EXPECT_EQ(peakIn(outL, 0, outL.size()), 0.0f);
    EXPECT_EQ(peakIn(outR, 0, outR.size()), 0.0f);
}

TEST_F(MirrorDelayTest, OutputIsClampedAndNaNSafe) {
    MirrorDelay& d = *delay_;
    startZeroTimes();
    d.multiTap_ = 0.0f;  // three taps add up: the sum exceeds 1
    runSilence(70);
    std::vector<float> in(2400), outL, outR;
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.9f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 500.0 * i / 24000.0));
    run(in, in, outL, outR);
    EXPECT_EQ(*std::max_element(outL.begin(), outL.end()), 1.0f);
    EXPECT_EQ(*std::min_element(outL.begin(), outL.end()), -1.0f);

    // A NaN parameter gives -1 at the output rather than NaN.
    d.outputGain_ = NAN;
    run(in, in, outL, outR);
    for (float v : outL) ASSERT_EQ(v, -1.0f);
    d.outputGain_ = 1.0f;
    // A NaN input sample does not poison the filters for good.
    std::vector<float> bad(2400, 0.0f);
    bad[5] = NAN;
    run(bad, bad, outL, outR);
    for (float v : outL) ASSERT_TRUE(std::isfinite(v));
    EXPECT_LT(std::fabs(outL.back()), 0.01f);
}

TEST_F(MirrorDelayTest, NonFiniteFeedbackOrDiffusionDoesNotLatchTheOutput) {
    MirrorDelay& d = *delay_;
    startZeroTimes();
    runSilence(70);
    std::vector<float> tone(2400), outL, outR;
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 500.0 * i / 24000.0));
    const struct {
        float feedback;
        float diffusion;
    } cases[] = {{NAN, 0.0f}, {INFINITY, 0.0f}, {0.5f, NAN}, {0.5f, -INFINITY}};
    for (const auto& c : cases) {
        d.feedback_ = c.feedback;
        d.diffusion_ = c.diffusion;
        run(tone, tone, outL, outR);
        // With a time of 0 the tone passes straight through; it must not sit at -1.
        EXPECT_GT(peakIn(outL, 1200, 2400), 0.25f) << c.feedback << " " << c.diffusion;
        EXPECT_GT(*std::max_element(outR.begin() + 1200, outR.end()), 0.25f);
        // Back to plain values, the plain path is intact.
        d.feedback_ = 0.0f;
        d.diffusion_ = 0.0f;
        run(tone, tone, outL, outR);
        EXPECT_GT(*std::max_element(outL.begin() + 1200, outL.end()), 0.25f);
        for (const auto& section : d.highPassLeft_.sections_) {
            ASSERT_TRUE(std::isfinite(section.z1_));
            ASSERT_TRUE(std::isfinite(section.z2_));
        }
        EXPECT_TRUE(std::isfinite(d.lastLeft_));
    }
}

TEST_F(MirrorDelayTest, ExtremeTimesStayInsideTheLines) {
    MirrorDelay& d = *delay_;
    for (float t : {-1.0f, NAN, 1e9f, 12.0f, 11.99999f, 0.0f}) {
        d.updateTimeLeft(t);
        d.updateTimeRight(t);
        EXPECT_GE(d.timeLeft_, 0.0f);
        EXPECT_LE(d.timeLeft_, 12.0f);
        for (const auto* head : {&d.headALeft_, &d.headBLeft_}) {
            for (const auto& tap : *head) {
                EXPECT_GE(tap.position, 0.0f);
                EXPECT_LT(tap.position, 288000.0f);
            }
        }
        runSilence(70);
    }
    // The longest time is one frame short of the line, never the just-written sample.
    d.updateTimeLeft(12.0f);
    runSilence(70);
    std::vector<float> in(48, 0.0f), outL, outR;
    in[3] = 0.5f;
    run(in, in, outL, outR);
    EXPECT_LT(peakIn(outL, 0, 48), 1e-6f);
    d.pitchShift_ = true;
    runSilence(2000);
    EXPECT_LE(d.tapLags_[0].state_, 287999.0f);
}

TEST_F(MirrorDelayTest, CharacterFilterShapesTheMainTap) {
    MirrorDelay& d = *delay_;
    startZeroTimes();
    runSilence(70);
    constexpr double PI = std::numbers::pi;
    auto level = [&](int type, float character, double hz) {
        d.characterFilterOn_ = true;
        d.characterFilterType_ = type;
        d.character_ = character;
        std::vector<float> in(4800), outL, outR;
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = 0.5f * static_cast<float>(std::sin(2.0 * PI * hz * i / 24000.0));
        run(in, in, outL, outR);
        return peakIn(outL, 2400, 4800) / 0.5f;
    };
    EXPECT_LT(level(MirrorDelay::CHARACTER_DJ, 0.0f, 5000.0), 0.05f);  // DJ low pass at 500 Hz
    EXPECT_GT(level(MirrorDelay::CHARACTER_DJ, 0.5f, 5000.0), 0.9f);
    EXPECT_LT(level(MirrorDelay::CHARACTER_TILT, 1.0f, 50.0), 0.15f);  // lows cut by 24 dB
    const double centre = 500.0 * std::exp(2.9364906730509652 * 0.5);
    EXPECT_GT(level(MirrorDelay::CHARACTER_BAND_PASS, 0.5f, centre), 0.9f);
    EXPECT_LT(level(MirrorDelay::CHARACTER_BAND_PASS, 0.5f, 100.0), 0.2f);
    EXPECT_LT(level(MirrorDelay::CHARACTER_NOTCH, 0.5f, centre), 0.05f);
    EXPECT_GT(level(99, 0.5f, centre), 0.9f);  // unknown type: unchanged
    EXPECT_FLOAT_EQ(d.notchLeft_.cutoff_, static_cast<float>(centre));
}

}  // namespace
