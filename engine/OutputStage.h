// The engine's output stage: the hardware control block, the output slews with the global
// output frame and CV outputs, the clock-out word and the copies into the control window.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "contracts/CalibrationData.h"
#include "dsp/SlewGen.h"
#include "engine/HardwareControl.h"

// Word of a CV output value through its three-point calibration: 1 gives 0, 0 gives 32767 and
// -1 gives 65535 with the default triple {-1, 0, 1}.
std::uint16_t cvOutputWord(float value, const CvCalibration& cal);

class OutputStage {
  public:
    static constexpr std::uint8_t PANEL_RUNNING = 0x40;  // control byte: panel controller on
    static constexpr std::uint8_t MIDI_ACTIVITY = 0x80;  // control byte: MIDI light

    OutputStage() = default;
    OutputStage(const OutputStage&) = delete;
    OutputStage& operator=(const OutputStage&) = delete;

    // One frame: steps the eight slews, records them in slewedOutputs_ and writes the frame's
    // record of the global output frame into controlHalf (when mapped). Frames outside 0..23
    // are ignored.
    void stepOutputSlews(int frame, std::uint8_t* controlHalf, const CalibrationData& calibration);
    // The same for all 24 frames, frame f's CV output levels at cv1[f] and cv2[f]; the last
    // frame's levels stay in cvOutLevels_. The slews step four at a time, and a CV word whose
    // input has not changed since the frame before is not worked out again.
    void stepOutputSlewsPeriod(std::uint8_t* controlHalf, const CalibrationData& calibration,
                               std::span<const float, FRAMES_PER_PERIOD> cv1,
                               std::span<const float, FRAMES_PER_PERIOD> cv2);

    // Block words 0-7 into words 0-7 of both control halves and block word 17 into word 249 of
    // both; nothing else. The bring-up calls it after every power-stage change.
    void pushHardwareControl(std::uint8_t* current, std::uint8_t* other) const;

    // The control-window writes of a normal or service period: LED levels, block words 0-7,
    // the sync and gate words and the clock-out word.
    void writeControlHalf(std::uint8_t* half, const std::array<std::uint8_t, 256>& ledLevels) const;
    // Block words 0-7 and the sync and gate words only (the service modes' copy).
    void writeControlWords(std::uint8_t* half) const;
    // Block words 0-7 to a control block, the control byte taken from its own atomic.
    void copySwitchBytes(std::uint8_t* to) const;

    // Bits of the control byte; each writer owns its bits and changes them with one atomic
    // read-modify-write, so the bring-up, the router thread, the factory listener and the engine
    // thread never lose each other's bits. The byte is kept apart from the block, which the
    // engine thread copies as plain bytes: the block's own byte 17 stays unused.
    void setControlBits(std::uint8_t mask);
    void clearControlBits(std::uint8_t mask);
    std::uint8_t controlByte() const;

    // Engine thread only.
    HardwareControlBlock hardwareControl_{};
    std::array<V9Util::SlewGen, OUTPUT_SLEWS> outputSlews_{};
    std::array<std::array<float, OUTPUT_SLEWS>, FRAMES_PER_PERIOD> slewedOutputs_{};
    std::array<float, 2> cvOutLevels_{};
    std::uint32_t clockOutWord_ = 0;
    // The control byte (see setControlBits).
    std::atomic<std::uint8_t> controlByte_{0};
    // Loaded with 5 by the router thread's clock-out hook, counted down by the engine thread.
    std::atomic<std::uint8_t> clockOutCountdown_{0};
};
