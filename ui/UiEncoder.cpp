/*
 * Reduces a changing raw count to at most one step per read, however far the knob turned. On each
 * poll encoderRead loads the count through the pointer given to setEncoderSource and passes it,
 * with the time, to the one shared EncoderReader. Its read compares the count with the state left
 * by the previous call, so the order of reads matters.
 */
#include "ui/UiEncoder.h"

#include <atomic>
#include <chrono>

#include "platform/Clock.h"

namespace ui {
namespace {

std::atomic<const std::atomic<std::uint16_t>*> gEncoderSource{nullptr};

std::int64_t realtimeMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(platform::realtimeNow()).count();
}

}  // namespace

int EncoderReader::read(std::uint16_t raw, int nowMs) {
    const float half = raw * 0.5f;
    // A wrap of the raw count moves the references by a whole turn so the difference stays small.
    if (raw > 16284 && position_ < 50.0f) {
        // With position 0.5 and raw 16383 the position becomes 8192.5 against a half of 8191.5,
        // one step down. Unshifted, the difference of 8191 would count as a step up.
        position_ += 8192.0f;
        rawReference_ += 16384.0f;
    } else if (raw <= 99 && position_ > 8142.0f) {
        position_ -= 8192.0f;
        rawReference_ -= 16384.0f;
    }
    int candidate = 0;
    const float d = half - position_;
    if (d >= 1.0f || d <= -1.0f) {
        candidate = d >= 1.0f ? 1 : -1;
        position_ = half;
        rawReference_ = raw;
        directionUp_ = candidate > 0;
        pending_ = false;
    } else {
        const float e = raw - rawReference_;
        rawReference_ = raw;
        const bool reversal = (e > 0 && !directionUp_) || (e < 0 && directionUp_);
        if (reversal) {
            directionUp_ = e > 0;
            // setReference leaves rawReference_ at 0, so on the first read the difference is no
            // real movement: it may set the direction but must not report a step.
            if (!firstRead_) {
                pending_ = false;
                candidate = e > 0 ? 1 : -1;
            }
        }
        if (candidate == 0 && !pending_) {
            pending_ = true;
            pendingTime_ = nowMs;
        }
    }
    int report = candidate;
    // Only an opposite step reported by the read just before can block this one. The 0 then stored
    // lets the next step through.
    if (candidate != 0 && lastReport_ == -candidate && nowMs - pendingTime_ < 1000) report = 0;
    lastReport_ = report;
    firstRead_ = false;
    return report;
}

EncoderReader& encoderReader() {
    static EncoderReader reader;
    return reader;
}

void setEncoderSource(const std::atomic<std::uint16_t>* raw) {
    gEncoderSource.store(raw, std::memory_order_release);
}

void encoderRead(lv_indev_drv_t* /*driver*/, lv_indev_data_t* data) {
    const std::atomic<std::uint16_t>* source = gEncoderSource.load(std::memory_order_acquire);
    const std::uint16_t raw = source != nullptr ? source->load(std::memory_order_relaxed) : 0;
    data->enc_diff =
        static_cast<std::int16_t>(encoderReader().read(raw, static_cast<int>(realtimeMs())));
}

}  // namespace ui
