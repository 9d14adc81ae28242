// Cost of one mirror-delay wake-up: the modulation thread's delay share of its 1 ms period.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "dsp/MirrorDelay.h"

namespace {

Orvo::DelayBlock testBlock() {
    Orvo::DelayBlock in{};
    for (int k = 0; k < Orvo::DELAY_BLOCK_FRAMES; ++k) {
        const float t = static_cast<float>(k);
        in[k] = {0.4f * std::sin(0.2f * t), 0.4f * std::cos(0.15f * t)};
    }
    return in;
}

// Heaviest settings: full diffusion with modulation, feedback, ping-pong, character filter;
// range(0) selects crossfade (0) or pitch-shift (1) mode.
void BM_MirrorDelayBlock(benchmark::State& state) {
    auto delay = std::make_unique<Orvo::MirrorDelay>();
    delay->feedback_ = 0.9f;
    delay->diffusion_ = 1.0f;
    delay->setDiffusionDepth(1.0f);
    delay->setDiffusionTimeFactor(0.5f);
    delay->multiTap_ = 0.2f;
    delay->character_ = 0.4f;
    delay->characterFilterOn_ = true;
    delay->characterFilterType_ = Orvo::MirrorDelay::CHARACTER_TILT;
    delay->pingPong_ = true;
    delay->pitchShift_ = state.range(0) != 0;
    const Orvo::DelayBlock in = testBlock();
    Orvo::DelayBlock out{};
    int block = 0;
    for (auto _ : state) {
        // Keep a crossfade running most of the time, as fast time changes would.
        if (++block % 80 == 0) {
            delay->updateTimeLeft(0.1f + 0.001f * static_cast<float>(block % 1000));
            delay->updateTimeRight(0.2f + 0.001f * static_cast<float>(block % 700));
        }
        delay->process(in, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * Orvo::DELAY_BLOCK_FRAMES);
}
BENCHMARK(BM_MirrorDelayBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MirrorDelayClearingStep(benchmark::State& state) {
    auto delay = std::make_unique<Orvo::MirrorDelay>();
    const Orvo::DelayBlock in = testBlock();
    Orvo::DelayBlock out{};
    for (auto _ : state) {
        if (delay->clearStep_ >= Orvo::MirrorDelay::CLEAR_STEPS) delay->clearStep_ = 0;
        delay->process(in, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MirrorDelayClearingStep)->Unit(benchmark::kMicrosecond);

}  // namespace
