// Selecting, clearing and learning key maps in any order leaves the working table, the stored
// maps and the published copy as plain copies would: the manager's record of which map the
// working table copies and which maps are clear never lets a stale table through.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "midi/ChordManager.h"
#include "tests/support/TempRoot.h"

namespace {

// The tables as the manager held them when every select and clear copied whole maps.
struct Model {
    ChordKeyMap edit;
    std::array<ChordKeyMap, ChordManager::MAP_COUNT> maps{};
    int32_t current = 0;
    int index() const { return current >= 0 && current < ChordManager::MAP_COUNT ? current : 0; }
};

bool same(const ChordKeyMap& a, const ChordKeyMap& b) {
    return std::memcmp(&a, &b, sizeof(ChordKeyMap)) == 0;
}

TEST(ChordKeyMapSelect, EveryOrderOfSelectsClearsLearnsAndWritesMatchesWholeCopies) {
    testsupport::TempRoot root;
    std::mt19937 random(20261218u);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 40; ++round) {
        ChordManager chords;
        Model model;
        // Few maps, so the same map comes back often, with and without changes between.
        const int maps = 2 + round % 3;
        for (int op = 0; op < 200; ++op) {
            const int what = pick(7);
            bool published = false;
            switch (what) {
                case 0:
                case 1: {
                    const int map = pick(10) == 0 ? (pick(2) ? -1 : 8) : pick(maps);
                    chords.selectKeyMap(map);
                    if (map >= 0 && map < ChordManager::MAP_COUNT) {
                        model.edit = model.maps[static_cast<std::size_t>(map)];
                        model.current = map;
                        published = true;
                    }
                    break;
                }
                case 2:
                    chords.clearCurrentKeyMap();
                    model.maps[static_cast<std::size_t>(model.index())] = ChordKeyMap{};
                    model.edit = model.maps[static_cast<std::size_t>(model.index())];
                    published = true;
                    break;
                case 3: {
                    const auto key = static_cast<uint8_t>(pick(4) * 12 + 48);
                    chords.clearStagedNotes();
                    chords.stageNote(static_cast<uint8_t>(key + pick(12)));
                    chords.learnKey(key);
                    const ChordEntry learned = chords.editMap().entries_[key];
                    model.edit.entries_[key] = learned;
                    model.maps[static_cast<std::size_t>(model.index())].entries_[key] = learned;
                    published = true;
                    break;
                }
                case 4: {
                    // The current number moves without a select (the tests' way in).
                    const int32_t map = pick(8) == 0 ? 9 : pick(maps);
                    chords.setCurrentMap(map);
                    model.current = map;
                    break;
                }
                case 5: {
                    const int map = pick(maps);
                    const int key = pick(4) * 12 + 48;
                    const int32_t count = pick(4);
                    chords.keyMapToWrite(map).entries_[static_cast<std::size_t>(key)].count_ =
                        count;
                    model.maps[static_cast<std::size_t>(map)]
                        .entries_[static_cast<std::size_t>(key)]
                        .count_ = count;
                    break;
                }
                default: {
                    const int key = pick(4) * 12 + 48;
                    const int32_t count = pick(4);
                    chords.editMapToWrite().entries_[static_cast<std::size_t>(key)].count_ = count;
                    model.edit.entries_[static_cast<std::size_t>(key)].count_ = count;
                    break;
                }
            }
            SCOPED_TRACE(testing::Message() << "round " << round << " op " << op << " " << what);
            ASSERT_TRUE(same(chords.editMap(), model.edit));
            ASSERT_EQ(chords.currentMap(), model.current);
            for (int m = 0; m < ChordManager::MAP_COUNT; ++m)
                ASSERT_TRUE(same(chords.keyMap(m), model.maps[static_cast<std::size_t>(m)])) << m;
            if (published) {
                const ChordManager::CurrentKeyMap copy = chords.publishedKeyMap();
                ASSERT_EQ(copy.index_, model.index());
                ASSERT_TRUE(same(copy.map_, model.maps[static_cast<std::size_t>(model.index())]));
            }
        }
    }
}

}  // namespace
