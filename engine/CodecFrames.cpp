#include "engine/CodecFrames.h"

#include <cstring>

#include "contracts/BoardLayout.h"
#include "dsp/Lanes.h"

namespace {

using Orvo::FloatLanes;
using Orvo::IntLanes;

// Every lane does the scalar rule's operations in its order, so the samples are the same bits.
FloatLanes loadLanes(const float* p) {
    FloatLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// q16 before the narrowing: x 32768 below 0, else x 32767, truncated to 32 bits (the
// conversion gives 0x80000000 beyond the range or for NaN, as the scalar one does).
IntLanes q16Lanes(FloatLanes x) {
    const IntLanes negative = x < 0.0f;
    const FloatLanes scale =
        Orvo::broadcastLanes(32767.0f) + std::bit_cast<FloatLanes>(negative & 0x3f800000);
    return __builtin_convertvector(x * scale, IntLanes);
}

// The eight codec input words of four frames (a, b per frame) as two sets of lanes
// {b0, a0, b1, a1} and {b2, a2, b3, a3}: each frame's channels swapped.
void swappedInputs(const std::uint8_t* words, FloatLanes& first, FloatLanes& second) {
    IntLanes pairs;  // lane k: a of frame k in the low half, b in the high half
    std::memcpy(&pairs, words, sizeof pairs);
    const FloatLanes a = __builtin_convertvector((pairs << 16) >> 16, FloatLanes);  // sign-extended
    const FloatLanes b = __builtin_convertvector(pairs >> 16, FloatLanes);
    first = __builtin_shufflevector(b, a, 0, 4, 1, 5);
    second = __builtin_shufflevector(b, a, 2, 6, 3, 7);
}

}  // namespace

void writeCodecFrames(const CodecFrameInputs& in, Orvo::DelayBlock& delayInput,
                      std::uint8_t* controlHalf) {
    static_assert(sizeof(Orvo::StereoFrame) == 2 * sizeof(float));
    static_assert(FRAMES_PER_PERIOD % Orvo::LANES == 0);
    // Locals: the stores below may alias anything the inputs point to.
    const auto& slewed = *in.slewed;
    const float* delayOut = &(*in.delayOutput)[0].left;
    float* delayIn = &delayInput[0].left;
    const std::uint8_t* codecIn = in.inputHalf + board::CODEC_IN;
    const float* sendModulation = in.sendModulation.data();
    const float sendAmount = in.sendAmount;
    const float mainOn = in.mainOn;
    const float unmute = in.unmute;
    const float headphoneOn = in.headphoneOn;
    const FloatLanes lowSend = Orvo::broadcastLanes(0.0f);
    const FloatLanes highSend = Orvo::broadcastLanes(2.0f);
    for (std::size_t f = 0; f < FRAMES_PER_PERIOD; f += Orvo::LANES) {
        // std::clamp's order: below 0 gives 0, then above 2 gives 2; NaN passes.
        const FloatLanes send = Orvo::minLanes(
            highSend, Orvo::maxLanes(lowSend, sendAmount + loadLanes(sendModulation + f)));
        FloatLanes first, second;
        swappedInputs(codecIn + 4 * f, first, second);
        const FloatLanes firstIn =
            -(__builtin_shufflevector(send, send, 0, 0, 1, 1) * first / 32768.0f);
        const FloatLanes secondIn =
            -(__builtin_shufflevector(send, send, 2, 2, 3, 3) * second / 32768.0f);
        std::memcpy(delayIn + 2 * f, &firstIn, sizeof firstIn);
        std::memcpy(delayIn + 2 * f + Orvo::LANES, &secondIn, sizeof secondIn);

        // Slews 4 to 7 of the four frames, one set of lanes per slew (a transpose).
        const FloatLanes r0 = loadLanes(slewed[f].data() + 4);
        const FloatLanes r1 = loadLanes(slewed[f + 1].data() + 4);
        const FloatLanes r2 = loadLanes(slewed[f + 2].data() + 4);
        const FloatLanes r3 = loadLanes(slewed[f + 3].data() + 4);
        const FloatLanes t0 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6);
        const FloatLanes t1 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6);
        const FloatLanes t2 = __builtin_shufflevector(r0, r1, 3, 7, 3, 7);
        const FloatLanes t3 = __builtin_shufflevector(r2, r3, 3, 7, 3, 7);
        static_assert(MAIN_LEVEL_SLEW == 4 && HEADPHONE_LEVEL_SLEW == 6 && WET_SLEW == 7);
        const FloatLanes main = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
        const FloatLanes headphone = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
        const FloatLanes wet = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
        const FloatLanes gainA = wet * main * mainOn * unmute;
        const FloatLanes gainB = wet * headphone * headphoneOn;

        // Left and right of frames f, f + 1, then of f + 2, f + 3.
        const FloatLanes out01 = loadLanes(delayOut + 2 * f);
        const FloatLanes out23 = loadLanes(delayOut + 2 * f + Orvo::LANES);
        const Orvo::WordLanes a =
            Orvo::lowWords(q16Lanes(__builtin_shufflevector(gainA, gainA, 0, 0, 1, 1) * out01),
                           q16Lanes(__builtin_shufflevector(gainA, gainA, 2, 2, 3, 3) * out23));
        const Orvo::WordLanes b =
            Orvo::lowWords(q16Lanes(__builtin_shufflevector(gainB, gainB, 0, 0, 1, 1) * out01),
                           q16Lanes(__builtin_shufflevector(gainB, gainB, 2, 2, 3, 3) * out23));
        std::memcpy(controlHalf + board::CODEC_OUT_A + 4 * f, &a, sizeof a);
        std::memcpy(controlHalf + board::CODEC_OUT_B + 4 * f, &b, sizeof b);
    }
}
