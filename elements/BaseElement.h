// Root of the control element family: head fields, timbre selection and change signalling.
#pragma once

#include <atomic>
#include <cstdint>

#include "elements/ElementTypes.h"
#include "elements/RelaxedWord.h"

class Localizer;
class PanelState;

// Back references and the display name; no virtual operations.
class NamedElement {
  public:
    NamedElement(const NamedElement&) = delete;
    NamedElement& operator=(const NamedElement&) = delete;

    // Localised display name ("" for elements without one).
    const char* displayName() const;

    // The panel state that owns the element; set by it once all its elements are built.
    PanelState* panelState_ = nullptr;
    Localizer* localizer_;
    int nameTextId_;

  protected:
    // A null localizer takes the default text table's.
    NamedElement(Localizer* localizer, int nameTextId);
    ~NamedElement() = default;

    const char* text(int textId) const;
};

class BaseElement : public NamedElement {
  public:
    virtual ~BaseElement() = default;

    virtual void setValue(float v) = 0;
    virtual void increment(float delta) = 0;
    virtual void setMidiValue(int value7, bool toA, bool toB) = 0;
    virtual float getValue() = 0;
    virtual const char* valueText() = 0;
    virtual const char* storedValueText() = 0;
    virtual void resetToDefault() = 0;

    // The panel pass and the apply pass (engine thread) and the MIDI router each mark a change
    // they make; the UI reads it.
    RelaxedWord<int> changeOrigin_{ORIGIN_PANEL};
    std::uint16_t midiController_ = NO_MIDI_CONTROLLER;
    // Written by the engine thread's panel pass, read by the user interface's patch page.
    RelaxedWord<std::uint8_t> touched_{};
    // Set by the patch loader on every element patches store: the element has a saved value.
    std::uint8_t startupFlag_ = 0;

  protected:
    using NamedElement::NamedElement;

    // Calls the panel state's change callback with this element.
    void notify();
    // What every recall records besides the value.
    void markRecalled() {
        changeOrigin_ = ORIGIN_RECALL;
        touched_ = 1;
    }
};

// One value per timbre; the timbre-less operations act on the edit or display timbre.
class PerTimbreElement : public BaseElement {
  public:
    void setValue(float v) override;
    void increment(float delta) override;
    void setMidiValue(int value7, bool toA, bool toB) override;
    float getValue() override;
    const char* valueText() override;
    const char* storedValueText() override;
    void resetToDefault() override;

    virtual const char* timbreValueText(int timbre) = 0;
    virtual const char* timbreStoredValueText(int timbre) = 0;
    virtual void setTimbreValue(int timbre, float v) = 0;
    virtual void incrementTimbre(int timbre, float delta, float current) = 0;
    virtual void setTimbreMidiValue(int timbre, int value7) = 0;
    virtual float getTimbreValue(int timbre) = 0;
    virtual void resetTimbreToDefault(int timbre) = 0;
    virtual bool isSlotValueValid(int slot, int timbre) = 0;
    virtual void swapTimbres() = 0;
    virtual void copySlotValue(int fromSlot, int toSlot, int fromTimbre, int toTimbre) = 0;
    virtual void recallSlot(int slot, int timbre) = 0;

    // 0/1 flag one timbre and notify, 2 flags both and notifies once, -1 clears both silently.
    void markChanged(int timbre);
    void markBothChanged() { markChanged(TIMBRE_BOTH); }
    // -1 none, 0 only A, 1 only B, 2 both.
    int changedTimbres() const {
        const bool a = isChanged(TIMBRE_A);
        const bool b = isChanged(TIMBRE_B);
        if (a && b) return TIMBRE_BOTH;
        if (a) return TIMBRE_A;
        if (b) return TIMBRE_B;
        return TIMBRE_NONE;
    }

    // Inline: the apply pass asks every element every period.
    bool isChanged(int timbre) const {
        const auto& flag = timbre == TIMBRE_B ? changedB_ : changedA_;
        return flag.load(std::memory_order_acquire) != 0;
    }
    void clearChanged(int timbre) {
        if (timbre == TIMBRE_A || timbre == TIMBRE_BOTH)
            changedA_.store(0, std::memory_order_release);
        if (timbre == TIMBRE_B || timbre == TIMBRE_BOTH)
            changedB_.store(0, std::memory_order_release);
    }

    // The timbre edited by timbre-less setters: both under linked edit, else the display timbre.
    int editTimbre() const;
    // The timbre shown: 0 or 1.
    int displayTimbre() const;

    // The hand-over of a timbre's value: the writing thread (panel pass, MIDI router, user
    // interface) stores the value first and then sets the flag with release order; the engine's
    // apply pass reads the flag with acquire order, then the value, then clears the flag.
    std::atomic<std::uint8_t> changedA_{0};
    std::atomic<std::uint8_t> changedB_{0};

  protected:
    using BaseElement::BaseElement;

    // Sets one timbre's flag (0 or 1) and notifies.
    void signalTimbre(int timbre);
};

// One value for the whole instrument.
class GlobalElement : public BaseElement {
  public:
    // Both flags are ignored: a global element has one value.
    void setMidiValue(int value7, bool toA, bool toB) override;

    virtual void applyMidiValue(int value7) = 0;
    virtual void copySlotValue(int fromSlot, int toSlot) = 0;
    virtual void recallSlot(int slot) = 0;
    virtual bool isSlotValueValid(int slot) = 0;

    bool isChanged() const { return changed_.load(std::memory_order_acquire) != 0; }
    void clearChanged() { changed_.store(0, std::memory_order_release); }

    // Hands the value over as changedA_ and changedB_ do.
    std::atomic<std::uint8_t> changed_{0};

  protected:
    using BaseElement::BaseElement;

    // Sets the flag after the value is stored, then notifies.
    void signalChange() {
        changed_.store(1, std::memory_order_release);
        notify();
    }
};

// Index of a selector position for a normalised value; NaN gives the last position.
int positionIndex(float v, int count);
// Normalised value of a selector position.
inline float indexPosition(int index, int count) {
    if (count <= 1) return 0.0f;
    return static_cast<float>(index) / static_cast<float>(count - 1);
}
// Limits to [lo, hi]; NaN becomes lo.
float limitOrLow(float v, float lo, float hi);
