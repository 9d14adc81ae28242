#include "engine/HardwareInputs.h"

#include <cstring>

#include "contracts/BoardLayout.h"
#include "contracts/EngineMessages.h"
#include "elements/PanelPotFilter.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/RtChannels.h"

namespace pb = board;

namespace {

constexpr float ADC_FULL_SCALE = 65520.0f;
constexpr float BIPOLAR_SCALE = -1.0f / 32760.0f;
constexpr float SUSTAIN_THRESHOLD = -0.2f;
constexpr std::size_t CAL_CV_IN1 = 2;
constexpr std::size_t CAL_CV_IN2 = 3;
constexpr std::size_t CAL_SUSTAIN = 4;
constexpr std::size_t CAL_EXPRESSION = 5;

// A three-point calibration with its reciprocals taken once per period.
struct Bipolar {
    explicit Bipolar(const CvCalibration& c)
        : low(c.low),
          mid(c.centre),
          lowSpan(1.0f / (c.centre - c.low)),
          highSpan(1.0f / (c.high - c.centre)) {}
    float operator()(std::uint16_t word) const {
        const float b = 1.0f + static_cast<float>(word) * BIPOLAR_SCALE;
        return b < mid ? (b - low) * lowSpan - 1.0f : (b - mid) * highSpan;
    }
    float low, mid, lowSpan, highSpan;
};

std::uint16_t adcWord(const std::uint8_t* half, int frame, int channel) {
    std::uint16_t w;
    std::memcpy(&w, half + pb::ADC_FRAMES + 16 * frame + 2 * channel, sizeof w);
    return w;
}

float unipolar(std::uint16_t word) {
    return static_cast<float>(word) * (1.0f / ADC_FULL_SCALE);
}

// With the centre detent on, a band around the middle reads 0.5.
float pressureOf(const GlobalPanelKnob& knob, float t, bool detent, float width) {
    if (!detent) return 1.0f - t;
    const float lo = 0.5f - width / 2.0f;
    const float hi = 0.5f + width / 2.0f;
    if (t < lo) return 1.0f - 0.5f * t / lo;
    if (t > hi) return 0.5f - 0.5f * (t - hi) / (1.0f - hi);
    (void)knob;
    return 0.5f;
}

std::uint8_t low8(float x) {
    if (!(x > 0.0f)) return 0;
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(x) & 0xff);
}

}  // namespace

HardwareInputs::HardwareInputs(PanelState& panelState, PanelProcessor& panelProcessor,
                               const CalibrationData& calibration)
    : panelState_(panelState), panelProcessor_(panelProcessor), calibration_(calibration) {}

void HardwareInputs::readHardwareInputs(const std::uint8_t* inputHalf) {
    if (inputHalf == nullptr) return;
    convert(inputHalf);
    publish();
    sustainPedal(hardwareInputs_[0].sustain);
    aftertouch(adcWord(inputHalf, 0, 7));
    expressionPedal(hardwareInputs_[0].expression);
}

void HardwareInputs::convert(const std::uint8_t* half) {
    const Bipolar sustain(calibration_.cv[CAL_SUSTAIN]);
    const Bipolar expression(calibration_.cv[CAL_EXPRESSION]);
    const Bipolar cvIn1(calibration_.cv[CAL_CV_IN1]);
    const Bipolar cvIn2(calibration_.cv[CAL_CV_IN2]);
    const GlobalPanelKnob& at = panelState_.aftertouchOut;
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        HardwareInputFrame& in = hardwareInputs_[static_cast<std::size_t>(f)];
        in.sustain = sustain(adcWord(half, f, 0));
        in.expression = expression(adcWord(half, f, 1));
        in.noise1 = unipolar(adcWord(half, f, 2));
        in.cvIn1 = cvIn1(adcWord(half, f, 3));
        in.clockDetect = unipolar(adcWord(half, f, 4));
        in.cvIn2 = cvIn2(adcWord(half, f, 5));
        in.noise2 = unipolar(adcWord(half, f, 6));
        const float t = at.centredPosition(unipolar(adcWord(half, f, 7)));
        in.afterPressure = pressureOf(at, t, at.range_.centreDetent, at.range_.detentWidth);
    }
}

void HardwareInputs::publish() {
    const HardwareInputFrame& f = hardwareInputs_[0];
    const float values[PUBLISHED] = {f.sustain, f.cvIn1,       f.expression, f.noise1,
                                     f.cvIn2,   f.clockDetect, f.noise2,     f.afterPressure};
    for (int i = 0; i < PUBLISHED; ++i)
        published_[static_cast<std::size_t>(i)].store(values[i], std::memory_order_relaxed);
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
    const std::uint8_t raw = s > SUSTAIN_THRESHOLD ? 1 : 0;
    if (raw == sustainPedalRaw_) return;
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
    if (pedal.state_ != pressed) {
        pedal.state_ = pressed;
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
    lastPressureSent_ = p;
}

void HardwareInputs::expressionPedal(float e) {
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
    if (p == knob.lastMidi_) return;
    knob.lastMidi_ = p;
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
