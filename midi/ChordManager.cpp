#include "midi/ChordManager.h"

#include "midi/ChordKeyMapFiles.h"

ChordManager::ChordManager()
    : directory_(chordDirectory()), keyAcceptedCallback_([] {}), saveCurrentKeyMapCallback_([] {}) {
    stagedKeys_.fill(-1);
}

void ChordManager::loadKeyMaps() {
    for (int n = 0; n < MAP_COUNT; ++n) loadChordKeyMap(directory_, n, keyMaps_[n]);
}

bool ChordManager::saveCurrentKeyMap() {
    const int map = currentMap_ >= 0 && currentMap_ < MAP_COUNT ? currentMap_ : 0;
    return saveChordKeyMap(directory_, map, keyMaps_[map]);
}

const ChordEntry& ChordManager::chordFor(uint8_t note) const {
    return chordKey_ ? editMap_.entries_[note & 0x7F] : singleChord_;
}

void ChordManager::learnKey(uint8_t playedNote) {
    const int key = playedNote & 0x7F;
    ChordEntry& entry = editMap_.entries_[key];
    entry = ChordEntry{};

    // The screen may have left any word here; keep the walk inside the staging ring.
    const int start = ((stagedStart_ % STAGED_KEYS) + STAGED_KEYS) % STAGED_KEYS;
    int first = -1;
    for (int i = 0; i < STAGED_KEYS; ++i) {
        const int slot = (start + i) % STAGED_KEYS;
        if (stagedKeys_[slot] >= 0) {
            first = slot;
            break;
        }
    }
    if (first >= 0) {
        int taken = 0;
        for (int i = 0; i < STAGED_KEYS; ++i) {
            const int32_t staged = stagedKeys_[(first + i) % STAGED_KEYS];
            if (staged < 0) break;
            entry.intervals_[taken++] = staged - key;
        }
        entry.count_ = taken;
    }

    const int map = currentMap_ >= 0 && currentMap_ < MAP_COUNT ? currentMap_ : 0;
    keyMaps_[map].entries_[key] = entry;
    learnArmed_ = 0;
    if (keyAcceptedCallback_) keyAcceptedCallback_();
}
