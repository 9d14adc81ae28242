// Per-timbre knobs: normalised values with offsets, value curves, takeover and patch slots.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#include "elements/BaseElement.h"
#include "elements/PotTakeover.h"
#include "elements/RelaxedWord.h"
#include "elements/ValueFormat.h"

class BaseKnob : public PerTimbreElement {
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

    virtual float timbreDisplayValue(int timbre) = 0;
    // What both knob kinds' timbreDisplayValue gives, without the virtual call.
    float displayValueOf(int timbre) { return toDisplay(normalisedValue(timbre)); }
    // The same for the apply pass, which asks every knob every period (engine thread only): a
    // curve other than the linear one is computed again only for a new normalised value.
    float applyDisplayValue(int timbre) {
        const float normalised = normalisedValue(timbre);
        if (range_.curve == &linearCurve)
            return linearCurve(CURVE_TO_DISPLAY, normalised, range_.min, range_.max);
        CurveMemo& memo = curveMemo_[timbre == TIMBRE_B ? 1 : 0];
        // The bit above the value's 32 marks a memo in use, so a fresh one never matches.
        const std::uint64_t key = std::bit_cast<std::uint32_t>(normalised) | CurveMemo::IN_USE;
        if (memo.key != key) {
            memo.display = range_.curve(CURVE_TO_DISPLAY, normalised, range_.min, range_.max);
            memo.key = key;
        }
        return memo.display;
    }
    virtual void recallSlotValue(int timbre, int slot);
    // A recall of a value in units for timbre 0 or 1: offset 0, takeover rearmed, announced;
    // the compare value stays.
    void recallUnitValue(int timbre, float units);

    // Sets the value(s) of a timbre from display units and marks them changed.
    void setUnitValue(int timbre, float units);
    void setUnitValueBoth(float units) { setUnitValue(TIMBRE_BOTH, units); }
    // As setUnitValue; without notify neither the flags nor the callback change.
    void assignUnitValue(int timbre, bool notify, float units);

    RelaxedWord<float>& value(int timbre) { return timbre == TIMBRE_B ? valueB_ : valueA_; }
    RelaxedWord<float>& offset(int timbre) { return timbre == TIMBRE_B ? offsetB_ : offsetA_; }
    RelaxedWord<float>& compare(int timbre) { return timbre == TIMBRE_B ? compareB_ : compareA_; }
    float& panelPosition(int timbre) {
        return timbre == TIMBRE_B ? panelPositionB_ : panelPositionA_;
    }
    SoftTakeover& takeover(int timbre) { return timbre == TIMBRE_B ? takeoverB_ : takeoverA_; }
    // The display value a normalised value stands for, and back.
    float toDisplay(float normalised) const {
        // Most knobs are linear: their curve inlined instead of called through the pointer.
        if (range_.curve == &linearCurve)
            return linearCurve(CURVE_TO_DISPLAY, normalised, range_.min, range_.max);
        return range_.curve(CURVE_TO_DISPLAY, normalised, range_.min, range_.max);
    }
    float toNormal(float units) const {
        return range_.curve(CURVE_TO_NORMAL, units, range_.min, range_.max);
    }

    SoftTakeover takeoverA_{};
    SoftTakeover takeoverB_{};
    KnobRange range_;
    float panelPositionA_ = 0.0f;
    float panelPositionB_ = 0.0f;
    // Values, offsets and compare values: written by the engine thread (panel and apply
    // passes, recalls), the MIDI router (controllers) and the user interface (edits), read by
    // all of them; the changed flags hand a new value over.
    RelaxedWord<float> valueA_{0.0f};
    RelaxedWord<float> valueB_{0.0f};
    RelaxedWord<float> offsetA_{0.0f};
    RelaxedWord<float> offsetB_{0.0f};
    RelaxedWord<float> compareA_{0.0f};
    RelaxedWord<float> compareB_{0.0f};
    std::uint8_t lastMidiA_ = 0;
    std::uint8_t lastMidiB_ = 0;
    TextBuffer valueText_{};
    TextBuffer storedText_{};
    ValueFormatter formatter_;
    Conversion conversion_;
    // Display values per slot, timbre A then B.
    std::array<std::array<float, 2>, SLOT_COUNT> slotValues_{};

  protected:
    BaseKnob(Localizer* localizer, int nameTextId, const KnobRange& range, Conversion conversion);

    // Stores a normalised value with offset 0 into timbre 0, 1 or both.
    void storeValue(int timbre, float normalised);

    // A pot's display value includes its offset; a knob without a control has none.
    bool addsOffset_ = false;

  private:
    float normalisedValue(int timbre) {
        return addsOffset_ ? value(timbre) + offset(timbre) : value(timbre).load();
    }

    // The last curve result of applyDisplayValue per timbre; the engine thread's alone.
    struct CurveMemo {
        static constexpr std::uint64_t IN_USE = std::uint64_t{1} << 32;
        std::uint64_t key = 0;
        float display = 0.0f;
    };
    std::array<CurveMemo, 2> curveMemo_{};
};

// A front-panel pot.
class PanelKnob : public BaseKnob, public PanelPotState {
  public:
    PanelKnob(Localizer* localizer, int nameTextId, const KnobRange& range);

    float timbreDisplayValue(int timbre) final;
    void resetTimbreToDefault(int timbre) override;

    // Calibrated position of a reading already divided by fullScale.
    float centredPosition(float reading) const;
    // Steps of a pot movement: the takeover record of the edit timbre (A for 0, else B)
    // arms on the first movement, then detent and takeover give the value to apply.
    // Without takeover (wheels, output levels) the position is taken unchanged.
    float takeoverPosition(int editTimbre, float position, int knobMode, bool takeoverOn = true);
    // Writes a pot value into the edit timbre(s) and records the pot position.
    void applyPotValue(int editTimbre, float v, float position);
    // SHIFT held: v selects an offset in the range's offset span instead of a value.
    void applyPotOffset(int editTimbre, float v);
};

// A knob without a physical control; it has a default in patch-file units.
class VirtualKnob : public BaseKnob {
  public:
    VirtualKnob(Localizer* localizer, int nameTextId, const KnobRange& range, float defaultValue,
                Conversion conversion);

    float timbreDisplayValue(int timbre) final;
    void resetTimbreToDefault(int timbre) override;

    float defaultValue_;
};
