// The engine's hardware-input read: the period's ADC frames as calibrated floats, and the
// sustain pedal, keyboard pressure and expression pedal driven from them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "contracts/CalibrationData.h"
#include "engine/HardwareControl.h"

class PanelState;
class PanelProcessor;

struct HardwareInputFrame {
    float sustain = 0.0f;
    float expression = 0.0f;
    float noise1 = 0.0f;
    float cvIn1 = 0.0f;
    float clockDetect = 0.0f;
    float cvIn2 = 0.0f;
    float noise2 = 0.0f;
    float afterPressure = 0.0f;
};

class HardwareInputs {
  public:
    static constexpr int SUSTAIN_INVERTED = 0;
    static constexpr int SUSTAIN_NORMAL = 1;
    static constexpr int SUSTAIN_IGNORED = 2;

    HardwareInputs(PanelState& panelState, PanelProcessor& panelProcessor,
                   const CalibrationData& calibration);
    HardwareInputs(const HardwareInputs&) = delete;
    HardwareInputs& operator=(const HardwareInputs&) = delete;

    // One period from the current input half: converts the 24 frames, then the pedals and the
    // pressure sensor from frame 0 update their elements and send on port 0.
    void readHardwareInputs(const std::uint8_t* inputHalf);
    // Sets the "SUSTAIN PEDAL" element from the panel side and sends its controller on port 0.
    void setSustainPedal(std::uint8_t pressed);
    // Frame 0 of the last period as published for readers on other threads (the diagnostic
    // report); the frames themselves belong to the engine thread.
    HardwareInputFrame publishedFrame() const;
    // True once a period has been published.
    bool hasPublished() const { return publishedOnce_.load(std::memory_order_acquire); }

    std::array<HardwareInputFrame, FRAMES_PER_PERIOD> hardwareInputs_{};
    std::uint8_t sustainPedalRaw_ = 0;
    std::int32_t sustainInPolarity_ = SUSTAIN_INVERTED;  // written by its setting's handler
    std::uint8_t lastPressureSent_ = 0;

  private:
    static constexpr int PUBLISHED = 8;
    void convert(const std::uint8_t* inputHalf);
    void publish();
    void sustainPedal(float s);
    void aftertouch(std::uint16_t word);
    void expressionPedal(float e);

    PanelState& panelState_;
    PanelProcessor& panelProcessor_;
    const CalibrationData& calibration_;
    std::array<std::atomic<float>, PUBLISHED> published_{};
    std::atomic<bool> publishedOnce_{false};
};
