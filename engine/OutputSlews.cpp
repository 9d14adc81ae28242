#include "engine/OutputSlews.h"

#include "contracts/BoardLayout.h"
#include "engine/VoiceFrame.h"

namespace {

void putWord(std::uint8_t* record, int index, std::uint16_t word) {
    record[2 * index] = static_cast<std::uint8_t>(word & 0xff);
    record[2 * index + 1] = static_cast<std::uint8_t>(word >> 8);
}

}  // namespace

std::uint16_t cvOutputWord(float value, const CvCalibration& cal) {
    const float x = value < 0.0f ? cal.low + (1.0f + value) * (cal.centre - cal.low)
                                 : cal.centre + value * (cal.high - cal.centre);
    return toWord((1.0f - x) * 32767.5f);
}

void stepOutputSlews(EngineContext& engine, int frame) {
    if (frame < 0 || frame >= FRAMES_PER_PERIOD) return;
    auto& slewed = engine.slewedOutputs_[static_cast<std::size_t>(frame)];
    for (std::size_t k = 0; k < engine.outputSlews_.size(); ++k) {
        slewed[k] = engine.outputSlews_[k].process();
    }
    if (engine.controlCurrent_ == nullptr) return;
    std::uint8_t* record = engine.controlCurrent_ + board::GLOBAL_FRAMES +
                           board::GLOBAL_FRAME_BYTES * static_cast<std::size_t>(frame);
    // Negative slew values would exceed the word; they saturate instead of wrapping.
    for (int k = 0; k < 4; ++k)
        putWord(record, k, toWord((1.0f - slewed[static_cast<std::size_t>(k)]) * 65535.0f));
    putWord(record, 4, 65535);
    putWord(record, 5, toWord((1.0f - slewed[5]) * 65535.0f));
    putWord(record, 6, 65535);
    putWord(record, 7, cvOutputWord(engine.cvOutLevels_[0], engine.calibration_.cv[CV_OUT1]));
    putWord(record, 8, cvOutputWord(engine.cvOutLevels_[1], engine.calibration_.cv[CV_OUT2]));
}
