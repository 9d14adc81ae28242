// The encoder filter's counts: an ordered map of readings to occurrences with a fixed capacity.
#pragma once

#include <array>
#include <cstdint>

// Entries are kept sorted by reading in a fixed array, so nothing is ever allocated; with at
// most sixteen entries a shift on insert or erase is cheaper than a balanced tree.
class PanelEncoderCounts {
  public:
    static constexpr int CAPACITY = 16;

    int size() const { return size_; }
    bool full() const { return size_ == CAPACITY; }
    void clear() { size_ = 0; }

    // Count of a reading, 0 when absent.
    std::int32_t count(std::uint16_t reading) const {
        const int i = find(reading);
        return i < 0 ? 0 : entries_[static_cast<unsigned>(i)].count;
    }

    // Adds one occurrence; a reading not yet present enters only while there is room.
    bool add(std::uint16_t reading) {
        int i = lowerBound(reading);
        if (i < size_ && entries_[static_cast<unsigned>(i)].reading == reading) {
            ++entries_[static_cast<unsigned>(i)].count;
            return true;
        }
        if (full()) return false;
        for (int j = size_; j > i; --j) {
            entries_[static_cast<unsigned>(j)] = entries_[static_cast<unsigned>(j - 1)];
        }
        entries_[static_cast<unsigned>(i)] = {reading, 1};
        ++size_;
        return true;
    }

    // Removes one occurrence; the entry goes when its count falls below 1.
    void remove(std::uint16_t reading) {
        const int i = find(reading);
        if (i < 0) return;
        if (--entries_[static_cast<unsigned>(i)].count >= 1) return;
        for (int j = i; j + 1 < size_; ++j) {
            entries_[static_cast<unsigned>(j)] = entries_[static_cast<unsigned>(j + 1)];
        }
        --size_;
    }

    // The reading with the highest count, the larger one on equal counts; 0 when empty.
    std::uint16_t majority() const {
        std::uint16_t best = 0;
        std::int32_t bestCount = 0;
        for (int i = 0; i < size_; ++i) {
            const Entry& e = entries_[static_cast<unsigned>(i)];
            if (e.count >= bestCount) {  // ascending order: ties go to the larger reading
                best = e.reading;
                bestCount = e.count;
            }
        }
        return best;
    }

  private:
    struct Entry {
        std::uint16_t reading = 0;
        std::int32_t count = 0;
    };

    int lowerBound(std::uint16_t reading) const {
        int i = 0;
        while (i < size_ && entries_[static_cast<unsigned>(i)].reading < reading) ++i;
        return i;
    }
    int find(std::uint16_t reading) const {
        const int i = lowerBound(reading);
        return i < size_ && entries_[static_cast<unsigned>(i)].reading == reading ? i : -1;
    }

    std::array<Entry, CAPACITY> entries_{};
    int size_ = 0;
};
