// Beats of one musical division (with swing) from a running count of 384 ticks per quarter note.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "contracts/ClockDivisions.h"

// Which variants a selection value walks through. The numbers are stored with sequences.
enum class DivisionType : int { Straight = 0, Triplet = 1, Dotted = 2, Mixed = 3 };

struct DivisionChoice {
    int index;
    DivisionType type;
};

// A division index the owner's thread writes and any thread reads; copies take its value.
class SharedDivision {
  public:
    explicit SharedDivision(int v) : value_(v) {}
    SharedDivision(const SharedDivision& other) : value_(other.load()) {}
    SharedDivision& operator=(const SharedDivision& other) {
        store(other.load());
        return *this;
    }
    int load() const { return value_.load(std::memory_order_relaxed); }
    void store(int v) { value_.store(v, std::memory_order_relaxed); }

  private:
    std::atomic<int> value_;
};

// Keeps the due ticks of all 24 divisions at once so switching division keeps the beat grid.
// Used from its owner's thread only, except selected() and requested(), which the user
// interface reads from its own thread; allocates nothing.
class ClockDivider {
  public:
    ClockDivider();

    // Division for a selection value in 0..1 among the enabled base divisions; values outside
    // the range are held to it.
    DivisionChoice divisionIndex(float x) const;
    // The same for a type with every base division enabled (any thread).
    static int divisionIndexOf(float x, DivisionType type);
    // Stores divisionIndex(x) as the requested division.
    void selectDivision(float x);

    // Reloads every division so that its beat 0 falls on startTick.
    void reset(int startTick);
    // Advances every division to now; returns the due tick of the selected division, which
    // grows exactly when that division fired.
    int tick(int now);

    // Asks the next tick() to reload from startTick before advancing.
    void requestReload(int startTick) {
        startTick_ = startTick;
        reloadPending_ = true;
    }

    void setEnabled(const std::array<bool, BASE_DIVISION_COUNT>& enabled);
    const std::array<bool, BASE_DIVISION_COUNT>& enabled() const { return enabled_; }
    int enabledCount() const { return enabledCount_; }
    void setType(DivisionType type) { type_ = type; }
    DivisionType type() const { return type_; }
    // Swing in -1..1 as a fraction of the period; moves every second beat after a reload.
    void setSwing(float swing);
    // Lays the pending beats of the selected division out again with the swing in force; the
    // grid and which beat is the swung one stay.
    void retimeSelected();
    float swing() const { return swing_; }
    void setPosition(float position) { position_ = position; }
    float position() const { return position_; }

    // Division whose beats tick() reports; out-of-range values are held to the table.
    void setSelected(int division);
    int selected() const { return selected_.load(); }
    int requested() const { return requested_.load(); }
    int lastFired() const { return lastFired_; }
    int due(int division) const { return due_[division]; }
    int following(int division) const { return following_[division]; }
    int afterNext(int division) const { return afterNext_[division]; }

    bool selectionChanged() const { return selectionChanged_; }
    void setSelectionChanged(bool changed) { selectionChanged_ = changed; }
    // Set by every reload; the owner clears it.
    bool reloaded() const { return reloaded_; }
    void clearReloaded() { reloaded_ = false; }

  private:
    static int indexAmong(float x, DivisionType type,
                          const std::array<bool, BASE_DIVISION_COUNT>& enabled, int enabledCount);
    void reload(int startTick);

    float position_ = 0.0f;
    std::array<bool, BASE_DIVISION_COUNT> enabled_;
    int enabledCount_ = BASE_DIVISION_COUNT;
    DivisionType type_ = DivisionType::Straight;
    float swing_ = 0.0f;
    int startTick_ = 0;
    std::array<int, DIVISION_COUNT> due_{};
    std::array<int, DIVISION_COUNT> following_{};
    std::array<int, DIVISION_COUNT> afterNext_{};
    std::array<int, DIVISION_COUNT> base_{};
    SharedDivision selected_{DEFAULT_DIVISION};
    SharedDivision requested_{DEFAULT_DIVISION};
    bool reloadPending_ = false;
    std::array<std::uint8_t, DIVISION_COUNT> phase_{};  // 1: the next beat is the swung one
    int lastFired_ = 0;
    bool selectionChanged_ = false;
    bool reloaded_ = false;
};
