// Selectors: one of a fixed list of positions, per timbre or global.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "elements/BaseElement.h"
#include "elements/RelaxedWord.h"

// Largest position count an index byte can hold.
inline constexpr int MAX_SELECTOR_POSITIONS = 256;

class BaseIncDec : public PerTimbreElement {
  public:
    BaseIncDec(Localizer* localizer, int nameTextId, int count);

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

    // Moves timbre 0, 1 or both to a position below count; the position value always follows.
    // Inline: the apply pass derives two rows a slot this way every period.
    void setIndex(int timbre, int newIndex) {
        if (timbre == TIMBRE_A || timbre == TIMBRE_B) {
            takeIndex(timbre, newIndex, true);
        } else if (timbre == TIMBRE_BOTH) {
            takeIndex(TIMBRE_A, newIndex, true);
            takeIndex(TIMBRE_B, newIndex, true);
        }
    }
    void setIndexBoth(int index) { setIndex(TIMBRE_BOTH, index); }
    // As setIndex, but the position values are left as they are.
    void selectIndex(int timbre, int index);

    RelaxedWord<std::uint8_t>& index(int timbre) { return timbre == TIMBRE_B ? indexB_ : indexA_; }
    RelaxedWord<float>& position(int timbre) {
        return timbre == TIMBRE_B ? positionB_ : positionA_;
    }

    std::int32_t count_;
    // Shared between the engine, router and user interface threads as the knobs' values are.
    RelaxedWord<std::uint8_t> indexA_{0};
    RelaxedWord<std::uint8_t> indexB_{0};
    RelaxedWord<std::uint8_t> compareIndexA_{0};
    RelaxedWord<std::uint8_t> compareIndexB_{0};
    RelaxedWord<float> positionA_{0.0f};
    RelaxedWord<float> positionB_{0.0f};
    std::vector<std::int32_t> valueTextIds_;
    // Stored indices per slot, timbre A then B.
    std::array<std::array<std::uint8_t, 2>, SLOT_COUNT> slotValues_{};

  protected:
    // Text of a position; "?" for an index the text list does not hold.
    const char* positionText(unsigned index) const;

  private:
    void takeIndex(int t, int newIndex, bool updatePosition) {
        const bool changes = newIndex >= 0 && newIndex < count_ && newIndex != index(t);
        if (changes) index(t) = static_cast<std::uint8_t>(newIndex);
        if (updatePosition) position(t) = indexPosition(index(t), count_);
        if (changes) signalTimbre(t);
    }
};

class PanelIncDec : public BaseIncDec {
  public:
    PanelIncDec(Localizer* localizer, int nameTextId, int count)
        : BaseIncDec(localizer, nameTextId, count) {}

    void resetTimbreToDefault(int /*timbre*/) override {}

    // Set by the user interface's screens and by the engine thread, read by the panel pass.
    std::atomic<std::int32_t> ledMode_{0};
    std::atomic<std::uint8_t> ledLevel_{0};
};

class VirtualIncDec : public BaseIncDec {
  public:
    VirtualIncDec(Localizer* localizer, int nameTextId, int count, std::uint8_t defaultValue = 0)
        : BaseIncDec(localizer, nameTextId, count), defaultValue_(defaultValue) {}

    void resetTimbreToDefault(int timbre) override { setIndex(timbre, defaultValue_); }

    std::uint8_t defaultValue_;
};

class GlobalBaseIncDec : public GlobalElement {
  public:
    GlobalBaseIncDec(Localizer* localizer, int nameTextId, int count);

    void setValue(float v) override;
    void increment(float delta) override;
    void applyMidiValue(int value7) override;
    float getValue() override { return position_; }
    const char* valueText() override;
    const char* storedValueText() override;
    void copySlotValue(int fromSlot, int toSlot) override;
    void recallSlot(int slot) override;
    bool isSlotValueValid(int slot) override { return isSlotInRange(slot); }

    // Moves to a position below count; the position value always follows the index.
    void setIndex(int index);

    std::int32_t count_;
    RelaxedWord<std::uint8_t> index_{0};
    RelaxedWord<std::uint8_t> compareIndex_{0};
    RelaxedWord<float> position_{0.0f};
    std::vector<std::int32_t> valueTextIds_;
    std::array<std::uint8_t, SLOT_COUNT> slotValues_{};

  protected:
    const char* positionText(unsigned index) const;
};

class GlobalPanelIncDec : public GlobalBaseIncDec {
  public:
    GlobalPanelIncDec(Localizer* localizer, int nameTextId, int count)
        : GlobalBaseIncDec(localizer, nameTextId, count) {}

    void resetToDefault() override {}

    // Set by the user interface's screens and by the engine thread, read by the panel pass.
    std::atomic<std::int32_t> ledMode_{0};
    std::atomic<std::uint8_t> ledLevel_{0};
    std::uint8_t upButtonDown_ = 0;
    std::uint8_t downButtonDown_ = 0;
};

class GlobalVirtualIncDec : public GlobalBaseIncDec {
  public:
    GlobalVirtualIncDec(Localizer* localizer, int nameTextId, int count, std::uint8_t defaultValue)
        : GlobalBaseIncDec(localizer, nameTextId, count), defaultValue_(defaultValue) {}

    void resetToDefault() override { setIndex(defaultValue_); }

    std::uint8_t defaultValue_;
};
