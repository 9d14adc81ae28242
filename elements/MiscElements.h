// The remaining global elements: discrete range, endless knob, bit vector, sensor, 360-degree pot.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "elements/BaseElement.h"
#include "elements/RelaxedWord.h"

// An integer between a minimum and a maximum, such as a length or a count.
class GlobalVirtualDiscreteRange : public GlobalElement {
  public:
    GlobalVirtualDiscreteRange(Localizer* localizer, int nameTextId, int min, int max,
                               int defaultValue);

    void setValue(float v) override;
    void increment(float delta) override;
    void applyMidiValue(int value7) override;
    float getValue() override { return position_; }
    const char* valueText() override;
    const char* storedValueText() override { return UNKNOWN_TEXT; }
    void resetToDefault() override { setIntValue(defaultValue_); }
    void copySlotValue(int fromSlot, int toSlot) override;
    void recallSlot(int slot) override;
    bool isSlotValueValid(int slot) override { return isSlotInRange(slot); }

    // Takes n limited to [min, max]; notifies when the value changes.
    void setIntValue(int n);
    int limit(int n) const;

    std::int32_t defaultValue_;
    // Shared between the engine, router and user interface threads as the knobs' values are.
    RelaxedWord<std::int32_t> value_;
    RelaxedWord<float> position_{0.0f};
    // The manual-calibration page sets the encoder step while the engine turns the value.
    RelaxedWord<float> step_{1.0f};
    std::int32_t min_;
    std::int32_t max_;
    TextBuffer valueText_{};
    IntFormatter formatter_;
    std::array<std::int32_t, SLOT_COUNT> slotValues_{};

  private:
    // Value of the current position, rounded half away from zero and limited.
    void takePosition();
    float span() const { return static_cast<float>(max_) - static_cast<float>(min_); }
};

// Accumulates the movement of an endless encoder for a reader that clears it.
class GlobalVirtualEndlessKnob : public GlobalElement {
  public:
    explicit GlobalVirtualEndlessKnob(Localizer* localizer = nullptr, int nameTextId = 0,
                                      float step = 1.0f)
        : GlobalElement(localizer, nameTextId), step_(step) {}

    void setValue(float /*v*/) override {}
    void increment(float delta) override;
    void applyMidiValue(int /*value7*/) override {}
    float getValue() override { return value_; }
    const char* valueText() override { return UNKNOWN_TEXT; }
    const char* storedValueText() override { return UNKNOWN_TEXT; }
    // Clears the accumulator without flag or notification.
    void resetToDefault() override { value_ = 0.0f; }
    void copySlotValue(int /*fromSlot*/, int /*toSlot*/) override {}
    void recallSlot(int /*slot*/) override {}
    bool isSlotValueValid(int /*slot*/) override { return true; }

    float step_;
    RelaxedWord<float> value_{0.0f};
};

// A set of 64 bits read and written directly by its users.
class GlobalVirtualBitVector : public GlobalElement {
  public:
    explicit GlobalVirtualBitVector(Localizer* localizer = nullptr, int nameTextId = 0)
        : GlobalElement(localizer, nameTextId) {}

    void setValue(float /*v*/) override {}
    void increment(float /*delta*/) override {}
    void applyMidiValue(int /*value7*/) override {}
    float getValue() override { return 0.0f; }
    const char* valueText() override { return UNKNOWN_TEXT; }
    const char* storedValueText() override { return UNKNOWN_TEXT; }
    void resetToDefault() override {}
    void copySlotValue(int fromSlot, int toSlot) override;
    void recallSlot(int slot) override;
    bool isSlotValueValid(int slot) override { return isSlotInRange(slot); }

    RelaxedWord<std::uint64_t> bits_{0};
    std::int32_t bitCount_ = 64;
    std::array<std::uint64_t, SLOT_COUNT> slotValues_{};
};

// An analogue reading fed by the panel processor, shown through a display conversion.
class GlobalPanelSensor : public GlobalElement {
  public:
    GlobalPanelSensor(Localizer* localizer, int nameTextId, ValueFormatter formatter,
                      std::function<float(float)> displayConversion);

    void setValue(float v) override;
    void increment(float /*delta*/) override {}
    void applyMidiValue(int /*value7*/) override {}
    float getValue() override { return value_; }
    const char* valueText() override;
    const char* storedValueText() override { return UNKNOWN_TEXT; }
    void resetToDefault() override {}
    void copySlotValue(int /*fromSlot*/, int /*toSlot*/) override {}
    void recallSlot(int /*slot*/) override {}
    bool isSlotValueValid(int /*slot*/) override { return true; }

    // The raw value through the sensor's conversion (degrees Celsius for the temperature).
    float reading() const { return displayConversion_(value_); }

    // Reading filter of the panel processor.
    std::uint16_t reportThreshold_ = 25;
    std::uint16_t lastReported_ = 8191;
    std::int32_t rawFiltered_ = 8191;
    // A report whatever the change: the quick-tune screen (pump thread) asks, the panel pass
    // (engine thread) reports and clears it.
    RelaxedWord<std::uint8_t> forceUpdate_{0};
    RelaxedWord<float> value_{0.0f};
    TextBuffer valueText_{};
    ValueFormatter formatter_;
    std::function<float(float)> displayConversion_;
};

// An endless 360-degree pot; only the panel processor's wiper readings and movement matter.
class Panel360Pot : public GlobalElement {
  public:
    explicit Panel360Pot(Localizer* localizer = nullptr, int nameTextId = 0)
        : GlobalElement(localizer, nameTextId) {}

    void setValue(float /*v*/) override {}
    void increment(float /*delta*/) override {}
    void applyMidiValue(int /*value7*/) override {}
    float getValue() override { return 0.0f; }
    const char* valueText() override { return UNKNOWN_TEXT; }
    const char* storedValueText() override { return UNKNOWN_TEXT; }
    void resetToDefault() override {}
    void copySlotValue(int /*fromSlot*/, int /*toSlot*/) override {}
    void recallSlot(int /*slot*/) override {}
    bool isSlotValueValid(int /*slot*/) override { return true; }

    std::int32_t wiper1_ = 8191;
    std::int32_t wiper1Prev_ = 8191;
    std::int32_t wiper2_ = 8191;
    std::int32_t wiper2Prev_ = 8191;
    // Last movement, written by the panel processor together with the changed flag.
    RelaxedWord<float> value_{0.0f};
};
