#include "midi/ChordManager.h"

#include <cstring>

#include "midi/ChordKeyMapFiles.h"

ChordManager::ChordManager()
    : directory_(chordDirectory()), keyAcceptedCallback_([] {}), saveCurrentKeyMapCallback_([] {}) {
    for (auto& k : stagedKeys_) k.store(-1, std::memory_order_relaxed);
}

void ChordManager::stageNote(uint8_t note) {
    // Engine thread only: the index and count are read back here without a race.
    const int32_t slot = nextSlot_.load(std::memory_order_relaxed);
    const int32_t at = ((slot % STAGED_KEYS) + STAGED_KEYS) % STAGED_KEYS;
    stagedKeys_[static_cast<std::size_t>(at)].store(note, std::memory_order_relaxed);
    nextSlot_.store((at + 1) % STAGED_KEYS, std::memory_order_relaxed);
    const int32_t count = stagedCount_.load(std::memory_order_relaxed);
    // A full ring overwrote its oldest key: the staged run now starts at the one after it.
    if (count >= STAGED_KEYS) stagedStart_.store((at + 1) % STAGED_KEYS, std::memory_order_relaxed);
    stagedCount_.store(count < STAGED_KEYS ? count + 1 : STAGED_KEYS, std::memory_order_release);
}

void ChordManager::setStagingOn(bool on) {
    // Only bit 0 belongs to the pass.
    const uint8_t v = stagingOn_.load(std::memory_order_relaxed);
    stagingOn_.store(static_cast<uint8_t>((v & ~1u) | (on ? 1u : 0u)), std::memory_order_release);
}

void ChordManager::clearStagedNotes() {
    for (std::atomic<int32_t>& key : stagedKeys_) key.store(-1, std::memory_order_relaxed);
    // Restart at slot 0, or the screen's walk (slot 0 up to the count) misses the next keys.
    nextSlot_.store(0, std::memory_order_relaxed);
    stagedStart_.store(0, std::memory_order_relaxed);
    stagedCount_.store(0, std::memory_order_release);
}

std::array<int32_t, ChordManager::STAGED_KEYS> ChordManager::stagedKeys() const {
    std::array<int32_t, STAGED_KEYS> out{};
    for (int i = 0; i < STAGED_KEYS; ++i)
        out[static_cast<std::size_t>(i)] =
            stagedKeys_[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
    return out;
}

void ChordManager::selectKeyMap(int map) {
    if (map < 0 || map >= MAP_COUNT) return;
    if (editCopyOf_ != map) {
        editMap_ = keyMaps_[static_cast<std::size_t>(map)];
        editCopyOf_ = map;
    }
    currentMap_ = map;
    // Every change of a map's contents publishes at once, so a map already published is current.
    if (publishedMap_ != map) publishCurrentMap();
}

void ChordManager::clearCurrentKeyMap() {
    const int map = currentMapIndex();
    ChordKeyMap& stored = keyMaps_[static_cast<std::size_t>(map)];
    static constexpr decltype(stored.entries_) CLEARED{};
    // A map already clear is not written again, and if it is also published it needs no new
    // copy (a 4.6 KB publication on this thread).
    const uint32_t bit = 1u << map;
    const bool alreadyClear =
        (clearMaps_ & bit) != 0 ||
        std::memcmp(stored.entries_.data(), CLEARED.data(), sizeof CLEARED) == 0;
    if (!alreadyClear) stored.entries_ = CLEARED;
    clearMaps_ |= bit;
    if (!alreadyClear || editCopyOf_ != map) {
        editMap_ = stored;
        editCopyOf_ = map;
    }
    if (!alreadyClear || publishedMap_ != map) publishCurrentMap();
    saveCurrentKeyMapCallback_();
}

void ChordManager::publishCurrentMap() {
    const int map = currentMapIndex();
    published_.publish(CurrentKeyMap{map, keyMaps_[static_cast<std::size_t>(map)]});
    publishedMap_ = map;
}

void ChordManager::acceptStagedKeys() {
    const std::array<int32_t, STAGED_KEYS> keys = stagedKeys();
    ChordEntry chord;
    int32_t lowest = -1;
    for (int32_t k : keys)
        if (k >= 0 && (lowest < 0 || k < lowest)) lowest = k;
    if (lowest >= 0) {
        // The oldest key is the first one held at or after the write index, going round once.
        const int32_t word = nextSlot_.load(std::memory_order_relaxed);
        const int next = word >= 0 && word < STAGED_KEYS ? word : 0;
        int first = 0;
        for (int i = 0; i < STAGED_KEYS; ++i) {
            const int slot = (next + i) % STAGED_KEYS;
            if (keys[static_cast<std::size_t>(slot)] >= 0) {
                first = slot;
                break;
            }
        }
        chord.count_ = 0;
        for (int i = 0; i < STAGED_KEYS; ++i) {
            const int32_t key = keys[static_cast<std::size_t>((first + i) % STAGED_KEYS)];
            if (key < 0) break;
            chord.intervals_[static_cast<std::size_t>(chord.count_++)] = key - lowest;
        }
    }
    singleChord_ = chord;
}

void ChordManager::loadKeyMaps() {
    forgetContents();
    for (int n = 0; n < MAP_COUNT; ++n) loadChordKeyMap(directory_, n, keyMaps_[n]);
    publishCurrentMap();
}

bool ChordManager::saveCurrentKeyMap() {
    const CurrentKeyMap current = published_.read();
    return saveChordKeyMap(directory_, current.index_, current.map_);
}

const ChordEntry& ChordManager::chordFor(uint8_t note) const {
    return chordKey_ ? editMap_.entries_[note & 0x7F] : singleChord_;
}

void ChordManager::learnKey(uint8_t playedNote) {
    const int key = playedNote & 0x7F;
    ChordEntry& entry = editMap_.entries_[key];
    entry = ChordEntry{};

    // Whatever word the ring's start holds, the walk stays inside the staging ring.
    const std::array<int32_t, STAGED_KEYS> staged = stagedKeys();
    const int32_t startWord = stagedStart_.load(std::memory_order_relaxed);
    const int start = ((startWord % STAGED_KEYS) + STAGED_KEYS) % STAGED_KEYS;
    int first = -1;
    for (int i = 0; i < STAGED_KEYS; ++i) {
        const int slot = (start + i) % STAGED_KEYS;
        if (staged[static_cast<std::size_t>(slot)] >= 0) {
            first = slot;
            break;
        }
    }
    if (first >= 0) {
        int taken = 0;
        for (int i = 0; i < STAGED_KEYS; ++i) {
            const int32_t note = staged[static_cast<std::size_t>((first + i) % STAGED_KEYS)];
            if (note < 0) break;
            entry.intervals_[static_cast<std::size_t>(taken++)] = note - key;
        }
        entry.count_ = taken;
    }

    const int map = currentMapIndex();
    keyMaps_[static_cast<std::size_t>(map)].entries_[key] = entry;
    clearMaps_ &= ~(1u << map);
    // The same entry went into both tables: a copy of this map stays one.
    if (editCopyOf_ != map) editCopyOf_ = -1;
    publishCurrentMap();
    learnArmed_.store(0, std::memory_order_release);
    if (keyAcceptedCallback_) keyAcceptedCallback_();
}
