/*
 * Checks the list of held notes and the node pool it draws from. Entries go in at the front and
 * are identified by note and source together, so one key held from two sources counts twice. The
 * tests then fill the pool, free nodes and clear the list, watching the pool's counters.
 */
#include "engine/NoteList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The list keeps a pointer to the pool beside it, so a copied Held would still use the first one's
// pool.
struct Held {
    NotePool pool;
    NoteList list{&pool};

    std::vector<int> notes() const {
        std::vector<int> out;
        list.forEach([&](const NoteEntry& n) { out.push_back(n.note_); });
        return out;
    }
};

TEST(NoteList, KeepsNewestFirstAndRemovesByNoteAndSource) {
    auto h = std::make_unique<Held>();
    h->list.enter(0, 60, 100, 0);
    h->list.enter(1, 64, 100, 0);
    h->list.enter(2, 64, 90, 17);  // same note from USB MIDI: a separate entry
    EXPECT_EQ(h->notes(), (std::vector<int>{64, 64, 60}));

    bool newest = true;
    EXPECT_TRUE(h->list.remove(64, 0, &newest));
    EXPECT_FALSE(newest);
    EXPECT_EQ(h->list.newest()->source_, 17);
    EXPECT_FALSE(h->list.remove(64, 0, &newest));  // not held: nothing changes
    EXPECT_EQ(h->list.size(), 2u);
    EXPECT_TRUE(h->list.remove(64, 17, &newest));
    EXPECT_TRUE(newest);
    EXPECT_EQ(h->notes(), (std::vector<int>{60}));
}

TEST(NoteList, FullPoolLeavesTheNoteOutAndClearStartsAtTheFirstNode) {
    auto h = std::make_unique<Held>();
    // Note and source together make 256 distinct pairs: i = 200 gives note 72 from source 1. That
    // is why removing (3, 0) later frees exactly one node.
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(h->list.enter(i, i & 0x7F, 100, i / 128));
    EXPECT_FALSE(h->list.enter(256, 1, 100, 5));
    EXPECT_EQ(h->list.size(), 256u);
    EXPECT_EQ(h->list.newest()->arrival_, 255u);

    // A freed node is reused once the pool is full.
    EXPECT_TRUE(h->list.remove(3, 0));
    EXPECT_TRUE(h->list.enter(300, 99, 1, 9));
    EXPECT_EQ(h->list.newest()->note_, 99);

    h->list.clear();
    EXPECT_TRUE(h->list.empty());
    EXPECT_EQ(h->pool.handedOut_, 0u);
    h->list.enter(0, 42, 1, 0);
    EXPECT_EQ(h->list.newest(), &h->pool.nodes_[0]);
}

TEST(NoteList, NodesComeBackAndSourceRangesGo) {
    auto h = std::make_unique<Held>();
    for (int src : {0, 34, 35, 41, 42, 33}) h->list.enter(0, 60, 1, src);
    // Both ends of the range are included: 34, 35 and 41 go, while 33 and 42 stay.
    h->list.removeSourceRange(34, 41);
    std::vector<int> sources;
    h->list.forEach([&](const NoteEntry& n) { sources.push_back(n.source_); });
    EXPECT_EQ(sources, (std::vector<int>{33, 42, 0}));
    EXPECT_EQ(h->pool.inUse_, 3u);
    // Freed nodes are taken again before fresh ones.
    const uint32_t handed = h->pool.handedOut_;
    h->list.enter(0, 61, 1, 0);
    EXPECT_EQ(h->pool.handedOut_, handed + 1);  // one lazily linked, the freed one taken
    EXPECT_EQ(h->pool.inUse_, 4u);
}

}  // namespace
