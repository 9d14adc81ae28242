// Chord memory: the learned chords per key, the single chord and the learn staging area.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "contracts/ChordTypes.h"

class ChordManager : public ChordMemory {
  public:
    static constexpr int MAP_COUNT = 8;
    static constexpr int STAGED_KEYS = 8;

    ChordManager();
    ~ChordManager() override = default;
    ChordManager(const ChordManager&) = delete;
    ChordManager& operator=(const ChordManager&) = delete;

    // Learns the staged keys as the chord of the played key into the working table and the
    // current map, disarms learning and announces it.
    void learnKey(uint8_t playedNote) override;

    // The chord a played key sounds: its own entry with per-key chords, else the single chord.
    const ChordEntry& chordFor(uint8_t note) const override;

    bool learnArmed() const override { return learnArmed_ != 0; }

    // Loads the eight key maps from the chord folder; a map whose file is missing, short or
    // corrupt keeps its fresh contents. The owner calls it once while it is being built.
    void loadKeyMaps();
    // Writes the current key map to its file (UI pump thread). False when it could not.
    bool saveCurrentKeyMap();
    const std::string& directory() const { return directory_; }

    // The chord folder: the USB stick's when it held one at construction, else the card's.
    std::string directory_;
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
