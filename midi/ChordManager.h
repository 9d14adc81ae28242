// Chord memory: the learned chords per key, the single chord and the learn staging area.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

// One key's chord: eight intervals in semitones and how many of them sound.
struct ChordEntry {
    static constexpr int32_t MAX_INTERVALS = 8;

    std::array<int32_t, MAX_INTERVALS> intervals_{};
    int32_t count_ = 1;

    // The count as it may be used: a stored map can hold any word here.
    int32_t usableCount() const {
        return count_ < 0 ? 0 : (count_ > MAX_INTERVALS ? MAX_INTERVALS : count_);
    }
};
static_assert(sizeof(ChordEntry) == 36);

struct ChordKeyMap {
    static constexpr int KEYS = 128;
    std::array<ChordEntry, KEYS> entries_{};
};
static_assert(sizeof(ChordKeyMap) == 4608);

class ChordManager {
  public:
    static constexpr int MAP_COUNT = 8;
    static constexpr int STAGED_KEYS = 8;

    ChordManager();
    virtual ~ChordManager() = default;
    ChordManager(const ChordManager&) = delete;
    ChordManager& operator=(const ChordManager&) = delete;

    // Learns the staged keys as the chord of the played key into the working table and the
    // current map, disarms learning and announces it.
    void learnKey(uint8_t playedNote);

    // The chord a played key sounds: its own entry with per-key chords, else the single chord.
    const ChordEntry& chordFor(uint8_t note) const;

    uint8_t learnArmed_ = 0;  // set by the chord-learn screen
    uint8_t chordKey_ = 0;    // 1 per-key chords from the working table, 0 the single chord
    std::array<int32_t, STAGED_KEYS> stagedKeys_;  // learned note numbers, negative = empty
    int32_t nextSlot_ = 0;                         // 0..7, where the next staged key goes
    int32_t stagedStart_ = 0;                      // 0..7, where staging started
    ChordEntry singleChord_;
    ChordKeyMap editMap_;  // the working chord table
    std::array<ChordKeyMap, MAP_COUNT> keyMaps_;
    int32_t currentMap_ = 0;  // 0..7
    std::function<void()> keyAcceptedCallback_;
    std::function<void()> saveCurrentKeyMapCallback_;
};
