// The chord key maps with real threads: the engine thread learns, selects and clears maps while
// another thread reads and saves the current one, as the user interface does.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "midi/ChordKeyMapFiles.h"
#include "midi/ChordManager.h"
#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempRoot.h"

namespace {

// Map m's learned keys take the chord of the staged key 40 + m, so each entry tells which map
// it was learned into: a published number that does not match its map shows up.
bool belongsTo(const ChordManager::CurrentKeyMap& current) {
    for (int key = 0; key < ChordKeyMap::KEYS; ++key) {
        const ChordEntry& e = current.map_.entries_[static_cast<std::size_t>(key)];
        if (e.count_ == 1 && e.intervals_[0] == 0) continue;  // fresh
        if (e.count_ != 1 || e.intervals_[0] != 40 + current.index_ - key) return false;
    }
    return true;
}

TEST(ChordKeyMapThreads, ReadersAndTheSaveSeeEachMapWholeWithItsNumberWhileTheEngineChangesThem) {
    testsupport::TempRoot root;
    platform::commands().reset();
    ChordManager chords;
    chords.loadKeyMaps();
    const int rounds = testsupport::scaledCount(3000, 300);
    std::atomic<bool> done{false};
    std::atomic<int> mismatched{0};
    std::atomic<int> reads{0};
    std::atomic<int> saves{0};
    int lastMap = -1;

    // The engine thread: the apply pass selects and clears maps, the note start learns keys.
    // It goes on until the other threads have had their turns too.
    std::thread engine([&] {
        for (int i = 0; i < rounds || reads.load() < 100 || saves.load() < 3; ++i) {
            const int map = i % ChordManager::MAP_COUNT;
            chords.selectKeyMap(map);
            if (i % 97 == 0) chords.clearCurrentKeyMap();
            chords.clearStagedNotes();
            chords.stageNote(static_cast<uint8_t>(40 + map));
            chords.learnKey(static_cast<uint8_t>(i % 128));
            lastMap = map;
        }
        done.store(true, std::memory_order_release);
    });
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire)) {
            if (!belongsTo(chords.publishedKeyMap())) mismatched.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    // The user interface's saves meanwhile.
    while (!done.load(std::memory_order_acquire)) {
        EXPECT_TRUE(chords.saveCurrentKeyMap());
        saves.fetch_add(1);
    }
    engine.join();
    reader.join();
    EXPECT_EQ(mismatched.load(), 0);

    // Once the engine is quiet, the save writes the map it changed last.
    const ChordManager::CurrentKeyMap last = chords.publishedKeyMap();
    EXPECT_EQ(last.index_, lastMap);
    EXPECT_EQ(std::memcmp(&last.map_, &chords.keyMap(last.index_), sizeof(ChordKeyMap)), 0);
    ASSERT_TRUE(chords.saveCurrentKeyMap());
    ChordKeyMap stored;
    ASSERT_TRUE(loadChordKeyMap(chords.directory(), last.index_, stored));
    EXPECT_EQ(std::memcmp(&stored, &last.map_, sizeof(ChordKeyMap)), 0);
}

}  // namespace

// Reselecting the published map and clearing a clear one publish nothing new, yet every real
// change still reaches the published copy.
TEST(ChordKeyMapThreads, OnlyChangedMapsArePublishedAgain) {
    testsupport::TempRoot root;
    platform::commands().reset();
    ChordManager chords;
    chords.loadKeyMaps();
    const auto publishedEntry = [&](int key) {
        return chords.publishedKeyMap().map_.entries_[static_cast<std::size_t>(key)];
    };

    chords.selectKeyMap(3);
    chords.stageNote(64);
    chords.stageNote(67);
    chords.learnKey(60);
    chords.selectKeyMap(3);
    EXPECT_EQ(chords.publishedKeyMap().index_, 3);
    EXPECT_EQ(publishedEntry(60).count_, 2) << "a reselected map keeps its learned key";
    EXPECT_EQ(publishedEntry(60).intervals_[1], 7);

    chords.clearCurrentKeyMap();
    EXPECT_EQ(publishedEntry(60).count_, 1) << "a clear of a learned map is published";
    chords.clearCurrentKeyMap();
    EXPECT_EQ(publishedEntry(60).count_, 1);

    chords.selectKeyMap(4);
    chords.learnKey(10);
    chords.selectKeyMap(3);
    EXPECT_EQ(chords.publishedKeyMap().index_, 3) << "another map selected is published";
    EXPECT_EQ(publishedEntry(10).count_, 1);
}
