#include <bit>
#include <cstring>
#include <limits>

#include "contracts/BoardLayout.h"
#include "dsp/Lanes.h"
#include "engine/LedOutput.h"
#include "engine/OutputStage.h"
#include "engine/VoiceFrame.h"

namespace {

// Block word 17 goes to window word 249, just after the aux words.
constexpr std::size_t BLOCK_WORD17_BYTE = board::AUX_WORDS + 4 * board::AUX_WORD_COUNT;

void putWord(std::uint8_t* record, int index, std::uint16_t word) {
    // The window is little-endian, as the host.
    static_assert(std::endian::native == std::endian::little);
    std::memcpy(record + 2 * index, &word, sizeof word);
}

}  // namespace

namespace {

// A CV output's calibration with its two spans worked out once.
struct CvSpans {
    explicit CvSpans(const CvCalibration& cal)
        : low(cal.low),
          centre(cal.centre),
          lowSpan(cal.centre - cal.low),
          highSpan(cal.high - cal.centre) {}
    std::uint16_t word(float value) const {
        const float x = value < 0.0f ? low + (1.0f + value) * lowSpan : centre + value * highSpan;
        return toWord((1.0f - x) * 32767.5f);
    }
    float low, centre, lowSpan, highSpan;
};

// A CV output's words frame by frame: a level with the bits of the frame before keeps its word.
class CvWords {
  public:
    CvWords(const CvCalibration& cal, float first)
        : spans_(cal), bits_(std::bit_cast<std::uint32_t>(first)), word_(spans_.word(first)) {}
    std::uint16_t word(float value) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        if (bits != bits_) {
            bits_ = bits;
            word_ = spans_.word(value);
        }
        return word_;
    }

  private:
    CvSpans spans_;
    std::uint32_t bits_;
    std::uint16_t word_;
};

// Word of a slewed level: 1 gives 0; 0 and below (saturating) give 65535.
inline std::uint16_t levelWord(float slewed) {
    return toWord((1.0f - slewed) * 65535.0f);
}

using Orvo::FloatLanes;
using Orvo::IntLanes;

// levelWord on each lane.
IntLanes levelWords(FloatLanes slewed) {
    const FloatLanes x = (1.0f - slewed) * 65535.0f;
    const FloatLanes inRange = Orvo::minLanes(Orvo::maxLanes(x, FloatLanes{}),  // NaN gives 0
                                              Orvo::broadcastLanes(65535.0f));
    return __builtin_convertvector(inRange, IntLanes);
}

// Four slews stepped as one: each lane does SlewGen::process's operations in its order, so the
// values are the same bits.
class SlewLanes {
  public:
    SlewLanes(const std::array<V9Util::SlewGen, OUTPUT_SLEWS>& slews, std::size_t first) {
        for (std::size_t k = 0; k < Orvo::LANES; ++k) {
            const V9Util::SlewGen& slew = slews[first + k];
            target_[k] = slew.target_;
            value_[k] = slew.value_;
            step_[k] = slew.step_;
            moving_ = moving_ || slew.target_ != slew.value_;
        }
    }
    // One update of the four; their values go to out[0..3].
    FloatLanes step(float* out) {
        if (moving_) {
            const IntLanes moving = target_ != value_;
            const FloatLanes diff = target_ - value_;
            const FloatLanes size = std::bit_cast<FloatLanes>(
                std::bit_cast<IntLanes>(diff) & std::numeric_limits<std::int32_t>::max());
            const FloatLanes next =
                size <= step_ ? target_ : value_ + (diff > 0.0f ? step_ : -step_);
            const FloatLanes clamped = Orvo::minLanes(
                Orvo::broadcastLanes(1.0f), Orvo::maxLanes(Orvo::broadcastLanes(-1.0f), next));
            value_ = moving ? clamped : value_;
        }
        std::memcpy(out, &value_, sizeof value_);
        return value_;
    }
    void keep(std::array<V9Util::SlewGen, OUTPUT_SLEWS>& slews, std::size_t first) const {
        for (std::size_t k = 0; k < Orvo::LANES; ++k) slews[first + k].value_ = value_[k];
    }

  private:
    FloatLanes target_{}, value_{}, step_{};
    bool moving_ = false;
};

}  // namespace

std::uint16_t cvOutputWord(float value, const CvCalibration& cal) {
    return CvSpans(cal).word(value);
}

void OutputStage::stepOutputSlews(int frame, std::uint8_t* controlHalf,
                                  const CalibrationData& calibration) {
    if (frame < 0 || frame >= FRAMES_PER_PERIOD) return;
    auto& slewed = slewedOutputs_[static_cast<std::size_t>(frame)];
    for (std::size_t k = 0; k < outputSlews_.size(); ++k) slewed[k] = outputSlews_[k].process();
    if (controlHalf == nullptr) return;
    std::uint8_t* record = controlHalf + board::GLOBAL_FRAMES +
                           board::GLOBAL_FRAME_BYTES * static_cast<std::size_t>(frame);
    // Negative slew values would exceed the word; they saturate instead of wrapping.
    for (int k = 0; k < 4; ++k) putWord(record, k, levelWord(slewed[static_cast<std::size_t>(k)]));
    putWord(record, 4, 65535);
    putWord(record, 5, levelWord(slewed[5]));
    putWord(record, 6, 65535);
    putWord(record, 7, cvOutputWord(cvOutLevels_[0], calibration.cv[CV_OUT1]));
    putWord(record, 8, cvOutputWord(cvOutLevels_[1], calibration.cv[CV_OUT2]));
}

void OutputStage::stepOutputSlewsPeriod(std::uint8_t* controlHalf,
                                        const CalibrationData& calibration,
                                        std::span<const float, FRAMES_PER_PERIOD> cv1,
                                        std::span<const float, FRAMES_PER_PERIOD> cv2) {
    // Slews 0-3 and 4-7 step as two sets of lanes; a set at rest keeps its values all period.
    SlewLanes low(outputSlews_, 0);
    SlewLanes high(outputSlews_, Orvo::LANES);
    constexpr std::size_t LAST = FRAMES_PER_PERIOD - 1;
    cvOutLevels_ = {cv1[LAST], cv2[LAST]};
    if (controlHalf == nullptr) {
        for (auto& frame : slewedOutputs_) {
            low.step(frame.data());
            high.step(frame.data() + Orvo::LANES);
        }
    } else {
        CvWords out1(calibration.cv[CV_OUT1], cv1[0]);
        CvWords out2(calibration.cv[CV_OUT2], cv2[0]);
        std::uint8_t* record = controlHalf + board::GLOBAL_FRAMES;
        for (std::size_t f = 0; f < FRAMES_PER_PERIOD; ++f, record += board::GLOBAL_FRAME_BYTES) {
            // Words 0 to 7 of a record: the levels of slews 0 to 3, 65535, slew 5's level,
            // 65535 and CV output 1; word 8 is CV output 2.
            const IntLanes fixed{0xffff, 0, 0xffff, 0};
            const FloatLanes l = low.step(slewedOutputs_[f].data());
            const FloatLanes h = high.step(slewedOutputs_[f].data() + Orvo::LANES);
            Orvo::WordLanes words = Orvo::lowWords(levelWords(l), levelWords(h) | fixed);
            words[7] = out1.word(cv1[f]);
            std::memcpy(record, &words, sizeof words);
            putWord(record, 8, out2.word(cv2[f]));
        }
    }
    low.keep(outputSlews_, 0);
    high.keep(outputSlews_, Orvo::LANES);
}

void OutputStage::copySwitchBytes(std::uint8_t* to) const {
    std::memcpy(to, hardwareControl_.switchBytes_.data(), hardwareControl_.switchBytes_.size());
    to[board::CONTROL_BYTE] = controlByte_.load(std::memory_order_relaxed);
}

void OutputStage::pushHardwareControl(std::uint8_t* current, std::uint8_t* other) const {
    for (std::uint8_t* half : {current, other}) {
        if (half == nullptr) continue;
        copySwitchBytes(half + board::CONTROL_BLOCK);
        std::memcpy(half + BLOCK_WORD17_BYTE, &hardwareControl_.word17_, sizeof(std::uint32_t));
    }
}

void OutputStage::writeControlWords(std::uint8_t* half) const {
    copySwitchBytes(half + board::CONTROL_BLOCK);
    std::memcpy(half + board::AUX_WORDS, &hardwareControl_.words_, sizeof(ControlWords));
}

void OutputStage::writeControlHalf(std::uint8_t* half,
                                   const std::array<std::uint8_t, 256>& ledLevels) const {
    writeLedLevels(ledLevels, half);
    writeControlWords(half);
    std::memcpy(half + board::CLOCK_OUT, &clockOutWord_, sizeof clockOutWord_);
}

void OutputStage::setControlBits(std::uint8_t mask) {
    controlByte_.fetch_or(mask);
}

void OutputStage::clearControlBits(std::uint8_t mask) {
    controlByte_.fetch_and(static_cast<std::uint8_t>(~mask));
}

std::uint8_t OutputStage::controlByte() const {
    return controlByte_.load();
}
