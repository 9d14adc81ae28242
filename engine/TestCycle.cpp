// The render routine of the test mode and its reset: fixed routings on every voice, four test
// tones, and the test state choosing the audio words, gate test and clock-output test.
#include <cstring>

#include "contracts/BoardLayout.h"
#include "engine/PylonSoundengine.h"

namespace pb = board;

namespace {

constexpr std::uint32_t THIRD_GATE_BITS = 0x00ff0000u;

// A float to a digital audio word: truncation of x * 32767 up, of |x| * -32768 down.
std::int16_t audioWord(float x) {
    // Nothing limits the result, so x has to stay within -1..1. For example 0.5 gives 16383, -0.5
    // gives -16384 and -1 gives -32768.
    if (x >= 0.0f) return static_cast<std::int16_t>(x * 32767.0f);
    return static_cast<std::int16_t>(-x * -32768.0f);
}

void put(std::uint8_t* ctrl, std::size_t offset, std::int16_t value) {
    std::memcpy(ctrl + offset, &value, sizeof value);
}

// The last argument picks the sample of the frame's input pair, 0 the first and 1 the second.
// Without an input buffer the sample is 0, so the pass-through sources go silent.
std::int16_t inputSample(const std::uint8_t* in, int frame, int which) {
    std::int16_t s = 0;
    if (in != nullptr) std::memcpy(&s, in + pb::CODEC_IN + 4 * frame + 2 * which, sizeof s);
    return s;
}

}  // namespace

void PylonSoundengine::renderTest() {
    std::uint8_t* ctrl = windows_.mapper3Current_;
    // The clock word goes out before the frames below change it, so what renderTestFrame puts into
    // it reaches the output one period later.
    if (ctrl != nullptr) {
        output_.writeControlWords(ctrl);
        std::memcpy(ctrl + pb::CLOCK_OUT, &output_.clockOutWord_, sizeof output_.clockOutWord_);
    }
    readHardwareInputs();
    TestState& t = service_.testState_;
    if (const std::uint8_t* in = windows_.mapper2Current_) {
        std::memcpy(&clockInStatus_, in + pb::CLOCK_STATUS, sizeof clockInStatus_);
        std::memcpy(&clockInCount_, in + pb::CLOCK_COUNT, sizeof clockInCount_);
        t.clockInCount_.store(clockInCount_, std::memory_order_relaxed);
    }
    // Rates and waveforms are taken once, ahead of the frames, so a change from another thread
    // cannot reach a tone in the middle of a period.
    for (std::size_t i = 0; i < service_.testTones_.size(); ++i) {
        service_.testTones_[i].rate_ = t.toneRate_[i].load(std::memory_order_relaxed);
        service_.testTones_[i].waveform_ = t.toneWaveform_[i].load(std::memory_order_relaxed);
    }
    for (std::size_t k = 0; k < t.levels_.size(); ++k)
        output_.outputSlews_[FIRST_TEST_LEVEL_SLEW + k].target_ =
            t.levels_[k].load(std::memory_order_relaxed);
    for (int v = 0; v < ENGINE_VOICES; ++v)
        applyServiceRouting(v, service_.testRoutings_[static_cast<std::size_t>(v)].load(),
                            RoutingForm::Test, false);
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) renderTestFrame(f);
}

void PylonSoundengine::renderTestFrame(int f) {
    auto& tones = service_.testTones_;
    const float a = tones[0].process();
    const float b = tones[1].process();
    const float c = tones[2].process();
    const float d = tones[3].process();
    output_.cvOutLevels_ = {a, d};
    std::uint8_t* ctrl = windows_.mapper3Current_;
    output_.stepOutputSlews(f, ctrl, voices_.calibration_);
    const TestState& t = service_.testState_;
    // The gate test follows tone A, so that tone's rate and waveform decide how often and how long
    // the eight gate bits are up.
    const bool high = a > 0.5f;
    if (t.gateTest_.load(std::memory_order_relaxed) != 0) {
        std::uint32_t& gate = output_.hardwareControl_.words_.gateWord_;
        gate = high ? gate | THIRD_GATE_BITS : gate & ~THIRD_GATE_BITS;
    }
    if (t.clockOutTest_.load(std::memory_order_relaxed) != 0) {
        double& phase = service_.testClockPhase_;
        // The phase moves by rate / SAMPLE_RATE cycles per frame and whole cycles are cut off, so
        // 0.98 + 0.04 leaves 0.02. The output is high in the first half of each cycle.
        phase += static_cast<double>(t.clockHz_.load(std::memory_order_relaxed)) / SAMPLE_RATE;
        phase -= static_cast<double>(static_cast<int>(phase));
        // One word holds the whole period: bit f is the clock level at frame f.
        const std::uint32_t bit = 1u << f;
        output_.clockOutWord_ =
            phase < 0.5 ? output_.clockOutWord_ | bit : output_.clockOutWord_ & ~bit;
    }
    // Without an output buffer the frame ends here, after the tones, slews, gates and clock have
    // moved on.
    if (ctrl == nullptr) return;
    const std::uint8_t* in = windows_.mapper2Current_;
    const std::size_t a1 = pb::CODEC_OUT_A + 4 * static_cast<std::size_t>(f);
    const std::size_t b1 = pb::CODEC_OUT_B + 4 * static_cast<std::size_t>(f);
    const HardwareInputFrame& h = inputs_.hardwareInputs_[static_cast<std::size_t>(f)];
    std::int16_t w[4];
    switch (t.outputSource_.load(std::memory_order_relaxed)) {
        case 0:
            w[0] = w[1] = w[2] = w[3] = 0;
            break;
        case 1:
            w[0] = w[2] = inputSample(in, f, 1);
            w[1] = w[3] = inputSample(in, f, 0);
            break;
        case 2:
            // The 0.2 brings a tone peaking at 1 down to 6553 of 32767. Tones A and C go to the
            // first output pair, B and D to the second.
            w[0] = audioWord(0.2f * a);
            w[1] = audioWord(0.2f * c);
            w[2] = audioWord(0.2f * b);
            w[3] = audioWord(0.2f * d);
            break;
        case 3:
            w[0] = audioWord(-0.2f * h.cvIn1);
            w[1] = audioWord(-0.2f * h.cvIn2);
            w[2] = w[3] = 0;
            break;
        case 4:
            w[0] = w[1] = 0;
            w[2] = inputSample(in, f, 1);
            w[3] = inputSample(in, f, 0);
            break;
        default:
            // An unknown source writes nothing, so the audio words already in the buffer stay as
            // they are.
            return;
    }
    put(ctrl, a1, w[0]);
    put(ctrl, a1 + 2, w[1]);
    put(ctrl, b1, w[2]);
    put(ctrl, b1 + 2, w[3]);
}

// The phase is left alone because it belongs to the engine thread; the clock goes on from where it
// last stopped.
void PylonSoundengine::startClockLoopback(float hz) {
    TestState& t = service_.testState_;
    t.clockHz_.store(hz);
    t.clockOutTest_.store(1);
}

void PylonSoundengine::resetTestState() {
    TestState& t = service_.testState_;
    // Read first, because the flag is cleared further down: the MIDI subscriptions are put back
    // only if a loopback test had been running.
    const bool loopback = t.midiLoopbackActive_.load() != 0;
    t.outputSource_.store(0);
    t.gateTest_.store(0);
    t.clockOutTest_.store(0);
    if (loopback && service_.restoreMidiLoopback_) service_.restoreMidiLoopback_();
    // The next test period takes these up: this runs outside the engine thread.
    t.setLevels(RESET_TEST_LEVELS);
    for (std::size_t i = 0; i < TEST_TONE_HZ.size(); ++i) {
        t.toneWaveform_[i].store(Orvo::BaseLFO::TRIANGLE);
        t.toneRate_[i].store(TEST_TONE_HZ[i]);
    }
    t.midiLoopbackActive_.store(0);
    for (auto& routing : service_.testRoutings_) routing.store(service_.routings_.start);
}
