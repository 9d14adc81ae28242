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

// toWord inlined: nine words a frame.
inline std::uint16_t frameWord(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 65535.0f) return 65535;
    return static_cast<std::uint16_t>(x);
}

std::atomic_ref<std::uint8_t> controlByteOf(const HardwareControlBlock& block) {
    // The byte lives in a block the engine thread copies as plain words; only the three
    // writers of its bits go through the atomic view.
    auto& byte = const_cast<std::uint8_t&>(block.switchBytes_[board::CONTROL_BYTE]);
    return std::atomic_ref<std::uint8_t>(byte);
}

}  // namespace

std::uint16_t cvOutputWord(float value, const CvCalibration& cal) {
    const float x = value < 0.0f ? cal.low + (1.0f + value) * (cal.centre - cal.low)
                                 : cal.centre + value * (cal.high - cal.centre);
    return frameWord((1.0f - x) * 32767.5f);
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
    for (int k = 0; k < 4; ++k)
        putWord(record, k, frameWord((1.0f - slewed[static_cast<std::size_t>(k)]) * 65535.0f));
    putWord(record, 4, 65535);
    putWord(record, 5, frameWord((1.0f - slewed[5]) * 65535.0f));
    putWord(record, 6, 65535);
    putWord(record, 7, cvOutputWord(cvOutLevels_[0], calibration.cv[CV_OUT1]));
    putWord(record, 8, cvOutputWord(cvOutLevels_[1], calibration.cv[CV_OUT2]));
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
