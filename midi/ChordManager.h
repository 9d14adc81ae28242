// Chord memory: the learned chords per key, the single chord and the learn staging area.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "contracts/ChordTypes.h"
#include "contracts/PublishedCopy.h"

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

    bool learnArmed() const override { return learnArmed_.load(std::memory_order_acquire) != 0; }

    bool stagingOn() const override {
        return (stagingOn_.load(std::memory_order_acquire) & 1u) != 0;
    }
    // Stores the key at the write index, advances it (wrapping after 7) and counts up to 8.
    void stageNote(uint8_t note) override;
    std::array<int32_t, STAGED_KEYS> stagedKeys() const override;
    int32_t stagedCount() const override { return stagedCount_.load(std::memory_order_acquire); }
    void setStagingOn(bool on) override;
    void clearStagedNotes() override;
    // The key-assign mode is the armed learn step: it is what lets a key take the chord.
    void setKeyAssignMode(bool on) override {
        learnArmed_.store(on ? 1 : 0, std::memory_order_release);
    }

    void setChordKey(bool on) override { chordKey_ = on ? 1 : 0; }
    void selectKeyMap(int map) override;
    void clearCurrentKeyMap() override;
    void acceptStagedKeys() override;

    // Loads the eight key maps from the chord folder; a map whose file is missing, short or
    // corrupt keeps its fresh contents. The owner calls it once while it is being built.
    void loadKeyMaps();
    // Writes the current key map, as last published, to its file (UI pump thread). False when
    // it could not.
    bool saveCurrentKeyMap();
    // The current stored map and its number as the engine thread last published them: what
    // another thread reads instead of the maps themselves.
    struct CurrentKeyMap {
        int32_t index_ = 0;  // 0..7
        ChordKeyMap map_;
    };
    CurrentKeyMap publishedKeyMap() const { return published_.read(); }
    const std::string& directory() const { return directory_; }

    // The chord folder: the USB stick's when it held one at construction, else the card's.
    std::string directory_;
    // Set by the chord-learn screen (UI pump thread), cleared by the note start (engine thread).
    std::atomic<uint8_t> learnArmed_{0};
    uint8_t chordKey_ = 0;  // 1 per-key chords from the working table, 0 the single chord
    // The learn ring. Bit 0 of stagingOn_ is written by the parameter-apply pass; the ring, its
    // write index and count by the note intake, both on the engine thread. The chord-learn
    // screen reads them from the UI pump thread without a lock, hence one atomic per word.
    std::atomic<uint8_t> stagingOn_{0};
    std::array<std::atomic<int32_t>, STAGED_KEYS> stagedKeys_;  // note numbers, negative = empty
    std::atomic<int32_t> nextSlot_{0};     // 0..7, where the next staged key goes
    std::atomic<int32_t> stagedCount_{0};  // keys staged, saturating at 8
    std::atomic<int32_t> stagedStart_{0};  // 0..7, where staging started
    ChordEntry singleChord_;
    std::function<void()> keyAcceptedCallback_;
    std::function<void()> saveCurrentKeyMapCallback_;

    // The working chord table, the stored maps and the current map's number. A write through
    // one of the writable views forgets what the manager knows of the maps' contents.
    const ChordKeyMap& editMap() const { return editMap_; }
    ChordKeyMap& editMapToWrite() {
        editCopyOf_ = -1;
        return editMap_;
    }
    const ChordKeyMap& keyMap(int map) const { return keyMaps_[static_cast<std::size_t>(map)]; }
    ChordKeyMap& keyMapToWrite(int map) {
        forgetContents();
        return keyMaps_[static_cast<std::size_t>(map)];
    }
    int32_t currentMap() const { return currentMap_; }
    void setCurrentMap(int32_t map) { currentMap_ = map; }

  private:
    // The chords and maps belong to the engine thread (the apply pass and the note start): no
    // other thread reads them once the threads run. Each change of the current map or of its
    // number is published to published_ before anyone is told of it.
    ChordKeyMap editMap_;
    std::array<ChordKeyMap, MAP_COUNT> keyMaps_;
    int32_t currentMap_ = 0;  // 0..7
    PublishedCopy<CurrentKeyMap> published_;
    // The map number published_ holds; the apply pass reselects the same map after every recall,
    // and republishing an unchanged map is a 4.6 KB copy on the engine thread.
    int32_t publishedMap_ = -1;
    // What is known of the contents, so that the apply pass, which reselects the map and may
    // clear it after every recall, copies and compares no 4.6 KB map that cannot differ: the
    // stored map editMap_ equals byte for byte (-1 none), and one bit per stored map known to
    // hold the cleared contents.
    int32_t editCopyOf_ = -1;
    uint32_t clearMaps_ = 0;

    void forgetContents() {
        editCopyOf_ = -1;
        clearMaps_ = 0;
        publishedMap_ = -1;
    }
    int currentMapIndex() const {
        return currentMap_ >= 0 && currentMap_ < MAP_COUNT ? currentMap_ : 0;
    }
    // Engine thread (or the owner before the threads start).
    void publishCurrentMap();
};
