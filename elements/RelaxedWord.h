// A value word that several threads read and write: relaxed atomic loads and stores, used as
// the plain word it replaces.
#pragma once

#include <atomic>
#include <type_traits>

// Each load and store is one lock-free access with no ordering: a reader sees an old or a new
// value, never a torn one. The hand-over of a changed value is the element's changed flag
// (release/acquire), not this word. Read-modify-write operators are a load and a store: one
// thread changes a given word at a time, as with the plain word.
template <typename T>
class RelaxedWord {
  public:
    static_assert(std::atomic<T>::is_always_lock_free);

    constexpr RelaxedWord() noexcept : word_(T{}) {}
    // Explicit: a plain word never becomes one by accident (in a ?: with a literal, say).
    constexpr explicit RelaxedWord(T v) noexcept : word_(v) {}
    // A copy takes the value as it is at that moment.
    RelaxedWord(const RelaxedWord& other) noexcept : word_(other.load()) {}
    RelaxedWord& operator=(const RelaxedWord& other) noexcept {
        store(other.load());
        return *this;
    }

    T load() const noexcept { return word_.load(std::memory_order_relaxed); }
    void store(T v) noexcept { word_.store(v, std::memory_order_relaxed); }

    operator T() const noexcept { return load(); }
    // A selector index or state cast to the enumeration it stands for.
    template <typename E>
    requires std::is_enum_v<E>
    explicit operator E() const noexcept { return static_cast<E>(load()); }
    RelaxedWord& operator=(T v) noexcept {
        store(v);
        return *this;
    }
    RelaxedWord& operator+=(T d) noexcept {
        store(static_cast<T>(load() + d));
        return *this;
    }
    RelaxedWord& operator-=(T d) noexcept {
        store(static_cast<T>(load() - d));
        return *this;
    }

  private:
    std::atomic<T> word_;
};

// Exchanges two words (a load and a store each, as the operators above).
template <typename T>
void swapWords(RelaxedWord<T>& a, RelaxedWord<T>& b) noexcept {
    const T held = a.load();
    a.store(b.load());
    b.store(held);
}
