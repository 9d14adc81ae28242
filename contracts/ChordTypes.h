// Chord data: one key's chord, a map of 128 of them, and what the voice allocation asks of the
// chord memory that owns them.
#pragma once

#include <array>
#include <cstdint>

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

// The chord memory as the engine's voice allocation sees it.
class ChordMemory {
  public:
    virtual ~ChordMemory() = default;
    // The chord a played key sounds.
    virtual const ChordEntry& chordFor(uint8_t note) const = 0;
    // Whether the next played key is learned as a chord.
    virtual bool learnArmed() const = 0;
    // Learns the staged keys as the chord of the played key.
    virtual void learnKey(uint8_t playedNote) = 0;
    // Whether played keys are being collected into the learn ring.
    virtual bool stagingOn() const = 0;
    // Appends a played key to the learn ring (engine thread).
    virtual void stageNote(uint8_t note) = 0;
    // The learn ring slot by slot (negative = empty) and how many keys it took, up to eight;
    // read by the chord-learn screen while the engine thread writes them.
    virtual std::array<int32_t, ChordEntry::MAX_INTERVALS> stagedKeys() const = 0;
    virtual int32_t stagedCount() const = 0;

    // The chord-learn switches of the parameter-apply pass (engine thread).
    // Played keys are collected into the learn ring while staging is on.
    virtual void setStagingOn(bool on) = 0;
    // Every staged note becomes empty (-1); the next key goes to slot 0 and the count restarts.
    virtual void clearStagedNotes() = 0;
    // The key-assign mode of the chord-learn screen: while on, the next played key learns the
    // staged keys as its chord (once).
    virtual void setKeyAssignMode(bool on) = 0;

    // The chord buttons of the parameter-apply pass (engine thread).
    // "CHORD KEY": per-key chords from the working map, else the learned chord for every key.
    virtual void setChordKey(bool on) = 0;
    // "KEY MAP": stored map 0..7 becomes the working map and the current one; others do nothing.
    virtual void selectKeyMap(int map) = 0;
    // Every key of the current stored map plays just itself again; the working map follows and
    // the map is handed to its save callback.
    virtual void clearCurrentKeyMap() = 0;
    // The learned chord from the learn ring: its keys oldest first, each relative to the lowest,
    // up to the first empty slot.
    virtual void acceptStagedKeys() = 0;
};
