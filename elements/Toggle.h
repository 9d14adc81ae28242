// Per-timbre on/off elements: panel buttons with an LED and screen switches.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "elements/BaseElement.h"
#include "elements/RelaxedWord.h"

class BaseToggle : public PerTimbreElement {
  public:
    void setTimbreValue(int timbre, float v) override;
    void incrementTimbre(int timbre, float delta, float current) override;
    void setTimbreMidiValue(int timbre, int value7) override;
    float getTimbreValue(int timbre) override;
    const char* timbreValueText(int timbre) override;
    const char* timbreStoredValueText(int timbre) override;
    bool isSlotValueValid(int slot, int timbre) override;
    void swapTimbres() override;
    void copySlotValue(int fromSlot, int toSlot, int fromTimbre, int toTimbre) override;
    void recallSlot(int slot, int timbre) override;

    // Sets the state of timbre 0, 1 or both (A then B); notifies per timbre that changes.
    void setTimbreState(int timbre, unsigned state);

    RelaxedWord<std::uint8_t>& state(int timbre) { return timbre == TIMBRE_B ? stateB_ : stateA_; }
    RelaxedWord<float>& floatValue(int timbre) { return timbre == TIMBRE_B ? floatB_ : floatA_; }

    // Shared between the engine, router and user interface threads as the knobs' values are.
    RelaxedWord<std::uint8_t> stateA_{0};
    RelaxedWord<std::uint8_t> stateB_{0};
    RelaxedWord<std::uint8_t> compareStateA_{0};
    RelaxedWord<std::uint8_t> compareStateB_{0};
    RelaxedWord<float> floatA_{0.0f};
    RelaxedWord<float> floatB_{0.0f};
    int offTextId_;
    int onTextId_;
    // Stored states per slot, timbre A then B.
    std::array<std::array<std::uint8_t, 2>, SLOT_COUNT> slotValues_{};

  protected:
    explicit BaseToggle(Localizer* localizer = nullptr, int nameTextId = 0, int offTextId = 0,
                        int onTextId = 0)
        : PerTimbreElement(localizer, nameTextId), offTextId_(offTextId), onTextId_(onTextId) {}

  private:
    // Takes a new state for one timbre; the float is written only when the state changes.
    void changeState(int timbre, std::uint8_t newState);
    const char* stateText(unsigned state) const;
};

class PanelToggle : public BaseToggle {
  public:
    explicit PanelToggle(Localizer* localizer = nullptr, int nameTextId = 0, int offTextId = 0,
                         int onTextId = 0)
        : BaseToggle(localizer, nameTextId, offTextId, onTextId) {}

    void resetTimbreToDefault(int /*timbre*/) override {}

    std::uint8_t buttonDown_ = 0;
    // Set by the user interface's screens and by the engine thread, read by the panel pass.
    std::atomic<std::int32_t> ledMode_{0};
    std::atomic<std::uint8_t> ledLevel_{0};
};

class VirtualToggle : public BaseToggle {
  public:
    explicit VirtualToggle(Localizer* localizer = nullptr, int nameTextId = 0, int offTextId = 0,
                           int onTextId = 0, std::uint8_t defaultValue = 0)
        : BaseToggle(localizer, nameTextId, offTextId, onTextId), defaultValue_(defaultValue) {}

    void resetTimbreToDefault(int timbre) override { setTimbreState(timbre, defaultValue_); }
    void setTimbreStateBoth(unsigned state) { setTimbreState(TIMBRE_BOTH, state); }

    std::uint8_t defaultValue_;
};
