// Whole-word access to fields of the live sequence records that the router thread and the user
// interface's screens both touch (recorded parameter lanes and values, the sequence settings the
// settings page shows): relaxed atomic loads and stores through std::atomic_ref, so the records
// themselves stay plain and trivially copyable.
#pragma once

#include <atomic>
#include <type_traits>

template <class T>
T liveLoad(const T& word) {
    return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_relaxed);
}

template <class T>
void liveStore(T& word, std::type_identity_t<T> value) {
    std::atomic_ref<T>(word).store(value, std::memory_order_relaxed);
}
