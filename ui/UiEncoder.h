// Turns the panel encoder's wrapping 14-bit raw count into the -1/0/+1 steps the graphics
// library's encoder device expects, with detent unwrapping and a guard against jitter on reversal.
#pragma once

#include <atomic>
#include <cstdint>

#include <lvgl.h>

namespace ui {

class EncoderReader {
  public:
    static constexpr int RAW_RANGE = 16384;  // 14 bits, wraps

    // One read: raw is the panel's count, nowMs the real-time clock in milliseconds.
    int read(std::uint16_t raw, int nowMs);
    // The pump sets the reference at start so the first read reports no step.
    void setReference(std::uint16_t raw) { position_ = raw * 0.5f; }

  private:
    float position_ = 0.0f;      // detents at the last reported step
    float rawReference_ = 0.0f;  // raw count last seen
    bool directionUp_ = false;
    bool pending_ = false;  // a sub-detent movement seen since the last step
    int pendingTime_ = 0;
    int lastReport_ = 0;
    bool firstRead_ = true;
};

// The process's reader, used by the input device's read callback.
EncoderReader& encoderReader();

// Where the read callback finds the raw count (the panel state's encoder counter); null reads 0.
void setEncoderSource(const std::atomic<std::uint16_t>* raw);

// The input device's read callback.
void encoderRead(lv_indev_drv_t* driver, lv_indev_data_t* data);

}  // namespace ui
