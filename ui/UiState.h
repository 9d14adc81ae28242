// The state-machine template of the screens with modes of their own: a state object that
// remembers the LED modes it changes, and the context a screen holds its states in.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace ui {

// A state of one screen family. Its family base (the bank, mod-map, step or organise state
// bases) declares the event handlers the screen forwards.
template <class Screen>
class UiStateBase {
  public:
    explicit UiStateBase(Screen* screen) : screen_(screen) {}
    virtual ~UiStateBase() = default;
    UiStateBase(const UiStateBase&) = delete;
    UiStateBase& operator=(const UiStateBase&) = delete;

    virtual void enter() {}
    virtual void exit() {}

    // Remembers the element's current LED mode; a second save of one element overwrites the
    // first, so the mode seen last is the one restored.
    template <class Element>
    void saveLedMode(Element& element) {
        savedLedModes_[&element.ledMode_] = element.ledMode_.load();
    }
    // Saves, then sets.
    template <class Element>
    void setLedMode(Element& element, std::int32_t mode) {
        saveLedMode(element);
        element.ledMode_ = mode;
    }
    // Puts every saved LED mode back; entries stay (UI pump thread).
    void restoreLedModes() {
        for (const auto& [field, mode] : savedLedModes_) field->store(mode);
    }
    std::size_t savedLedCount() const { return savedLedModes_.size(); }
    Screen* screen() const { return screen_; }
    // States handed to a screen's constructor are bound to it there.
    void setScreen(Screen* screen) { screen_ = screen; }

  protected:
    Screen* screen_;
    // Keyed by the element's LED mode field, which is what is restored.
    std::unordered_map<std::atomic<std::int32_t>*, std::int32_t> savedLedModes_;
};

// The states of one screen, indexed by their enumeration. A second base of the screen class.
// The machine starts in state 0 without an enter; the first enter comes with the first switch.
template <class StateBase, class Enum, std::size_t N>
class UiStateContext {
  public:
    UiStateContext() = default;
    virtual ~UiStateContext() {
        for (std::size_t i = N; i-- > 0;) states_[i].reset();
    }
    UiStateContext(const UiStateContext&) = delete;
    UiStateContext& operator=(const UiStateContext&) = delete;

    void setState(Enum index, std::unique_ptr<StateBase> state) {
        states_.at(static_cast<std::size_t>(index)) = std::move(state);
    }
    StateBase* state(Enum index) const { return states_.at(static_cast<std::size_t>(index)).get(); }
    StateBase* currentState() const { return states_[current_.load()].get(); }
    Enum currentIndex() const { return static_cast<Enum>(current_.load()); }

    // Exit, LED modes back, the new index, enter, then the soft-button labels: in this order
    // with no other event between. A screen switch a handler also makes comes after.
    void changeState(Enum next) {
        const auto index = static_cast<std::size_t>(next);
        if (index >= N) return;
        if (StateBase* old = currentState()) {
            old->exit();
            old->restoreLedModes();
        }
        current_ = index;
        if (StateBase* now = currentState()) {
            now->enter();
            if (auto* screen = now->screen()) screen->refreshSoftButtons();
        }
    }

  protected:
    std::array<std::unique_ptr<StateBase>, N> states_{};
    // Switched by the pump; the changed-element handler reads it in the thread that changed
    // an element.
    std::atomic<std::size_t> current_{0};
};

}  // namespace ui
