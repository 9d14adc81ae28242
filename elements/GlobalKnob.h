// Global knobs: one normalised value for the whole instrument, shown through a value curve.
#pragma once

#include <array>
#include <cstdint>

#include "elements/BaseElement.h"
#include "elements/PotTakeover.h"
#include "elements/RelaxedWord.h"
#include "elements/ValueFormat.h"

class GlobalBaseKnob : public GlobalElement {
  public:
    void setValue(float v) override;
    void increment(float delta) override;
    void applyMidiValue(int value7) override;
    float getValue() override { return value_ + offset_; }
    const char* valueText() override;
    const char* storedValueText() override;
    void copySlotValue(int fromSlot, int toSlot) override;
    void recallSlot(int slot) override;
    bool isSlotValueValid(int slot) override;

    // Display value of value + offset.
    float displayValue() const { return toDisplay(value_ + offset_); }
    float toDisplay(float normalised) const {
        return range_.curve(CURVE_TO_DISPLAY, normalised, range_.min, range_.max);
    }
    float toNormal(float units) const {
        return range_.curve(CURVE_TO_NORMAL, units, range_.min, range_.max);
    }
    // Sets the value from display units with the offset cleared, and announces it.
    void setUnitValue(float units);

    SoftTakeover takeover_{};
    KnobRange range_;
    float step_ = 1.0f;
    float panelPosition_ = 0.0f;
    // Shared as the per-timbre knobs' values are.
    RelaxedWord<float> value_{0.0f};
    RelaxedWord<float> offset_{0.0f};
    RelaxedWord<float> compare_{0.0f};
    std::uint8_t lastMidi_ = 0;
    TextBuffer valueText_{};
    TextBuffer storedText_{};
    ValueFormatter formatter_;
    Conversion conversion_;
    std::array<float, SLOT_COUNT> slotValues_{};

  protected:
    GlobalBaseKnob(Localizer* localizer, int nameTextId, const KnobRange& range,
                   Conversion conversion);
};

class GlobalPanelKnob : public GlobalBaseKnob, public PanelPotState {
  public:
    GlobalPanelKnob(Localizer* localizer, int nameTextId, const KnobRange& range);

    void resetToDefault() override {}

    float centredPosition(float reading) const;
    // As PanelKnob: arms the takeover record, then detent and takeover give the value.
    float takeoverPosition(float position, int knobMode, bool takeoverOn = true);
    void applyPotValue(float v, float position);
    void applyPotOffset(float v);
};

class GlobalVirtualKnob : public GlobalBaseKnob {
  public:
    GlobalVirtualKnob(Localizer* localizer, int nameTextId, const KnobRange& range,
                      float defaultValue, Conversion conversion);

    void resetToDefault() override;

    float defaultValue_;
};
