// Global on/off elements, including the SHIFT button that latches on a short press.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "elements/BaseElement.h"
#include "elements/RelaxedWord.h"

class GlobalBaseToggle : public GlobalElement {
  public:
    void setValue(float v) override;
    void increment(float delta) override;
    void applyMidiValue(int value7) override;
    float getValue() override { return float_; }
    const char* valueText() override;
    const char* storedValueText() override;
    void copySlotValue(int fromSlot, int toSlot) override;
    void recallSlot(int slot) override;
    bool isSlotValueValid(int slot) override { return isSlotInRange(slot); }

    // Notifies when the state changes; the float follows afterwards in every case.
    virtual void setState(unsigned state);

    // Shared between the engine, router and user interface threads as the knobs' values are.
    RelaxedWord<float> float_{0.0f};
    RelaxedWord<std::uint8_t> state_{0};
    RelaxedWord<std::uint8_t> compareState_{0};
    std::uint8_t momentary_ = 0;
    int offTextId_;
    int onTextId_;
    std::array<std::uint8_t, SLOT_COUNT> slotValues_{};

  protected:
    explicit GlobalBaseToggle(Localizer* localizer = nullptr, int nameTextId = 0, int offTextId = 0,
                              int onTextId = 0)
        : GlobalElement(localizer, nameTextId), offTextId_(offTextId), onTextId_(onTextId) {}

    // Stores a new state and signals it when it differs.
    void changeState(std::uint8_t newState);
};

class GlobalPanelToggle : public GlobalBaseToggle {
  public:
    explicit GlobalPanelToggle(Localizer* localizer = nullptr, int nameTextId = 0,
                               int offTextId = 0, int onTextId = 0)
        : GlobalBaseToggle(localizer, nameTextId, offTextId, onTextId) {}

    void resetToDefault() override {}

    // The panel pass (engine thread) writes it; the tuning menu's reveal gesture reads it on
    // the user interface's pump.
    RelaxedWord<std::uint8_t> buttonDown_{0};
    // Set by the user interface's screens and by the engine thread, read by the panel pass.
    std::atomic<std::int32_t> ledMode_{0};
    std::atomic<std::uint8_t> ledLevel_{0};
};

class GlobalVirtualToggle : public GlobalBaseToggle {
  public:
    explicit GlobalVirtualToggle(Localizer* localizer = nullptr, int nameTextId = 0,
                                 int offTextId = 0, int onTextId = 0, std::uint8_t defaultValue = 0)
        : GlobalBaseToggle(localizer, nameTextId, offTextId, onTextId),
          defaultValue_(defaultValue) {}

    void resetToDefault() override { setState(defaultValue_); }
    void turnOn();
    void turnOff();

    std::uint8_t defaultValue_;
};

// Periods a SHIFT press may last and still latch (half a second).
inline constexpr std::int32_t SHIFT_LATCH_PERIODS = 500;

// The SHIFT button: a tap latches it on until the next tap, a long hold acts momentarily.
class GlobalLatchingPanelToggle : public GlobalBaseToggle {
  public:
    explicit GlobalLatchingPanelToggle(Localizer* localizer = nullptr, int nameTextId = 0,
                                       int offTextId = 0, int onTextId = 0)
        : GlobalBaseToggle(localizer, nameTextId, offTextId, onTextId) {}

    void resetToDefault() override {}
    // pressed non-zero: the button went down; zero: it came up. Timed on the period count.
    void setState(unsigned pressed) override;

    std::int32_t pressTick_ = 0;
    std::uint8_t latched_ = 0;
    std::uint8_t unlatchPending_ = 0;

  private:
    std::int32_t periodCount() const;
};
