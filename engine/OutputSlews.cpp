#include <bit>
#include <cstring>

#include "contracts/BoardLayout.h"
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

std::atomic_ref<std::uint8_t> controlByteOf(const HardwareControlBlock& block) {
    // The byte lives in a block the engine thread copies as plain words; only the three
    // writers of its bits go through the atomic view.
    auto& byte = const_cast<std::uint8_t&>(block.switchBytes_[board::CONTROL_BYTE]);
    return std::atomic_ref<std::uint8_t>(byte);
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
    // A slew at its target leaves its value as it is: every frame gets the values of the slews
    // at rest as one row, then each moving slew steps through its column.
    std::array<float, OUTPUT_SLEWS> rest{};
    std::array<std::uint8_t, OUTPUT_SLEWS> moving{};
    std::size_t movingCount = 0;
    for (std::size_t k = 0; k < outputSlews_.size(); ++k) {
        const V9Util::SlewGen& slew = outputSlews_[k];
        rest[k] = slew.value_;
        if (slew.target_ != slew.value_) moving[movingCount++] = static_cast<std::uint8_t>(k);
    }
    for (auto& frame : slewedOutputs_) frame = rest;
    for (std::size_t i = 0; i < movingCount; ++i) {
        V9Util::SlewGen& slew = outputSlews_[moving[i]];
        for (auto& frame : slewedOutputs_) frame[moving[i]] = slew.process();
    }
    constexpr std::size_t LAST = FRAMES_PER_PERIOD - 1;
    cvOutLevels_ = {cv1[LAST], cv2[LAST]};
    if (controlHalf == nullptr) return;

    // Words 0 to 6 of a record: the levels of slews 0 to 3 and 5, with words 4 and 6 fixed.
    std::array<std::uint16_t, 7> levels{};
    for (std::size_t k : {0, 1, 2, 3, 5}) levels[k] = levelWord(rest[k]);
    levels[4] = 65535;
    levels[6] = 65535;
    std::array<std::uint8_t, OUTPUT_SLEWS> movingLevels{};
    std::size_t movingLevelCount = 0;
    for (std::size_t i = 0; i < movingCount; ++i) {
        if (moving[i] < levels.size() && moving[i] != 4 && moving[i] != 6)
            movingLevels[movingLevelCount++] = moving[i];
    }
    CvWords out1(calibration.cv[CV_OUT1], cv1[0]);
    CvWords out2(calibration.cv[CV_OUT2], cv2[0]);
    std::uint8_t* record = controlHalf + board::GLOBAL_FRAMES;
    for (std::size_t f = 0; f < FRAMES_PER_PERIOD; ++f, record += board::GLOBAL_FRAME_BYTES) {
        for (std::size_t i = 0; i < movingLevelCount; ++i) {
            const std::size_t k = movingLevels[i];
            levels[k] = levelWord(slewedOutputs_[f][k]);
        }
        std::memcpy(record, levels.data(), sizeof levels);
        putWord(record, 7, out1.word(cv1[f]));
        putWord(record, 8, out2.word(cv2[f]));
    }
}

void OutputStage::pushHardwareControl(std::uint8_t* current, std::uint8_t* other) const {
    for (std::uint8_t* half : {current, other}) {
        if (half == nullptr) continue;
        std::memcpy(half, hardwareControl_.switchBytes_.data(),
                    hardwareControl_.switchBytes_.size());
        std::memcpy(half + BLOCK_WORD17_BYTE, &hardwareControl_.word17_, sizeof(std::uint32_t));
    }
}

void OutputStage::writeControlWords(std::uint8_t* half) const {
    std::memcpy(half, hardwareControl_.switchBytes_.data(), hardwareControl_.switchBytes_.size());
    std::memcpy(half + board::AUX_WORDS, &hardwareControl_.words_, sizeof(ControlWords));
}

void OutputStage::writeControlHalf(std::uint8_t* half,
                                   const std::array<std::uint8_t, 256>& ledLevels) const {
    writeLedLevels(ledLevels, half);
    writeControlWords(half);
    std::memcpy(half + board::CLOCK_OUT, &clockOutWord_, sizeof clockOutWord_);
}

void OutputStage::setControlBits(std::uint8_t mask) {
    controlByteOf(hardwareControl_).fetch_or(mask);
}

void OutputStage::clearControlBits(std::uint8_t mask) {
    controlByteOf(hardwareControl_).fetch_and(static_cast<std::uint8_t>(~mask));
}

std::uint8_t OutputStage::controlByte() const {
    return controlByteOf(hardwareControl_).load();
}
