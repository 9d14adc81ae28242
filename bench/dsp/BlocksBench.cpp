// Cost of each signal-processing block for one 24-frame block.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "dsp/BiquadDF2T.h"
#include "dsp/BitCrusher.h"
#include "dsp/BlockDC.h"
#include "dsp/Butterworth.h"
#include "dsp/ChangeableLFO.h"
#include "dsp/DjFilter.h"
#include "dsp/FFT.h"
#include "dsp/HalvardDiffusion.h"
#include "dsp/LFO.h"
#include "dsp/Lag.h"
#include "dsp/Limiter.h"
#include "dsp/MirrorDelayTables.h"
#include "dsp/SlewGen.h"
#include "dsp/TiltFilter.h"
#include "dsp/VariableWaveshapeLfoV9.h"

namespace {

constexpr int FRAMES = 24;

// Half-amplitude sine advancing 0.3 rad a sample: the last of the 24 samples sits at 23 * 0.3 =
// 6.9 rad, so the block holds a little more than one cycle.
std::array<float, FRAMES> testInput() {
    std::array<float, FRAMES> x{};
    for (int i = 0; i < FRAMES; ++i) x[i] = 0.5f * std::sin(0.3f * static_cast<float>(i));
    return x;
}

// Runs `step` over one block of input per iteration.
template <typename Step>
void runBlocks(benchmark::State& state, Step&& step) {
    // Filled once, before the timed loop. The block is then processed in place, so each iteration
    // reads what the previous one wrote and only the first sees the plain sine.
    std::array<float, FRAMES> block = testInput();
    for (auto _ : state) {
        for (float& v : block) v = step(v);
        // Lets the block's address escape; the clobber after it then forces the stores to memory,
        // so the compiler cannot drop the loop as unused work.
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    // One item is one sample, so blocks driven per sample and per block can be compared by items
    // per second.
    state.SetItemsProcessed(state.iterations() * FRAMES);
}

void BM_Biquad(benchmark::State& state) {
    Orvo::BiquadDF2T f(24000, Orvo::BiquadDF2T::NOTCH);
    f.setCutoff(1000.0f);
    runBlocks(state, [&](float x) { return f.process(x); });
}
BENCHMARK(BM_Biquad);

void BM_BiquadCoefficients(benchmark::State& state) {
    Orvo::BiquadDF2T f(24000, Orvo::BiquadDF2T::HIGH_SHELF);
    float cutoff = 100.0f;
    for (auto _ : state) {
        f.setCutoff(cutoff);
        // Rises 1% an iteration and restarts at 100 once past 9000, about 450 steps later, so no
        // two successive calls get the same cutoff.
        cutoff = cutoff > 9000.0f ? 100.0f : cutoff * 1.01f;
        // Reading one coefficient is enough to keep the result of setCutoff in use.
        benchmark::DoNotOptimize(f.b0_);
    }
}
BENCHMARK(BM_BiquadCoefficients);

void BM_Butterworth(benchmark::State& state) {
    Orvo::Butterworth f(Orvo::BiquadDF2T::LOW_PASS, static_cast<int>(state.range(0)));
    f.setCutoff(2000.0f);
    runBlocks(state, [&](float x) { return f.process(x); });
}
BENCHMARK(BM_Butterworth)->Arg(2)->Arg(8);

// Has its own loop instead of runBlocks because the position must change between blocks; the
// figure therefore includes one setPosition for every 24 samples.
void BM_DjFilter(benchmark::State& state) {
    Orvo::DjFilter f;
    float position = 0.0f;
    std::array<float, FRAMES> block = testInput();
    for (auto _ : state) {
        f.setPosition(position);  // once per block, as the delay does
        // Sweeps from 0 to just past 1 in about a hundred blocks, then starts again.
        position = position > 1.0f ? 0.0f : position + 0.01f;
        for (float& v : block) v = f.process(v);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
}
BENCHMARK(BM_DjFilter);

void BM_TiltFilter(benchmark::State& state) {
    Orvo::TiltFilter f;
    float tilt = 0.0f;
    std::array<float, FRAMES> block = testInput();
    for (auto _ : state) {
        // A new tilt before each block puts the cost of the setting into the figure, spread over
        // 24 samples.
        f.setTilt(tilt);
        tilt = tilt > 1.0f ? 0.0f : tilt + 0.01f;
        for (float& v : block) v = f.process(v);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
}
BENCHMARK(BM_TiltFilter);

void BM_BlockDC(benchmark::State& state) {
    Orvo::BlockDC f;
    // The added 0.1 gives the filter a constant offset to work on at every sample.
    runBlocks(state, [&](float x) { return f.process(x + 0.1f); });
}
BENCHMARK(BM_BlockDC);

void BM_Limiter(benchmark::State& state) {
    Orvo::Limiter lim(-15.7f, 0.1f, 0.35f);
    // The same scaled sample goes in as both arguments. On the first pass the 0.5 peak enters as
    // 0.75; later passes scale the limiter's own output by 1.5 again.
    runBlocks(state, [&](float x) { return lim.process(x * 1.5f, x * 1.5f); });
}
BENCHMARK(BM_Limiter);

void BM_BitCrusher(benchmark::State& state) {
    Orvo::BitCrusher crusher;
    crusher.levels_ = 4095;
    runBlocks(state, [&](float x) { return crusher.quantise(x); });
}
BENCHMARK(BM_BitCrusher);

void BM_Lag(benchmark::State& state) {
    Orvo::Lag lag;
    runBlocks(state, [&](float x) { return lag.process(x); });
}
BENCHMARK(BM_Lag);

void BM_SlewGen(benchmark::State& state) {
    V9Util::SlewGen slew;
    slew.step_ = 0.02084f;
    runBlocks(state, [&](float x) {
        // The target moves before every sample, so the generator is timed while following a
        // signal, not resting on a fixed value.
        slew.target_ = x;
        return slew.process();
    });
}
BENCHMARK(BM_SlewGen);

void BM_ChangeableLfo(benchmark::State& state) {
    // The LFO is handed a bare pointer to this table, so the table has to outlive it; static
    // storage ensures that and keeps it off the stack.
    static std::array<float, 256> wave{};
    Orvo::ChangeableLFO lfo(24000, FRAMES);
    lfo.rate_ = 3.0f;
    lfo.waveform_ = static_cast<int>(state.range(0));
    lfo.userWave_ = wave.data();
    std::array<float, FRAMES> block{};
    for (auto _ : state) {
        // An LFO takes no input, so the block only collects its output and runBlocks is not
        // needed.
        for (float& v : block) v = lfo.process();
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
}
BENCHMARK(BM_ChangeableLfo)->Arg(0)->Arg(6)->Arg(8);

void BM_Lfo(benchmark::State& state) {
    Orvo::LFO lfo(0.5f, 0.5f);
    std::array<float, FRAMES> block{};
    for (auto _ : state) {
        for (float& v : block) v = lfo.process();
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
}
BENCHMARK(BM_Lfo);

void BM_VariableWaveshapeLfo(benchmark::State& state) {
    Orvo::VariableWaveshapeLfoV9 lfo(24000, FRAMES);
    lfo.rate_ = 3.0f;
    lfo.shape_ = 0.3f;
    std::array<float, FRAMES> block{};
    for (auto _ : state) {
        // Fills the whole block in one call, where the other LFOs here are called once a sample.
        lfo.processBlock(block);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
}
BENCHMARK(BM_VariableWaveshapeLfo);

void BM_HalvardDiffusion(benchmark::State& state) {
    namespace t = Orvo::MirrorDelayTables;
    // The library may call this function several times while it settles on an iteration count.
    // Being static, the object is built once and its internal state carries over from one call to
    // the next.
    static Orvo::HalvardDiffusion<4, 6, 6> d(t::LEFT_DELAYS, t::LEFT_GAINS, t::LEFT_LFO_RATES);
    d.setDelayFactor(0.5f);
    d.modDepth_ = 1.0f;
    runBlocks(state, [&](float x) { return d.process(x); });
}
BENCHMARK(BM_HalvardDiffusion);

// One calibration measurement: window and transform 512 samples, unpack the bins.
void BM_FftTransform(benchmark::State& state) {
    static Orvo::FFT fft;
    std::array<float, Orvo::FFT::SIZE> samples{};
    // At 0.1 rad a sample, the 512 samples span about 51 rad, or roughly eight cycles.
    for (int i = 0; i < Orvo::FFT::SIZE; ++i) samples[i] = std::sin(0.1f * static_cast<float>(i));
    for (auto _ : state) {
        benchmark::DoNotOptimize(fft.transform(samples));
        benchmark::ClobberMemory();
    }
    // Items are input samples, not transforms: one iteration counts as 512.
    state.SetItemsProcessed(state.iterations() * Orvo::FFT::SIZE);
}
BENCHMARK(BM_FftTransform);

}  // namespace
