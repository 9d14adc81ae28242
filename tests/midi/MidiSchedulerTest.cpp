/*
 * Checks the event scheduler's order, capacity, removal filters, payload layout and freedom from
 * allocation. Where order matters, events carry a serial number that idsInOrder reads back through
 * forEach, so an expected order is simply a list of numbers. One test applies the same random
 * operations to the scheduler and to a sorted vector and compares the two as it goes. The others
 * use small hand-made schedules or fill the pool to its limit.
 */
#include "midi/MidiScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/RealTimeScope.h"

namespace {

using Event = MidiScheduler::Event;

// Tags each event with a serial number in the last payload word so order can be compared.
Event tagged(Event e, std::uint32_t id) {
    // Bytes 8 to 11 of the twelve. Notes use bytes 0 to 2 and the filters tested here look at byte
    // 0 at most, so the serial does not affect them; an element change must not be read for its
    // value after tagging. memcpy keeps the access free of alignment rules.
    std::memcpy(e.payload.data() + 8, &id, sizeof id);
    return e;
}

// Only meaningful for events that went through tagged(); others give whatever their last payload
// word holds.
std::uint32_t idOf(const Event& e) {
    std::uint32_t id = 0;
    std::memcpy(&id, e.payload.data() + 8, sizeof id);
    return id;
}

std::vector<std::uint32_t> idsInOrder(const MidiScheduler& s) {
    std::vector<std::uint32_t> ids;
    s.forEach([&](const Event& e) { ids.push_back(idOf(e)); });
    return ids;
}

// Reference: a plain list kept sorted by due tick, stable on ties.
struct Model {
    std::vector<Event> events;
    void insert(const Event& e) {
        // upper_bound finds the first event due strictly later, so a new event lands behind its
        // ties: 100 inserted into 50, 100, 100, 200 goes to index 3. The comparison takes the
        // value first and the element second, as upper_bound calls it.
        auto at = std::upper_bound(events.begin(), events.end(), e.due,
                                   [](std::uint32_t due, const Event& x) { return due < x.due; });
        events.insert(at, e);
    }
    template <typename Pred>
    void removeIf(Pred p) {
        // remove_if keeps the survivors in their relative order, so ties stay in insertion order
        // after a removal.
        events.erase(std::remove_if(events.begin(), events.end(), p), events.end());
    }
    std::vector<std::uint32_t> ids() const {
        std::vector<std::uint32_t> out;
        for (const Event& e : events) out.push_back(idOf(e));
        return out;
    }
};

Event randomEvent(std::mt19937& rng) {
    static constexpr std::uint8_t sources[] = {SOURCE_ROUTER, SOURCE_SEQUENCER, SOURCE_ARPEGGIATOR,
                                               SOURCE_CLOCK};
    static constexpr MidiEventKind kinds[] = {MidiEventKind::NoteOn, MidiEventKind::NoteOff,
                                              MidiEventKind::ElementChange,
                                              MidiEventKind::MidiClockOut};
    Event e;
    // One draw per statement keeps the order of draws fixed, and with it the whole run for a given
    // seed.
    e.kind = kinds[rng() % 4];
    e.source = sources[rng() % 4];
    e.sub = static_cast<std::uint8_t>(rng() % 4);
    // The mask is 1, 2 or 3 and never 0, because an arpeggiator event with no timbre left is one
    // that clearArpPendingBit removes.
    e.payload[0] = static_cast<std::uint8_t>(1 + rng() % 3);  // timbre mask for arpeggiator
    e.due = rng() % 64;                                       // narrow range: many ties
    return e;
}

TEST(MidiScheduler, MatchesReferenceModelUnderRandomOperations) {
    auto s = std::make_unique<MidiScheduler>();
    Model model;
    // A fixed seed, with plain modulo instead of the library's distributions, whose results may
    // differ between implementations; a failing step number can therefore be reproduced.
    std::mt19937 rng(12345);
    std::uint32_t nextId = 0;
    for (int step = 0; step < 20000; ++step) {
        // Shares out of 100: 60 inserts, 34 removals of the first event, 2 each for clock events
        // and one sequencer lane, 1 each for all sequencer events and an arpeggiator bit. Inserts
        // outweigh removals so that the schedule does not stay near empty.
        const unsigned op = rng() % 100;
        if (op < 60) {
            Event e = tagged(randomEvent(rng), nextId++);
            // Taken before either side changes; at capacity the scheduler must refuse the event
            // and the model must skip it too.
            const bool fits = model.events.size() < MidiScheduler::CAPACITY;
            ASSERT_EQ(s->insert(e), fits);
            if (fits) model.insert(e);
        } else if (op < 94) {
            // Also called on an empty schedule, which the scheduler has to accept. The model needs
            // its own check, since erasing begin() of an empty vector is undefined.
            s->eraseFirst();
            if (!model.events.empty()) model.events.erase(model.events.begin());
        } else if (op < 96) {
            s->removeKind6();
            model.removeIf([](const Event& e) { return e.kind == MidiEventKind::MidiClockOut; });
        } else if (op < 98) {
            const int sub = static_cast<int>(rng() % 4);
            s->removeSequencerChannel(sub);
            model.removeIf(
                [sub](const Event& e) { return e.source == SOURCE_SEQUENCER && e.sub == sub; });
        } else if (op < 99) {
            s->removeSequencerEvents();
            model.removeIf([](const Event& e) { return e.source == SOURCE_SEQUENCER; });
        } else {
            const unsigned bit = rng() % 2;
            s->clearArpPendingBit(bit);
            // Clear first, then drop what became empty: with bit 0, mask 3 becomes 2 and stays,
            // mask 1 becomes 0 and goes.
            for (Event& e : model.events)
                if (e.source == SOURCE_ARPEGGIATOR) e.payload[0] &= ~(1u << bit);
            model.removeIf(
                [](const Event& e) { return e.source == SOURCE_ARPEGGIATOR && e.payload[0] == 0; });
        }
        ASSERT_EQ(s->size(), model.events.size()) << "step " << step;
        // The size is compared at each step, but the full walk is costlier, so it runs every 97th
        // step and whenever fewer than 8 events remain, where the first and last nodes are often
        // touched.
        if (step % 97 == 0 || s->size() < 8) {
            ASSERT_TRUE(s->verifyStructure()) << "step " << step;
            ASSERT_EQ(idsInOrder(*s), model.ids()) << "step " << step;
        }
    }
    EXPECT_EQ(idsInOrder(*s), model.ids());
}

TEST(MidiScheduler, EqualDueTicksComeOutInInsertionOrder) {
    auto s = std::make_unique<MidiScheduler>();
    // Ties separated by other inserts, some earlier and some later than the tie.
    ASSERT_TRUE(s->insert(tagged(Event::plain(MidiEventKind::ClockPulse, 0, 100), 1)));
    ASSERT_TRUE(s->insert(tagged(Event::plain(MidiEventKind::ClockPulse, 0, 50), 2)));
    ASSERT_TRUE(s->insert(tagged(Event::plain(MidiEventKind::ClockPulse, 0, 100), 3)));
    ASSERT_TRUE(s->insert(tagged(Event::plain(MidiEventKind::ClockPulse, 0, 200), 4)));
    ASSERT_TRUE(s->insert(tagged(Event::plain(MidiEventKind::ClockPulse, 0, 100), 5)));
    ASSERT_TRUE(s->insert(tagged(Event::plain(MidiEventKind::ClockPulse, 0, 0), 6)));
    // Ticks 0 and 50 come first, then 1, 3 and 5 tied at 100 in the order they were inserted, then
    // 200.
    EXPECT_EQ(idsInOrder(*s), (std::vector<std::uint32_t>{6, 2, 1, 3, 5, 4}));
    // Due ticks compare unsigned: the largest tick sorts last, tick 0 first.
    ASSERT_TRUE(s->insert(tagged(Event::plain(MidiEventKind::ClockPulse, 0, 0xFFFFFFFFu), 7)));
    EXPECT_EQ(s->first()->due, 0u);
    std::uint32_t last = 0;
    // Each visit overwrites the value, so it ends as the serial of the last event.
    s->forEach([&](const Event& e) { last = idOf(e); });
    EXPECT_EQ(last, 7u);
}

TEST(MidiScheduler, FullPoolRefusesInsertWithoutHarmAndRecyclesNodes) {
    auto s = std::make_unique<MidiScheduler>();
    // Due ticks fall from 1000 as i grows, so each event belongs before the ones already there.
    for (std::uint32_t i = 0; i < MidiScheduler::CAPACITY; ++i)
        ASSERT_TRUE(s->insert(tagged(Event::plain(MidiEventKind::ClockPulse, 0, 1000 - i), i)));
    EXPECT_TRUE(s->full());
    const std::vector<std::uint32_t> before = idsInOrder(*s);

    // Refusal must leave no trace: size, order and structure are compared with the state before.
    EXPECT_FALSE(s->insert(tagged(Event::plain(MidiEventKind::ClockPulse, 0, 0), 9999)));
    EXPECT_EQ(s->size(), MidiScheduler::CAPACITY);
    EXPECT_EQ(idsInOrder(*s), before);
    EXPECT_TRUE(s->verifyStructure());

    while (!s->empty()) s->eraseFirst();
    // An empty schedule has no first event and says so with a null pointer.
    EXPECT_EQ(s->first(), nullptr);
    s->eraseFirst();  // harmless on empty
    EXPECT_TRUE(s->verifyStructure());
    // Filling the pool to the brim again proves that every node came back; one lost node would
    // make an insert fail. Ticks rise this time, so events are added at the end.
    for (std::uint32_t i = 0; i < MidiScheduler::CAPACITY; ++i)
        ASSERT_TRUE(s->insert(tagged(Event::plain(MidiEventKind::ClockPulse, 0, i), i)));
    EXPECT_FALSE(s->insert(Event::plain(MidiEventKind::ClockPulse, 0, 0)));
    EXPECT_TRUE(s->verifyStructure());
}

TEST(MidiScheduler, ClearArpPendingBitKeepsOtherTimbreAndOtherSources) {
    auto s = std::make_unique<MidiScheduler>();
    using K = MidiEventKind;
    // The arguments after the source are sub, timbre mask, note, velocity and due tick, so this
    // event is for both timbres at tick 10.
    s->insert(tagged(Event::note(K::NoteOn, SOURCE_ARPEGGIATOR, 0, 3, 60, 100, 10), 1));
    s->insert(tagged(Event::note(K::NoteOff, SOURCE_ARPEGGIATOR, 0, 1, 60, 0, 20), 2));
    s->insert(tagged(Event::note(K::NoteOn, SOURCE_ARPEGGIATOR, 0, 2, 62, 100, 30), 3));
    s->insert(tagged(Event::note(K::NoteOn, SOURCE_SEQUENCER, 1, 1, 64, 90, 15), 4));
    s->insert(tagged(Event::note(K::NoteOn, SOURCE_ROUTER, 0, 1, 65, 90, 25), 5));

    s->clearArpPendingBit(40);  // out of range: nothing changes
    EXPECT_EQ(s->size(), 5u);

    s->clearArpPendingBit(0);
    // Event 1 goes from mask 3 to 2 and stays; event 2 had only bit 0 and is removed. Events 4 and
    // 5 also hold a 1 in that byte but come from other sources.
    EXPECT_EQ(idsInOrder(*s), (std::vector<std::uint32_t>{1, 4, 5, 3}));
    std::vector<std::uint8_t> channels;
    s->forEach([&](const Event& e) { channels.push_back(e.channel()); });
    EXPECT_EQ(channels, (std::vector<std::uint8_t>{2, 1, 1, 2}));

    // Now events 1 and 3 lose their last bit.
    s->clearArpPendingBit(1);
    EXPECT_EQ(idsInOrder(*s), (std::vector<std::uint32_t>{4, 5}));
}

TEST(MidiScheduler, SequencerAndClockFilters) {
    auto s = std::make_unique<MidiScheduler>();
    using K = MidiEventKind;
    s->insert(tagged(Event::note(K::NoteOn, SOURCE_SEQUENCER, 2, 0, 60, 100, 5), 1));
    s->insert(tagged(Event::note(K::NoteOff, SOURCE_SEQUENCER, 2, 0, 60, 0, 9), 2));
    s->insert(tagged(Event::elementChange(SOURCE_SEQUENCER, 3, 77, 64, 5), 3));
    s->insert(tagged(Event::note(K::NoteOff, SOURCE_SEQUENCER, 3, 0, 61, 0, 7), 4));
    s->insert(tagged(Event::note(K::NoteOn, SOURCE_ARPEGGIATOR, 2, 1, 62, 100, 6), 5));
    s->insert(tagged(Event::note(K::NoteOff, SOURCE_ROUTER, 2, 0, 63, 0, 6), 6));
    s->insert(tagged(Event::plain(K::MidiClockOut, SOURCE_CLOCK, 5), 7));
    s->insert(tagged(Event::plain(K::ClockPulse, SOURCE_CLOCK, 5), 8));
    s->insert(tagged(Event::plain(K::MidiClockOut, SOURCE_CLOCK, 8), 9));

    // Selection is by kind, not source: 7 and 9 go, while clock pulse 8 from the same source
    // stays.
    s->removeKind6();
    EXPECT_EQ(idsInOrder(*s), (std::vector<std::uint32_t>{1, 3, 8, 5, 6, 4, 2}));

    s->removeSequencerChannel(3);  // any kind of lane 3, nobody else's
    // The element change and the note-off of lane 3 are both gone, so a pending note-off does not
    // outlive this call.
    EXPECT_EQ(idsInOrder(*s), (std::vector<std::uint32_t>{1, 8, 5, 6, 2}));

    // Due at tick 1, this event becomes the first, so the next filter has to remove the head as
    // well as events further on.
    s->insert(tagged(Event::elementChange(SOURCE_SEQUENCER, 1, 77, 10, 1), 10));
    s->removeSequencerEvents();
    EXPECT_EQ(idsInOrder(*s), (std::vector<std::uint32_t>{8, 5, 6}));
    EXPECT_TRUE(s->verifyStructure());
}

TEST(MidiScheduler, PayloadLayouts) {
    const Event n = Event::note(MidiEventKind::NoteOn, SOURCE_ARPEGGIATOR, 4, 3, 60, 101, 77);
    // Byte 0 is the timbre mask, then note and velocity; the unused bytes are zero.
    EXPECT_EQ(n.payload, (std::array<std::uint8_t, 12>{3, 60, 101, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(n.sub, 4);
    const Event c = Event::elementChange(SOURCE_SEQUENCER, 1, -5, 127, 9);
    EXPECT_EQ(c.kind, MidiEventKind::ElementChange);
    // The negative id checks that the sign survives being stored in bytes.
    EXPECT_EQ(c.elementId(), -5);
    EXPECT_EQ(c.elementValue(), 127);
    EXPECT_EQ(c.payload[0] | c.payload[1] | c.payload[2] | c.payload[3], 0);
}

TEST(MidiScheduler, NothingAllocatesAfterConstruction) {
    auto s = std::make_unique<MidiScheduler>();
    // Opened after make_unique, so the construction itself is not counted.
    testsupport::RealTimeScope scope;
    // The ten extra inserts take the refusal path, which must not allocate either; their result is
    // ignored on purpose.
    for (std::uint32_t i = 0; i < MidiScheduler::CAPACITY + 10; ++i)
        s->insert(Event::note(MidiEventKind::NoteOn, SOURCE_ARPEGGIATOR, 0, 1, 60, 100, i % 17));
    // Each event has mask 1, so this empties the schedule and makes room for the clock events.
    s->clearArpPendingBit(0);
    for (std::uint32_t i = 0; i < 100; ++i)
        s->insert(Event::plain(MidiEventKind::MidiClockOut, 0, i));
    s->removeKind6();
    s->removeSequencerChannel(0);
    s->removeSequencerEvents();
    while (!s->empty()) s->eraseFirst();
    EXPECT_TRUE(scope.clean()) << scope.describe();
}

}  // namespace
