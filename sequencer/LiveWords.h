// Whole-word access to fields of the live sequence records that the router thread and the user
// interface's screens both touch (notes, chances, chains, recorded parameter lanes and values,
// the sequence settings the settings page shows): relaxed atomic loads and stores through
// std::atomic_ref, so the records themselves stay plain and trivially copyable.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

template <class T>
T liveLoad(const T& word) {
    return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_relaxed);
}

template <class T>
void liveStore(T& word, std::type_identity_t<T> value) {
    std::atomic_ref<T>(word).store(value, std::memory_order_relaxed);
}

// A whole record copied as relaxed atomic 32-bit words, for a record the other thread edits or
// reads field by field meanwhile: each field of the copy is old or new, never torn.
template <class T>
void liveCopy(T& to, const T& from) {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(alignof(T) >= 4 && sizeof(T) % 4 == 0);
    // A word that may alias any field of the record.
    using Word [[gnu::may_alias]] = std::uint32_t;
    auto* out = reinterpret_cast<Word*>(&to);
    const auto* in = reinterpret_cast<const Word*>(&from);
    for (std::size_t i = 0; i < sizeof(T) / 4; ++i)
        __atomic_store_n(out + i, __atomic_load_n(in + i, __ATOMIC_RELAXED), __ATOMIC_RELAXED);
}

// Writes into the live record only the words in which `after` differs from `before` (copies
// of it taken before an edit): what the other thread changed in the rest meanwhile stays.
template <class T>
void liveCommit(T& live, const T& before, const T& after) {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(alignof(T) >= 4 && sizeof(T) % 4 == 0);
    using Word [[gnu::may_alias]] = std::uint32_t;
    auto* out = reinterpret_cast<Word*>(&live);
    const auto* was = reinterpret_cast<const Word*>(&before);
    const auto* now = reinterpret_cast<const Word*>(&after);
    for (std::size_t i = 0; i < sizeof(T) / 4; ++i)
        if (was[i] != now[i]) __atomic_store_n(out + i, now[i], __ATOMIC_RELAXED);
}

// The same copy into a new value.
template <class T>
T liveCopyOf(const T& from) {
    T out;
    liveCopy(out, from);
    return out;
}

// Exchanges two records word by word (the router's swaps of sequences and bank settings).
template <class T>
void liveSwap(T& a, T& b) {
    const T held = liveCopyOf(a);
    liveCopy(a, b);
    liveCopy(b, held);
}

// An edit of a live record made on a copy; the end of the scope writes back the words the edit
// changed (liveCommit). Null stands for no record: get() is then null too.
template <class T>
class LiveEdit {
  public:
    explicit LiveEdit(T* live) : live_(live) {
        if (live_ == nullptr) return;
        liveCopy(before_, *live_);
        work_ = before_;
    }
    ~LiveEdit() {
        if (live_ != nullptr) liveCommit(*live_, before_, work_);
    }
    LiveEdit(const LiveEdit&) = delete;
    LiveEdit& operator=(const LiveEdit&) = delete;

    T* get() { return live_ != nullptr ? &work_ : nullptr; }

  private:
    T* live_;
    T before_{};
    T work_{};
};
