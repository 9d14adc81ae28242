/*
 * Turns one half of the converter's input buffer into a period of calibrated frames and derives
 * the pedals and aftertouch from it. Conversion runs first, four frames at a time, because
 * publishing and both pedals read frame 0 of its result. Publishing copies that frame into
 * atomics, from which publishedFrame rebuilds it without a lock. Pedal and aftertouch changes go
 * to their panel elements, to the element callback and, while the socket is open, out as MIDI;
 * expression and aftertouch messages also use up a budget.
 */
#include "engine/HardwareInputs.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "contracts/BoardLayout.h"
#include "contracts/EngineMessages.h"
#include "dsp/Lanes.h"
#include "elements/PanelPotFilter.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/RtChannels.h"

namespace pb = board;

namespace {

constexpr float ADC_FULL_SCALE = 65520.0f;
// Inverts the reading: word 0 becomes 1, 32760 becomes 0 and 65520 becomes -1.
constexpr float BIPOLAR_SCALE = -1.0f / 32760.0f;
constexpr float SUSTAIN_THRESHOLD = -0.2f;
constexpr std::size_t CAL_CV_IN1 = 2;
constexpr std::size_t CAL_CV_IN2 = 3;
constexpr std::size_t CAL_SUSTAIN = 4;
constexpr std::size_t CAL_EXPRESSION = 5;

// A three-point calibration with its reciprocals taken once per period.
struct Bipolar {
    // Low maps to -1, centre to 0 and high to 1, with a separate slope on each side. The centre
    // must differ from both ends, or a reciprocal becomes infinite.
    explicit Bipolar(const CvCalibration& c)
        : low(c.low),
          mid(c.centre),
          lowSpan(1.0f / (c.centre - c.low)),
          highSpan(1.0f / (c.high - c.centre)) {}
    float low, mid, lowSpan, highSpan;
};

std::uint16_t adcWord(const std::uint8_t* half, int frame, int channel) {
    std::uint16_t w;
    std::memcpy(&w, half + pb::ADC_FRAMES + 16 * frame + 2 * channel, sizeof w);
    return w;
}

// With the centre detent on, a band around the middle reads 0.5.
float pressureOf(const GlobalPanelKnob& knob, float t, bool detent, float width) {
    if (!detent) return 1.0f - t;
    const float lo = 0.5f - width / 2.0f;
    const float hi = 0.5f + width / 2.0f;
    // Travel is reversed, so t 0 gives 1. With width 0.2 the band runs from 0.4 to 0.6: t 0.2
    // gives 0.75 and t 0.8 gives 0.25. Both slopes meet 0.5 at the band's edges, so the value does
    // not jump there.
    if (t < lo) return 1.0f - 0.5f * t / lo;
    if (t > hi) return 0.5f - 0.5f * (t - hi) / (1.0f - hi);
    (void)knob;
    return 0.5f;
}

using Orvo::FloatLanes;
using Orvo::IntLanes;
// One ADC frame: the eight channels' 16-bit words.
typedef std::uint16_t FrameWordLanes __attribute__((vector_size(16)));

// Bipolar of four frames, each lane as the scalar operator.
FloatLanes bipolarLanes(const Bipolar& cal, FloatLanes word) {
    const FloatLanes b = 1.0f + word * BIPOLAR_SCALE;
    const FloatLanes mid = Orvo::broadcastLanes(cal.mid);
    // Both slopes are computed on every lane and the comparison picks one. With low -0.8, centre 0
    // and high 0.8, word 16380 gives b 0.5 and the result 0.625. Nothing is clamped: word 0 gives
    // 1.25.
    return b < mid ? (b - cal.low) * cal.lowSpan - 1.0f : (b - mid) * cal.highSpan;
}

FloatLanes unipolarLanes(FloatLanes word) {
    return word * (1.0f / ADC_FULL_SCALE);
}

// pressureOf on each lane.
FloatLanes pressureLanes(FloatLanes t, bool detent, float width) {
    const FloatLanes one = Orvo::broadcastLanes(1.0f);
    if (!detent) return one - t;
    const float lo = 0.5f - width / 2.0f;
    const float hi = 0.5f + width / 2.0f;
    const FloatLanes below = 1.0f - 0.5f * t / lo;
    const FloatLanes above = 0.5f - 0.5f * (t - hi) / (1.0f - hi);
    const FloatLanes middle = Orvo::broadcastLanes(0.5f);
    return t < lo ? below : (t > hi ? above : middle);
}

// The eight channels of four frames, channel by channel (lane f is frame f).
struct ChannelLanes {
    std::array<FloatLanes, 8> channel;
};

ChannelLanes channelsOf(const std::uint8_t* frames) {
    FrameWordLanes f[4];
    std::memcpy(f, frames, sizeof f);
    // Interleave words, then pairs of words: each 64-bit half holds one channel's four frames.
    const FrameWordLanes low01 = __builtin_shufflevector(f[0], f[1], 0, 8, 1, 9, 2, 10, 3, 11);
    const FrameWordLanes high01 = __builtin_shufflevector(f[0], f[1], 4, 12, 5, 13, 6, 14, 7, 15);
    const FrameWordLanes low23 = __builtin_shufflevector(f[2], f[3], 0, 8, 1, 9, 2, 10, 3, 11);
    const FrameWordLanes high23 = __builtin_shufflevector(f[2], f[3], 4, 12, 5, 13, 6, 14, 7, 15);
    const auto pairs = [](FrameWordLanes a, FrameWordLanes b, bool upper) {
        const auto x = std::bit_cast<IntLanes>(a);
        const auto y = std::bit_cast<IntLanes>(b);
        const IntLanes z = upper ? __builtin_shufflevector(x, y, 2, 6, 3, 7)
                                 : __builtin_shufflevector(x, y, 0, 4, 1, 5);
        return std::bit_cast<FrameWordLanes>(z);
    };
    // Group g holds channels 2g and 2g + 1. For g 0, the first 32-bit pair of low01 is channel 0
    // of frames 0 and 1, and that of low23 is channel 0 of frames 2 and 3; channel 1 follows in
    // the same way.
    const FrameWordLanes grouped[4] = {pairs(low01, low23, false), pairs(low01, low23, true),
                                       pairs(high01, high23, false), pairs(high01, high23, true)};
    const FrameWordLanes zero{};
    ChannelLanes out;
    for (int g = 0; g < 4; ++g) {
        // Each word interleaved with a zero word: the 32-bit value of the word.
        const FrameWordLanes even =
            __builtin_shufflevector(grouped[g], zero, 0, 8, 1, 9, 2, 10, 3, 11);
        const FrameWordLanes odd =
            __builtin_shufflevector(grouped[g], zero, 4, 12, 5, 13, 6, 14, 7, 15);
        // The zero word is the upper half of each little-endian lane, so the signed conversion
        // sees 0 to 65535 and a word with its top bit set does not turn negative.
        out.channel[static_cast<std::size_t>(2 * g)] =
            __builtin_convertvector(std::bit_cast<IntLanes>(even), FloatLanes);
        out.channel[static_cast<std::size_t>(2 * g + 1)] =
            __builtin_convertvector(std::bit_cast<IntLanes>(odd), FloatLanes);
    }
    return out;
}

// Four channels' lanes as the matching four floats of four frames.
[[gnu::always_inline]] inline void storeFrames(const FloatLanes (&c)[4], HardwareInputFrame* frames,
                                               std::size_t offset) {
    // Transposes back: t0 and t2 hold frames 0 and 1, t1 and t3 frames 2 and 3, so that rows[f]
    // has the four channels of frame f side by side.
    const FloatLanes t0 = __builtin_shufflevector(c[0], c[1], 0, 4, 1, 5);
    const FloatLanes t1 = __builtin_shufflevector(c[0], c[1], 2, 6, 3, 7);
    const FloatLanes t2 = __builtin_shufflevector(c[2], c[3], 0, 4, 1, 5);
    const FloatLanes t3 = __builtin_shufflevector(c[2], c[3], 2, 6, 3, 7);
    const FloatLanes rows[4] = {
        __builtin_shufflevector(t0, t2, 0, 1, 4, 5), __builtin_shufflevector(t0, t2, 2, 3, 6, 7),
        __builtin_shufflevector(t1, t3, 0, 1, 4, 5), __builtin_shufflevector(t1, t3, 2, 3, 6, 7)};
    for (std::size_t f = 0; f < 4; ++f)
        std::memcpy(reinterpret_cast<std::uint8_t*>(&frames[f]) + offset, &rows[f], sizeof rows[f]);
}

std::uint8_t low8(float x) {
    // The negated test also sends NaN to 0, whose conversion to an integer would be undefined.
    // Other values are truncated: 63.5 gives 63.
    if (!(x > 0.0f)) return 0;
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(x) & 0xff);
}

}  // namespace

HardwareInputs::HardwareInputs(PanelState& panelState, PanelProcessor& panelProcessor,
                               const CalibrationData& calibration)
    : panelState_(panelState), panelProcessor_(panelProcessor), calibration_(calibration) {}

void HardwareInputs::readHardwareInputs(const std::uint8_t* inputHalf) {
    // Without a buffer the previous frames and published values stay in force.
    if (inputHalf == nullptr) return;
    convert(inputHalf);
    publish();
    sustainPedal(hardwareInputs_[0].sustain);
    // The pot filter works on the raw word, so channel 7 is read again here instead of using the
    // converted afterPressure.
    aftertouch(adcWord(inputHalf, 0, 7));
    expressionPedal(hardwareInputs_[0].expression);
}

void HardwareInputs::convert(const std::uint8_t* half) {
    // Channel k of the ADC frame is field k of the input frame.
    static_assert(sizeof(HardwareInputFrame) == 8 * sizeof(float));
    // The loop stores four fields from byte 0 and four from clockDetect, so reordering the
    // struct's fields means reordering the arrays there as well.
    static_assert(offsetof(HardwareInputFrame, clockDetect) == 4 * sizeof(float));
    static_assert(offsetof(HardwareInputFrame, afterPressure) == 7 * sizeof(float));
    static_assert(FRAMES_PER_PERIOD % Orvo::LANES == 0);
    const Bipolar sustain(calibration_.cv[CAL_SUSTAIN]);
    const Bipolar expression(calibration_.cv[CAL_EXPRESSION]);
    const Bipolar cvIn1(calibration_.cv[CAL_CV_IN1]);
    const Bipolar cvIn2(calibration_.cv[CAL_CV_IN2]);
    const GlobalPanelKnob& at = panelState_.aftertouchOut;
    // The pressure pot's calibration once a period (the pump thread may change it meanwhile).
    const float calLow = at.calLow_;
    const float calCentre = at.calCentre_;
    const float calHigh = at.calHigh_;
    const float deadBand = at.range_.deadBand;
    const bool detent = at.range_.centreDetent != 0;
    const float width = at.range_.detentWidth;
    for (int f = 0; f < FRAMES_PER_PERIOD; f += Orvo::LANES) {
        const ChannelLanes in = channelsOf(half + pb::ADC_FRAMES + 16 * f);
        const auto& c = in.channel;
        const FloatLanes t =
            calibratedPositionLanes(unipolarLanes(c[7]), calLow, calCentre, calHigh, deadBand);
        const FloatLanes first[4] = {bipolarLanes(sustain, c[0]), bipolarLanes(expression, c[1]),
                                     unipolarLanes(c[2]), bipolarLanes(cvIn1, c[3])};
        const FloatLanes second[4] = {unipolarLanes(c[4]), bipolarLanes(cvIn2, c[5]),
                                      unipolarLanes(c[6]), pressureLanes(t, detent, width)};
        HardwareInputFrame* frames = &hardwareInputs_[static_cast<std::size_t>(f)];
        storeFrames(first, frames, 0);
        storeFrames(second, frames, offsetof(HardwareInputFrame, clockDetect));
    }
}

void HardwareInputs::publish() {
    const HardwareInputFrame& f = hardwareInputs_[0];
    // This order is the index order publishedFrame reads back. It is not the channel order, so the
    // two lists must change together.
    const float values[PUBLISHED] = {f.sustain, f.cvIn1,       f.expression, f.noise1,
                                     f.cvIn2,   f.clockDetect, f.noise2,     f.afterPressure};
    for (int i = 0; i < PUBLISHED; ++i)
        published_[static_cast<std::size_t>(i)].store(values[i], std::memory_order_relaxed);
    // The release store follows the first set of values, so a thread that sees the flag with an
    // acquire load also sees those values. The check spares later periods the write.
    if (!publishedOnce_.load(std::memory_order_relaxed))
        publishedOnce_.store(true, std::memory_order_release);
}

HardwareInputFrame HardwareInputs::publishedFrame() const {
    const auto at = [this](int i) {
        return published_[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
    };
    HardwareInputFrame f;
    f.sustain = at(0);
    f.cvIn1 = at(1);
    f.expression = at(2);
    f.noise1 = at(3);
    f.cvIn2 = at(4);
    f.clockDetect = at(5);
    f.noise2 = at(6);
    f.afterPressure = at(7);
    return f;
}

void HardwareInputs::sustainPedal(float s) {
    // Only a change of side goes further. With the inverted polarity s -0.5 means pressed and s
    // 0.5 released; with the normal one it is the reverse.
    const std::uint8_t raw = s > SUSTAIN_THRESHOLD ? 1 : 0;
    if (raw == sustainPedalRaw_) return;
    // Stored before the polarity is looked at, so with neither polarity set the change is used up
    // without touching the pedal.
    sustainPedalRaw_ = raw;
    std::uint8_t pressed;
    if (sustainInPolarity_ == SUSTAIN_INVERTED) {
        pressed = s <= SUSTAIN_THRESHOLD ? 1 : 0;
    } else if (sustainInPolarity_ == SUSTAIN_NORMAL) {
        pressed = raw;
    } else {
        return;
    }
    setSustainPedal(pressed);
}

void HardwareInputs::setSustainPedal(std::uint8_t pressed) {
    GlobalVirtualToggle& pedal = panelState_.sustainPedal;
    // The callback runs only for a real change of state, while the fields below and the MIDI
    // message are repeated on each call.
    if (pedal.state_ != pressed) {
        pedal.state_ = pressed;
        // The state is written before this release store, so a thread that acquires the flag reads
        // the new state.
        pedal.changed_.store(1, std::memory_order_release);
        panelState_.changedElementCallback_(&pedal);
    }
    pedal.float_ = pressed;
    pedal.touched_ = 1;
    pedal.changeOrigin_ = ORIGIN_PANEL;
    // Sent whatever the controller budget; the pedal is never held back.
    const PanelMidiMessage m{static_cast<std::uint8_t>(PanelMidiKind::Controller),
                             static_cast<std::uint8_t>(pedal.midiController_),
                             static_cast<std::uint8_t>(pressed ? 127 : 0)};
    if (panelProcessor_.midiSocket_ >= 0) sendRtMessage(panelProcessor_.midiSocket_, m);
}

void HardwareInputs::aftertouch(std::uint16_t word) {
    GlobalPanelKnob& knob = panelState_.aftertouchOut;
    std::uint16_t q = 0;
    if (!potFilterStep(knob, word, q)) return;
    const float n = static_cast<float>(q) / static_cast<float>(knob.range_.fullScale);
    const float t = knob.centredPosition(n);
    const float value = pressureOf(knob, t, knob.range_.centreDetent, knob.range_.detentWidth);
    knob.value_ = value;
    knob.offset_ = 0.0f;
    knob.changed_.store(1, std::memory_order_release);
    panelState_.changedElementCallback_(&knob);
    const std::uint8_t p = low8(value * 127.0f);
    if (p != lastPressureSent_ && panelProcessor_.pressureBudget_ != 0 &&
        panelProcessor_.midiSocket_ >= 0) {
        const PanelMidiMessage m{static_cast<std::uint8_t>(PanelMidiKind::ChannelPressure), 0, p};
        sendRtMessage(panelProcessor_.midiSocket_, m);
        --panelProcessor_.pressureBudget_;
    }
    // Kept even when no message went out, so an unsent value is not tried again until p changes.
    lastPressureSent_ = p;
}

void HardwareInputs::expressionPedal(float e) {
    // The pedal uses only the upper half of the calibrated range; readings below the centre leave
    // the knob as it is.
    if (e < 0.0f) return;
    GlobalPanelKnob& knob = panelState_.expressionPedal;
    // A reading past the top calibration point is held at full travel instead of folding back.
    const float scaled = e * 16383.0f;
    const auto code =
        static_cast<std::uint16_t>(scaled > 16383.0f ? 16383u : static_cast<std::uint32_t>(scaled));
    std::uint16_t q = 0;
    if (!potFilterStep(knob, code, q)) return;
    const float n = static_cast<float>(q) / static_cast<float>(knob.range_.fullScale);
    const std::uint8_t p = low8(n * 127.0f);
    // Unlike aftertouch, the knob takes a new value only when its 7-bit value changes, so smaller
    // movements cause no callback.
    if (p == knob.lastMidi_) return;
    knob.lastMidi_ = p;
    // Bit 7 of the controller number turns off the message alone; the value, the flag and the
    // callback below still follow.
    if (panelProcessor_.controllerBudget_ != 0 && (knob.midiController_ & 0x80) == 0 &&
        panelProcessor_.midiSocket_ >= 0) {
        const PanelMidiMessage m{static_cast<std::uint8_t>(PanelMidiKind::Controller),
                                 static_cast<std::uint8_t>(knob.midiController_), p};
        sendRtMessage(panelProcessor_.midiSocket_, m);
        --panelProcessor_.controllerBudget_;
    }
    knob.value_ = n;
    knob.offset_ = 0.0f;
    knob.changed_.store(1, std::memory_order_release);
    panelState_.changedElementCallback_(&knob);
    knob.changeOrigin_ = ORIGIN_PANEL;
    knob.touched_ = 1;
}
