// Every block's run-time processing allocates nothing once constructed.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "dsp/BlockDC.h"
#include "dsp/ChangeableLFO.h"
#include "dsp/DjFilter.h"
#include "dsp/FFT.h"
#include "dsp/HalvardDiffusion.h"
#include "dsp/LFO.h"
#include "dsp/Limiter.h"
#include "dsp/MirrorDelay.h"
#include "dsp/MirrorDelayTables.h"
#include "dsp/TiltFilter.h"
#include "dsp/VariableWaveshapeLfoV9.h"
#include "tests/support/RealTimeScope.h"

namespace {

TEST(Allocation, BlocksProcessWithoutAllocating) {
    Orvo::DjFilter dj;
    Orvo::TiltFilter tilt;
    Orvo::BlockDC dc;
    Orvo::Limiter limiter(-15.7f, 0.1f, 0.35f);
    Orvo::ChangeableLFO changeable(24000, 24);
    Orvo::LFO lfo(1.0f, 0.5f);
    Orvo::VariableWaveshapeLfoV9 skew(24000, 24);
    namespace t = Orvo::MirrorDelayTables;
    Orvo::HalvardDiffusion<4, 6, 6> diffuser(t::LEFT_DELAYS, t::LEFT_GAINS, t::LEFT_LFO_RATES);
    auto fft = std::make_unique<Orvo::FFT>();
    std::array<float, 512> samples{};
    std::array<float, 24> block{};

    // Construction may allocate, so the scope opens only after all blocks and buffers exist.
    // Everything from here to the clean() check is covered.
    testsupport::RealTimeScope scope;
    for (int b = 0; b < 10; ++b) {
        dj.setPosition(0.1f * b);
        tilt.setTilt(0.1f * b);
        // Ten passes over b % 9 visit waveforms 0 to 8 and then 0 again.
        changeable.waveform_ = b % 9;
        // The next loop overwrites these samples. Only the calls matter here, not the sound.
        for (float& v : block) v = changeable.process();
        for (float& v : block) v = lfo.process();
        skew.processBlock(block);
        diffuser.setDelayFactor(0.1f * b);
        // The calls run from the inside out: dj, tilt, dc, then limiter, which also takes the
        // untouched sample as its second argument. The result replaces the sample, so the diffuser
        // is fed the limited signal.
        for (float& v : block) v = limiter.process(dc.process(tilt.process(dj.process(v))), v);
        for (float v : block) diffuser.process(v);
    }
    ASSERT_TRUE(fft->transform(samples));
    EXPECT_TRUE(scope.clean()) << scope.describe();
}

TEST(Allocation, MirrorDelayBlocksClearsAndTimeChanges) {
    auto delay = std::make_unique<Orvo::MirrorDelay>();
    Orvo::DelayBlock in{};
    Orvo::DelayBlock out{};
    for (int k = 0; k < 24; ++k) in[k] = {0.1f * (k % 3), -0.05f};

    testsupport::RealTimeScope scope;
    delay->feedback_ = 0.9f;
    delay->diffusion_ = 0.5f;
    delay->characterFilterOn_ = true;
    // The settings change at different paces so that they meet in many combinations. The filter
    // type changes every block, ping-pong flips every 50, and pitch shift runs from block 151.
    // Both times change together at blocks 0, 90 and 180, and the clear at 100 falls in the middle
    // of the run.
    for (int b = 0; b < 200; ++b) {
        delay->characterFilterType_ = b % 4;
        delay->pingPong_ = (b / 50) % 2 != 0;
        delay->pitchShift_ = b > 150;
        if (b % 30 == 0) delay->updateTimeLeft(0.01f * b);
        if (b % 45 == 0) delay->updateTimeRight(0.02f * b);
        if (b == 100) delay->clear();
        delay->process(in, out);
    }
    EXPECT_TRUE(scope.clean()) << scope.describe();
}

}  // namespace
