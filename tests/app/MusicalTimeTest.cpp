// The assembled instrument keeping musical time: a sequence from the library played by the
// router thread into the voices and onto the MIDI out, and an arpeggio driven by MIDI clock on
// the DIN input. Timing is read in the router's own MIDI clocks, which it sends every 16 ticks
// from the same scheduler as the notes, so it holds whatever the machine's load.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "elements/PanelState.h"
#include "midi/ClockDivider.h"
#include "sequencer/SeqManager.h"
#include "sequencer/SequenceRecords.h"
#include "tests/app/Instrument.h"
#include "tests/support/FullLibrary.h"

namespace {

using testsupport::Instrument;

// One note on the MIDI out, placed by the MIDI clocks sent before it.
struct OutNote {
    int note;
    bool on;
    int clock;
};

// What the instrument sent to the DIN interface, in order.
class OutTimeline {
  public:
    void take(Instrument& instrument) { take(instrument.takeDinOut()); }
    void take(const std::vector<snd_seq_event_t>& events) {
        for (const snd_seq_event_t& ev : events) {
            if (ev.type == SND_SEQ_EVENT_CLOCK) {
                ++clocks_;
            } else if (ev.type == SND_SEQ_EVENT_NOTEON || ev.type == SND_SEQ_EVENT_NOTEOFF) {
                const bool on = ev.type == SND_SEQ_EVENT_NOTEON && ev.data.note.velocity > 0;
                notes_.push_back({ev.data.note.note, on, clocks_});
            }
        }
    }
    int noteOns() const {
        int n = 0;
        for (const OutNote& note : notes_) n += note.on ? 1 : 0;
        return n;
    }
    const std::vector<OutNote>& notes() const { return notes_; }
    int clocks() const { return clocks_; }

  private:
    std::vector<OutNote> notes_;
    int clocks_ = 0;
};

// A step of the test sequence: pitch, gate length in steps, time offset in 24ths of a step.
struct TestStep {
    int pitch;
    float gate;
    int offset;
};

// Four sixteenths at the sequence's default division: a plain step, one half a step late, a
// full-length gate and a short one.
constexpr TestStep STEPS[] = {{60, 0.5f, 0}, {64, 0.5f, 12}, {67, 1.0f, 0}, {72, 0.25f, 0}};

// Writes the four steps as sequence 1 of bank 1 in the library, the one a fresh start selects.
void writeSequence() {
    SeqManager manager;
    auto banks = std::make_unique<SeqBanks>();
    manager.loadLibrary(*banks);  // the library folders, as the start-up makes them
    Sequence& s = (*banks)[0].sequences[0];
    s.Length = 3;
    for (int i = 0; i < 4; ++i)
        s.steps[i].notes[0] =
            SeqNote{STEPS[i].pitch, STEPS[i].gate, 100, STEPS[i].offset, 0, false, true};
    ASSERT_EQ(manager.saveSequence(0, 0, s, (*banks)[0].settings), 0);
}

TEST(MusicalTime, TheSequenceSoundsVoicesAndKeepsItsTimingOnTheMidiOut) {
    Instrument instrument({platform::Pacing::Stepped, writeSequence});
    instrument.playableSound();
    ASSERT_TRUE(instrument.step(5));
    ASSERT_EQ(instrument.soundingVoices(), 0u);
    OutTimeline out;
    instrument.takeDinOut();
    instrument.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_START));

    // Two rounds of the sequence and the first step of a third.
    bool sounded = false;
    EXPECT_TRUE(instrument.runUntil(
        [&] {
            out.take(instrument);
            sounded = sounded || instrument.soundingVoices() != 0;
            return out.noteOns() >= 9;
        },
        8000));
    EXPECT_TRUE(sounded) << "the sequence's notes reach the voices";
    EXPECT_GE(instrument.system().engine.notesPlayed_.load(), 8u) << "and each starts a voice";

    // Each note's start and length in MIDI clocks (16 ticks; a sixteenth is 6). A note
    // sounds before the clock of its own tick, as the sequencer schedules it first.
    struct Expected {
        int pitch;
        int start;   // clocks after the first note's start
        int length;  // clocks from its start to its end
    };
    const Expected round[] = {
        {60, 0, 3},   // 47 ticks
        {64, 9, 3},   // 48 ticks late
        {67, 12, 6},  // 95 ticks
        {72, 18, 2},  // 23 ticks
    };
    std::vector<Expected> expected;
    for (int r = 0; r < 2; ++r)
        for (const Expected& e : round) expected.push_back({e.pitch, e.start + 24 * r, e.length});
    std::vector<Expected> played;
    const auto& notes = out.notes();
    const auto first =
        std::find_if(notes.begin(), notes.end(), [](const OutNote& n) { return n.on; });
    ASSERT_NE(first, notes.end());
    for (auto it = first; it != notes.end() && played.size() < expected.size(); ++it) {
        if (!it->on) continue;
        const auto end = std::find_if(
            it + 1, notes.end(), [&](const OutNote& n) { return !n.on && n.note == it->note; });
        ASSERT_NE(end, notes.end()) << "note " << it->note << " never ended";
        played.push_back({it->note, it->clock - first->clock, end->clock - it->clock});
    }
    ASSERT_EQ(played.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(played[i].pitch, expected[i].pitch) << "note " << i;
        EXPECT_EQ(played[i].start, expected[i].start) << "note " << i;
        EXPECT_EQ(played[i].length, expected[i].length) << "note " << i;
    }

    instrument.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_STOP));
    EXPECT_TRUE(instrument.runUntil([&] { return instrument.soundingVoices() == 0; }, 3000))
        << "a stopped sequence leaves no voice sounding";
}

// Rising edges of the clock output, counted once a period.
class ClockOutPulses {
  public:
    int take(Instrument& instrument) {
        const bool now = instrument.board().clockOutWord() != 0;
        if (now && !high_) ++count_;
        high_ = now;
        return count_;
    }

  private:
    int count_ = 0;
    bool high_ = false;
};

TEST(MusicalTime, TheClockOutputPulsesAtTheDefaultSettingsWithNoInput) {
    Instrument instrument;
    ClockOutPulses pulses;
    // At 120 BPM the default division ("2D", 4608 ticks) lasts 6 s: a pulse, then the next.
    EXPECT_TRUE(instrument.runUntil([&] { return pulses.take(instrument) >= 2; }, 30000))
        << "pulses seen: " << pulses.take(instrument);
}

TEST(MusicalTime, TheSequencersClockDividerStartsFreshAtItsFirstTick) {
    Instrument instrument;
    ClockOutPulses pulses;
    // The router's clock has run once its pulses reach the output.
    ASSERT_TRUE(instrument.runUntil([&] { return pulses.take(instrument) >= 1; }, 20000));
    // Read the router thread's divider once that thread has ended.
    instrument.system().midi.router.stop();
    const ClockDivider& divider = instrument.system().midi.sequencer->divider();
    EXPECT_TRUE(divider.reloaded()) << "the start-up asked for a reload at the first tick";
    const int sel = divider.selected();
    EXPECT_EQ(divider.due(sel) % DIVISION_PERIODS[sel], 0) << "its beats lie on the grid of tick 0";

    // The reset marks the divider reloaded too: with the router stopped, the clock preparation
    // is run again and its mark cleared, so only a fresh start still asked for marks the first
    // tick.
    app::MidiSide& midi = instrument.system().midi;
    midi.prepareClocks();
    ClockDivider& own = midi.sequencer->divider();
    own.clearReloaded();
    own.tick(1);
    EXPECT_TRUE(own.reloaded()) << "the preparation asks for a fresh start at the first tick";
    EXPECT_EQ(own.due(own.selected()) % DIVISION_PERIODS[own.selected()], 0);
}

// The panel switch of the arpeggiator and the LED that shows it.
constexpr int ARP_SWITCH = 57;
constexpr int ARP_LED = 80;
constexpr int ARP_DIVISION_POT = 32;

TEST(MusicalTime, MidiClockOnTheDinInputDrivesTheArpeggiator) {
    // The shipped initial patch gives every slot the arpeggiator's pattern (all steps, full
    // probability); without it a fresh root's slots hold zeros there.
    Instrument instrument({platform::Pacing::Stepped, [] { testsupport::writeInitialPatch(); }});
    instrument.playableSound();
    // The division knob is a panel pot: set where a sixteenth lies.
    instrument.pot(ARP_DIVISION_POT,
                   static_cast<std::uint16_t>(testsupport::sixteenthPosition() * 16383.0f));
    ASSERT_TRUE(instrument.step(5));
    instrument.board().setSwitch(ARP_SWITCH, true);
    ASSERT_TRUE(instrument.runUntil([&] { return instrument.board().ledLevel(ARP_LED) > 0; }, 5000))
        << "the arpeggiator switch turns it on";
    instrument.board().setSwitch(ARP_SWITCH, false);
    // The router turns it on once the engine has released what the timbre played.
    const Arpeggiator& arp = instrument.system().midi.arpeggiator;
    ASSERT_TRUE(instrument.runUntil([&] { return arp.isOn(0); }, 5000));
    instrument.key(36, true);
    ASSERT_TRUE(instrument.step(20));
    instrument.key(43, true);
    ASSERT_TRUE(instrument.step(20));

    // The clock input takes over from the internal clock; then, with the clock held, the
    // arpeggio stops where the clock stopped, though the keys are still down.
    instrument.sendDinClocks(30);
    OutTimeline out;
    out.take(instrument.takeDinOutUntilQuiet());
    const int before = out.noteOns();
    const std::atomic<std::uint32_t>& started = instrument.system().engine.notesPlayed_;
    const std::uint32_t startedBefore = started.load();
    instrument.idle(300);
    out.take(instrument);
    EXPECT_EQ(out.noteOns(), before) << "no arpeggio step without the clock";
    // A note may go on sounding: its end is due in musical time, which stands still too.
    EXPECT_EQ(started.load(), startedBefore) << "held keys sound only through the arpeggio";

    // 24 clocks, a quarter note: four sixteenths, the two keys in the order they were
    // pressed, on the voices and on the MIDI out.
    const unsigned sounded = instrument.sendDinClocks(24);
    out.take(instrument.takeDinOutUntilQuiet());
    std::vector<int> played;
    for (const OutNote& n : out.notes())
        if (n.on) played.push_back(n.note);
    played.erase(played.begin(), played.begin() + before);
    ASSERT_EQ(played.size(), 4u) << testing::PrintToString(played);
    EXPECT_NE(played[0], played[1]) << testing::PrintToString(played);
    EXPECT_EQ(played[0], played[2]);
    EXPECT_EQ(played[1], played[3]);
    EXPECT_NE(sounded, 0u) << "the arpeggiated notes sound voices";
    EXPECT_EQ(started.load() - startedBefore, 4u) << "each starting one";
    instrument.key(36, false, 0);
    instrument.key(43, false, 0);
}

}  // namespace
