// The running instrument's tempo: every source the router follows (the BPM pot, TAP TEMPO, the
// tempo controller, MIDI clock, a loaded sequence's BPM) reaches the engine's tempo, the rate
// record the LEDs read and the tempo-synced LFO rates; and the clock LEDs stop blinking at the
// internal rate while MIDI clock drives the steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "elements/PanelState.h"
#include "midi/MidiRouter.h"
#include "sequencer/SequenceRecords.h"
#include "tests/app/Instrument.h"

namespace {

using testsupport::Instrument;

constexpr int BPM_POT = 23;
constexpr int TAP_TEMPO_SWITCH = 43;
constexpr int TEMPO_CONTROLLER = 116;
constexpr int ARP_DIVISION_POT = 32;
constexpr int SEQ_DIVISION_POT = 33;
constexpr int ARP_CLOCK_LED = 77;
constexpr int SEQ_CLOCK_LED = 78;
constexpr int SEQ_CHANNEL = 9;
constexpr int SEQ_PROGRAM = 3;
constexpr float SEQ_BPM = 90.0f;

// Bank 1 sequence 4 at its own tempo, for a program change to load.
void writeTempoSequence() {
    testsupport::writeSequence(0, SEQ_PROGRAM, [](Sequence& s) { s.BPM = SEQ_BPM; });
}

class TempoFollowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // LFO 1 of both timbres follows the tempo.
        panel().lfo1Sync.setTimbreStateBoth(1);
        instrument_.playableSound();
        ASSERT_TRUE(instrument_.step(5));
        // The router's first passes take the start-up sequence's tempo; two notes it passes on,
        // the second sent once the first has started a voice, show they are behind it.
        const std::atomic<std::uint32_t>& played = engine().notesPlayed_;
        for (const int note : {60, 62}) {
            const std::uint32_t before = played.load();
            instrument_.sendDin(testsupport::noteOnEvent(0, note, 100));
            ASSERT_TRUE(instrument_.runUntil([&] { return played.load() > before; }, 3000))
                << "note " << note;
            instrument_.sendDin(testsupport::noteOffEvent(0, note));
        }
        ASSERT_TRUE(instrument_.runUntil([&] { return syncedRate(0) > 0.0f; }, 200));
        // The start-up tempo is the start-up sequence's 120 BPM or the BPM knob's 30, whichever
        // the router took last (a race of the bring-up, left as it is): the tests measure from
        // whichever it is, once it holds for a while.
        float settled = engine().tempo_;
        ASSERT_TRUE(instrument_.runUntil(
            [&, held = 0]() mutable {
                held = engine().tempo_ == settled ? held + 1 : 0;
                settled = engine().tempo_;
                return held >= 300;
            },
            3000));
        ASSERT_TRUE(settled == 120.0f || settled == 30.0f) << settled;
        baseTempo_ = settled;
        baseRate_ = syncedRate(0);
    }

    PanelState& panel() { return instrument_.system().panelState; }
    PylonSoundengine& engine() { return instrument_.system().engine; }
    float syncedRate(int timbre) { return engine().voices_.group(timbre).lfo1RateHz_; }

    // Waits for the engine to run at bpm (within tolerance), then checks that everything the
    // tempo drives took it.
    void expectEngineTempo(float bpm, float tolerance) {
        EXPECT_TRUE(instrument_.runUntil(
            [&] { return std::fabs(engine().tempo_ - bpm) <= tolerance; }, 3000))
            << "engine tempo " << engine().tempo_ << ", expected " << bpm;
        const float tempo = engine().tempo_;
        EXPECT_FLOAT_EQ(instrument_.system().rates.beatsPerSecond, tempo / 60.0f);
        EXPECT_FLOAT_EQ(engine().delayInputs_.tempoBpm_, tempo);
        for (int t = 0; t < 2; ++t) {
            EXPECT_FLOAT_EQ(engine().voices_.group(t).settings_.tempo_, tempo) << "timbre " << t;
            EXPECT_NEAR(syncedRate(t), baseRate_ * tempo / baseTempo_, 1e-3f * baseRate_)
                << "timbre " << t;
        }
    }

    Instrument instrument_{{platform::Pacing::Stepped, writeTempoSequence}};
    float baseTempo_ = 120.0f;
    float baseRate_ = 0.0f;
};

TEST_F(TempoFollowTest, TheBpmPotSetsTheEngineTempo) {
    // Two thirds of the way from 30 to 300.
    instrument_.pot(BPM_POT, static_cast<std::uint16_t>(16383.0f * 2.0f / 3.0f));
    expectEngineTempo(210.0f, 3.0f);
}

TEST_F(TempoFollowTest, TapTempoSetsTheEngineTempo) {
    const auto tap = [&] {
        instrument_.board().setSwitch(TAP_TEMPO_SWITCH, true);
        ASSERT_TRUE(instrument_.step(2));
        instrument_.board().setSwitch(TAP_TEMPO_SWITCH, false);
        ASSERT_TRUE(instrument_.step(2));
    };
    tap();
    instrument_.idle(300);  // about 200 BPM; a loaded machine taps later, never sooner
    tap();
    // The tap sets the BPM knob; the router takes the knob's tempo and hands it on.
    ASSERT_TRUE(instrument_.runUntil([&] { return panel().bpm.displayValue() > 130.0f; }, 200))
        << panel().bpm.displayValue();
    expectEngineTempo(panel().bpm.displayValue(), 0.01f);
}

TEST_F(TempoFollowTest, TheTempoControllerSetsTheEngineTempo) {
    instrument_.sendDin(testsupport::controllerEvent(0, TEMPO_CONTROLLER, 64));
    expectEngineTempo(30.0f + 270.0f * 64.0f / 127.0f, 0.5f);
}

TEST_F(TempoFollowTest, MidiClockOnTheDinInputSetsTheEngineTempo) {
    // 25 clocks: the router measures the 24 intervals of one quarter note.
    double sentBpm = 0.0;
    instrument_.sendDinClocks(25, &sentBpm);
    ASSERT_GT(sentBpm, 0.0);
    expectEngineTempo(static_cast<float>(std::clamp(sentBpm, 30.0, 300.0)),
                      static_cast<float>(0.1 * sentBpm));
    EXPECT_GT(engine().tempo_, 125.0f) << "clocks 10 ms apart, sent at " << sentBpm << " BPM";
}

TEST_F(TempoFollowTest, ALoadedSequenceBringsItsTempo) {
    instrument_.onPump([&] {
        panel().midiInChannel.setIndex(0);
        panel().seqProgramChangeChannel.setIndex(SEQ_CHANNEL);
        return 0;
    });
    instrument_.sendDin(testsupport::programChangeEvent(SEQ_CHANNEL, SEQ_PROGRAM));
    expectEngineTempo(SEQ_BPM, 0.01f);
}

// Counts the periods in which each clock LED was lit.
struct ClockLeds {
    void look(Instrument& instrument) {
        arp += instrument.board().ledLevel(ARP_CLOCK_LED) != 0 ? 1 : 0;
        seq += instrument.board().ledLevel(SEQ_CLOCK_LED) != 0 ? 1 : 0;
    }
    // Runs the board until both have been lit.
    bool untilBothLit(Instrument& instrument) {
        return instrument.runUntil(
            [&] {
                look(instrument);
                return arp > 0 && seq > 0;
            },
            2000);
    }
    int arp = 0;
    int seq = 0;
};

TEST(ClockLeds, MidiClockTakesTheClockLedsOffTheInternalRateUntilItStops) {
    Instrument instrument;
    // Sixteenths: both LEDs blink several times a second at the internal tempo.
    const auto sixteenth = static_cast<std::uint16_t>(testsupport::sixteenthPosition() * 16383.0f);
    instrument.pot(ARP_DIVISION_POT, sixteenth);
    instrument.pot(SEQ_DIVISION_POT, sixteenth);
    ClockLeds internal;
    ASSERT_TRUE(internal.untilBothLit(instrument))
        << "arp LED lit " << internal.arp << ", seq LED lit " << internal.seq;

    // Once the router follows the DIN clock, neither LED blinks while the clock runs.
    const MidiRouter& router = instrument.system().midi.router;
    instrument.sendDinClocks(2);
    ASSERT_TRUE(instrument.runUntil([&] { return router.autoClockSource() == CLOCK_DIN; }, 200));
    ClockLeds external;
    for (int i = 0; i < 48; ++i) {
        instrument.sendDinClocks(1);
        external.look(instrument);
    }
    EXPECT_EQ(external.arp, 0);
    EXPECT_EQ(external.seq, 0);

    // A second after the last clock the internal clock is back, and so is the blinking.
    ASSERT_TRUE(
        instrument.runUntil([&] { return router.autoClockSource() == CLOCK_INTERNAL; }, 5000));
    ClockLeds back;
    EXPECT_TRUE(back.untilBothLit(instrument))
        << "arp LED lit " << back.arp << ", seq LED lit " << back.seq;
}

}  // namespace
