// A copy of a value that one thread publishes and any other thread reads, without a lock: the
// writer never waits and allocates nothing, so a real-time thread may publish.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

// A sequence count around word-by-word stores (odd while a publish is under way): a reader copies
// the words and takes the copy only when the count was even and unchanged across it, so it never
// returns half of one publish and half of another. Each word is an atomic stored with release
// and loaded with acquire: a reader that sees one new word then sees the count moved on (no
// fences, which the thread sanitizer cannot follow; on x86 these are plain moves).
template <class T>
class PublishedCopy {
    static_assert(std::is_trivially_copyable_v<T>);
    using Word = std::uint64_t;
    static_assert(std::atomic<Word>::is_always_lock_free);
    static constexpr std::size_t WORDS = (sizeof(T) + sizeof(Word) - 1) / sizeof(Word);

  public:
    explicit PublishedCopy(const T& initial = T{}) { publish(initial); }
    PublishedCopy(const PublishedCopy&) = delete;
    PublishedCopy& operator=(const PublishedCopy&) = delete;

    // The one writer thread.
    void publish(const T& value) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
        const std::uint64_t s = sequence_.load(std::memory_order_relaxed);
        sequence_.store(s + 1, std::memory_order_relaxed);
        for (std::size_t i = 0; i < WORDS; ++i) {
            Word w = 0;
            const std::size_t at = i * sizeof(Word);
            std::memcpy(&w, bytes + at, std::min(sizeof(Word), sizeof(T) - at));
            words_[i].store(w, std::memory_order_release);
        }
        sequence_.store(s + 2, std::memory_order_release);
    }

    // Any thread: the latest whole publish. Retries while a publish is under way (the writer
    // publishes seldom and briefly, so a reader retries rarely).
    T read() const {
        T out;
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&out);
        for (;;) {
            const std::uint64_t before = sequence_.load(std::memory_order_acquire);
            if ((before & 1u) == 0) {
                for (std::size_t i = 0; i < WORDS; ++i) {
                    const Word w = words_[i].load(std::memory_order_acquire);
                    const std::size_t at = i * sizeof(Word);
                    std::memcpy(bytes + at, &w, std::min(sizeof(Word), sizeof(T) - at));
                }
                if (sequence_.load(std::memory_order_relaxed) == before) return out;
            }
            std::this_thread::yield();
        }
    }

    // How many times a value was published (the first, at construction, included).
    std::uint64_t publishCount() const { return sequence_.load(std::memory_order_acquire) / 2; }

  private:
    std::array<std::atomic<Word>, WORDS> words_{};
    std::atomic<std::uint64_t> sequence_{0};
};
