// The running instrument's tempo: every start plays the selected sequence's tempo and changes
// nothing stored; every source the router follows (the BPM pot, TAP TEMPO, the tempo
// controller, MIDI clock, a loaded sequence's BPM) reaches the engine's tempo, the rate record
// the LEDs read and the tempo-synced LFO rates, and only a player's change reaches the
// sequence; the BPM pot picks up from the tempo that plays; and the clock LEDs stop blinking at
// the internal rate while MIDI clock drives the steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "elements/PanelState.h"
#include "midi/MidiRouter.h"
#include "platform/Clock.h"
#include "sequencer/LiveWords.h"
#include "sequencer/SequenceRecords.h"
#include "sequencer/Sequencer.h"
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
constexpr float START_BPM = 120.0f;  // a fresh library's first sequence
constexpr int KNOB_PASS_THRU = 2;
constexpr int KNOB_RELATIVE = 1;
constexpr double FALL_BACK_SECONDS = 1.0;  // the router's wait for a missing MIDI clock

// A pot reading of the full 14-bit scale.
std::uint16_t reading(float fraction) {
    return static_cast<std::uint16_t>(16383.0f * fraction);
}

// Bank 1 sequence 4 at its own tempo, for a program change to load.
void writeTempoSequence() {
    testsupport::writeSequence(0, SEQ_PROGRAM, [](Sequence& s) { s.BPM = SEQ_BPM; });
}

Sequencer& sequencerOf(Instrument& instrument) {
    return *instrument.system().midi.sequencer;
}

// The router's first passes take the start-up sequence's tempo; two notes it passes on, the
// second sent once the first has started a voice, show they are behind it.
// look, when given, sees every period of the way.
void passTheStart(
    Instrument& instrument, const std::function<void()>& look = [] {}) {
    const std::atomic<std::uint32_t>& played = instrument.system().engine.notesPlayed_;
    for (const int note : {60, 62}) {
        const std::uint32_t before = played.load();
        // A short look each try: a slow start (sanitized, free running) can lose a note sent
        // while its router is not yet reading.
        bool started = false;
        for (int attempt = 0; attempt < 10 && !started; ++attempt) {
            instrument.sendDin(testsupport::noteOnEvent(0, note, 100));
            started = instrument.lookUntil(
                [&] {
                    look();
                    return played.load() > before;
                },
                1000);
            instrument.sendDin(testsupport::noteOffEvent(0, note));
        }
        ASSERT_TRUE(started) << "note " << note;
    }
}

// Runs until the engine has run at bpm (within tolerance) for 300 periods in a row.
bool holdsTempo(Instrument& instrument, float bpm, float tolerance = 0.01f) {
    const PylonSoundengine& engine = instrument.system().engine;
    int held = 0;
    return instrument.runUntil(
        [&] {
            held = std::fabs(engine.tempo_ - bpm) <= tolerance ? held + 1 : 0;
            return held >= 300;
        },
        5000);
}

class TempoFollowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // LFO 1 of both timbres follows the tempo.
        panel().lfo1Sync.setTimbreStateBoth(1);
        instrument_.playableSound();
        ASSERT_TRUE(instrument_.step(5));
        passTheStart(instrument_);
        ASSERT_TRUE(instrument_.runUntil([&] { return syncedRate(0) > 0.0f; }, 200));
        ASSERT_TRUE(holdsTempo(instrument_, START_BPM)) << engine().tempo_;
        baseRate_ = syncedRate(0);
    }

    PanelState& panel() { return instrument_.system().panelState; }
    PylonSoundengine& engine() { return instrument_.system().engine; }
    Sequencer& sequencer() { return sequencerOf(instrument_); }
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
            EXPECT_NEAR(syncedRate(t), baseRate_ * tempo / START_BPM, 1e-3f * baseRate_)
                << "timbre " << t;
        }
    }

    void setKnobMode(int mode) {
        instrument_.onPump([&] {
            panel().knobMode.setIndex(mode);
            return 0;
        });
    }
    // Turns the BPM pot to a reading and runs until the panel has taken the position it settles
    // at and the pot has not moved for 100 periods; returns the lowest and highest engine tempo
    // of the way.
    std::pair<float, float> turnBpmPot(float fraction) {
        GlobalPanelKnob& pot = panel().bpm;
        const float to = pot.centredPosition(static_cast<float>(reading(fraction)) / 16383.0f);
        instrument_.pot(BPM_POT, reading(fraction));
        float low = engine().tempo_;
        float high = low;
        float last = pot.panelPosition_;
        int still = 0;
        EXPECT_TRUE(instrument_.runUntil(
            [&] {
                low = std::min(low, engine().tempo_);
                high = std::max(high, engine().tempo_);
                still = pot.panelPosition_ == last ? still + 1 : 0;
                last = pot.panelPosition_;
                return std::fabs(last - to) < 2e-3f && still >= 100;
            },
            3000))
            << "pot at " << pot.panelPosition_ << ", turned to " << to;
        return {low, high};
    }

    // The BPM pot rests near its top when the instrument starts.
    Instrument instrument_{
        {platform::Pacing::Stepped, writeTempoSequence, true,
         [](platform::SimBoard& board) { board.setAnalog(BPM_POT, reading(0.9f)); }}};
    float baseRate_ = 0.0f;
};

TEST_F(TempoFollowTest, TheBpmPotSetsTheEngineTempo) {
    // Two thirds of the pot's reading, where its calibration puts it.
    turnBpmPot(2.0f / 3.0f);
    const GlobalPanelKnob& pot = panel().bpm;
    expectEngineTempo(pot.toDisplay(pot.panelPosition_), 0.05f);
    EXPECT_GT(engine().tempo_, 200.0f);
}

TEST_F(TempoFollowTest, TapTempoSetsTheEngineTempoOfTheIntervalTapped) {
    // Each tap is taken in one of the periods released around it: the interval the engine
    // measured lies between the shortest and the longest the two windows allow.
    const auto tap = [&] {
        const std::chrono::nanoseconds before = platform::realtimeNow();
        instrument_.board().setSwitch(TAP_TEMPO_SWITCH, true);
        EXPECT_TRUE(instrument_.step(2));
        const std::chrono::nanoseconds after = platform::realtimeNow();
        instrument_.board().setSwitch(TAP_TEMPO_SWITCH, false);
        EXPECT_TRUE(instrument_.step(2));
        return std::pair{before, after};
    };
    const auto first = tap();
    instrument_.idle(300);
    const auto second = tap();
    const double shortest = std::chrono::duration<double>(second.first - first.second).count();
    const double longest = std::chrono::duration<double>(second.second - first.first).count();
    const float fastest = std::clamp(static_cast<float>(60.0 / shortest), 30.0f, 300.0f);
    const float slowest = std::clamp(static_cast<float>(60.0 / longest), 30.0f, 300.0f);
    // The tap sets the BPM knob; the router takes the knob's tempo and hands it on.
    GlobalPanelKnob& bpm = panel().bpm;
    ASSERT_TRUE(instrument_.runUntil(
        [&] {
            return bpm.displayValue() >= slowest - 0.01f && bpm.displayValue() <= fastest + 0.01f;
        },
        200))
        << bpm.displayValue() << " outside " << slowest << " .. " << fastest;
    expectEngineTempo(bpm.displayValue(), 0.01f);
}

TEST_F(TempoFollowTest, TheTempoControllerSetsTheEngineTempo) {
    instrument_.sendDin(testsupport::controllerEvent(0, TEMPO_CONTROLLER, 64));
    expectEngineTempo(30.0f + 270.0f * 64.0f / 127.0f, 0.5f);
}

// A sweep of the tempo controller, one value a period: the tempo that plays and the one the
// sequence keeps are those of its last value.
TEST_F(TempoFollowTest, ATempoControllerSweepEndsAtItsLastValue) {
    for (int value = 10; value <= 100; ++value) {
        instrument_.sendDin(testsupport::controllerEvent(0, TEMPO_CONTROLLER, value));
        ASSERT_TRUE(instrument_.step());
    }
    const float last = 30.0f + 270.0f * 100.0f / 127.0f;
    EXPECT_TRUE(holdsTempo(instrument_, last, 0.01f)) << engine().tempo_;
    EXPECT_NEAR(panel().bpm.displayValue(), last, 0.01f);
    EXPECT_NEAR(liveLoad(sequencer().currentSequence().BPM), last, 0.01f);
    EXPECT_TRUE(liveLoad(sequencer().currentSequence().modified));
}

TEST_F(TempoFollowTest, MidiClockOnTheDinInputSetsTheEngineTempo) {
    // 25 clocks: the router measures the 24 intervals of one quarter note.
    double sentBpm = 0.0;
    instrument_.sendDinClocks(25, &sentBpm);
    ASSERT_GT(sentBpm, 0.0);
    expectEngineTempo(static_cast<float>(std::clamp(sentBpm, 30.0, 300.0)),
                      static_cast<float>(0.1 * sentBpm));
}

// A program change loads a sequence that plays at its own tempo, as it was stored.
TEST_F(TempoFollowTest, ALoadedSequenceBringsItsTempo) {
    instrument_.onPump([&] {
        panel().midiInChannel.setIndex(0);
        panel().seqProgramChangeChannel.setIndex(SEQ_CHANNEL);
        return 0;
    });
    instrument_.sendDin(testsupport::programChangeEvent(SEQ_CHANNEL, SEQ_PROGRAM));
    expectEngineTempo(SEQ_BPM, 0.01f);
    EXPECT_TRUE(holdsTempo(instrument_, SEQ_BPM));
    ASSERT_EQ(sequencer().currentSeq(), SEQ_PROGRAM);
    const Sequence loaded = liveCopyOf(sequencer().currentSequence());
    EXPECT_EQ(loaded.BPM, SEQ_BPM);
    EXPECT_FALSE(loaded.modified) << "a load is no edit";
}

// Passing through, the BPM pot holds the tempo that plays until it reaches it, wherever that
// tempo came from (the start, the tempo controller, a loaded sequence); then it follows.
TEST_F(TempoFollowTest, PassingThroughTheBpmPotPicksUpTheTempoThatPlays) {
    setKnobMode(KNOB_PASS_THRU);
    const auto [low, high] = turnBpmPot(0.5f);
    EXPECT_EQ(low, START_BPM);
    EXPECT_EQ(high, START_BPM);
    EXPECT_TRUE(holdsTempo(instrument_, START_BPM)) << engine().tempo_;

    const float controlled = 30.0f + 270.0f * 64.0f / 127.0f;
    instrument_.sendDin(testsupport::controllerEvent(0, TEMPO_CONTROLLER, 64));
    ASSERT_TRUE(holdsTempo(instrument_, controlled, 0.5f));
    const float held = engine().tempo_;
    turnBpmPot(0.9f);  // from mid-travel up, away from the controller's tempo
    EXPECT_TRUE(holdsTempo(instrument_, held)) << engine().tempo_;

    instrument_.onPump([&] {
        panel().midiInChannel.setIndex(0);
        panel().seqProgramChangeChannel.setIndex(SEQ_CHANNEL);
        return 0;
    });
    instrument_.sendDin(testsupport::programChangeEvent(SEQ_CHANNEL, SEQ_PROGRAM));
    ASSERT_TRUE(holdsTempo(instrument_, SEQ_BPM));
    turnBpmPot(0.5f);
    EXPECT_TRUE(holdsTempo(instrument_, SEQ_BPM)) << engine().tempo_;
    EXPECT_FALSE(liveLoad(sequencer().currentSequence().modified)) << "the pot changed nothing";

    // Below the tempo that plays it has picked it up, and it follows from there.
    turnBpmPot(0.1f);
    const float down = panel().bpm.toDisplay(panel().bpm.panelPosition_);
    EXPECT_LT(down, SEQ_BPM);
    EXPECT_TRUE(holdsTempo(instrument_, down, 0.05f)) << engine().tempo_ << " for " << down;
    turnBpmPot(0.5f);
    const float up = panel().bpm.toDisplay(panel().bpm.panelPosition_);
    EXPECT_TRUE(holdsTempo(instrument_, up, 0.05f)) << engine().tempo_ << " for " << up;
}

// Relative, the BPM pot scales the tempo that plays around where it started moving.
TEST_F(TempoFollowTest, RelativeTheBpmPotScalesTheTempoThatPlays) {
    setKnobMode(KNOB_RELATIVE);
    turnBpmPot(0.5f);
    const GlobalPanelKnob& pot = panel().bpm;
    const float start = pot.takeover_.startPosition;
    const float played = pot.toNormal(START_BPM);
    ASSERT_GT(start, 0.5f);
    const float scaled = pot.toDisplay(pot.panelPosition_ * played / start);
    EXPECT_GT(scaled, 60.0f);
    EXPECT_TRUE(holdsTempo(instrument_, scaled, 0.05f)) << engine().tempo_ << " for " << scaled;
}

// Every start, on a fresh library or with a stored sequence of its own tempo and division, on
// the stepped board or free running, plays at 120 BPM, then at the selected sequence's tempo,
// and leaves that sequence as it was stored.
TEST(TempoStart, EveryStartPlaysTheSequenceTempoAndChangesNothing) {
    struct Row {
        const char* library;
        bool stored;
        Sequence first;
    };
    Sequence stored{};
    stored.BPM = 95.0f;
    stored.ClockDiv = 0.3f;
    stored.ClockDivType = 2;
    const Row rows[] = {{"fresh", false, Sequence{}}, {"stored 95 BPM", true, stored}};
    for (const Row& row : rows) {
        for (int start = 0; start < 8; ++start) {
            const bool stepped = start % 2 == 0;
            SCOPED_TRACE(std::string(row.library) + " library, start " + std::to_string(start) +
                         (stepped ? ", stepped" : ", free running"));
            testsupport::InstrumentOptions options;
            options.pacing = stepped ? platform::Pacing::Stepped : platform::Pacing::FreeRunning;
            if (row.stored) {
                options.prepareRoot = [&] {
                    testsupport::writeSequence(0, 0, [&](Sequence& s) {
                        s.BPM = row.first.BPM;
                        s.ClockDiv = row.first.ClockDiv;
                        s.ClockDivType = row.first.ClockDivType;
                    });
                };
            }
            Instrument instrument(options);
            const PylonSoundengine& engine = instrument.system().engine;
            const GlobalVirtualKnob& tempoKnob = instrument.system().panelState.internalTempo;
            // The engine's tempo; free running, the knob it takes it from, which is shared.
            const auto playing = [&] { return stepped ? engine.tempo_ : tempoKnob.displayValue(); };
            // Every period's tempo is the router's first or the sequence's.
            float other = 0.0f;
            const auto look = [&] {
                const float t = playing();
                if (t != START_BPM && std::fabs(t - row.first.BPM) > 0.01f) other = t;
            };
            look();
            instrument.playableSound();
            instrument.runPeriods(5);
            look();
            passTheStart(instrument, look);
            int held = 0;
            EXPECT_TRUE(instrument.runUntil(
                [&] {
                    look();
                    held = std::fabs(playing() - row.first.BPM) <= 0.01f ? held + 1 : 0;
                    return held >= 300;
                },
                5000))
                << playing();
            EXPECT_EQ(other, 0.0f) << "played at " << other;
            Sequencer& sequencer = sequencerOf(instrument);
            ASSERT_EQ(sequencer.currentBank(), 0);
            ASSERT_EQ(sequencer.currentSeq(), 0);
            const Sequence now = liveCopyOf(sequencer.currentSequence());
            EXPECT_FALSE(now.modified);
            EXPECT_EQ(now.BPM, row.first.BPM);
            EXPECT_EQ(now.ClockDiv, row.first.ClockDiv);
            EXPECT_EQ(now.ClockDivType, row.first.ClockDivType);
            EXPECT_NEAR(tempoKnob.displayValue(), row.first.BPM, 0.01f);
        }
    }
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

    // Once the router follows the DIN clock, neither LED blinks while the clock runs. The looks
    // end where a clock came the router's fall-back time after the one before it (a loaded
    // machine may hold one back that long, and then the internal clock is back).
    const MidiRouter& router = instrument.system().midi.router;
    using Clock = std::chrono::steady_clock;
    const auto late = [](Clock::time_point from) {
        return std::chrono::duration<double>(Clock::now() - from).count() >= FALL_BACK_SECONDS;
    };
    Clock::time_point previous = Clock::now();
    instrument.sendDinClocks(2);
    ASSERT_TRUE(instrument.runUntil([&] { return router.autoClockSource() == CLOCK_DIN; }, 200));
    ClockLeds external;
    int counted = 0;
    for (int i = 0; i < 48 && !late(previous); ++i) {
        previous = Clock::now();
        instrument.sendDinClocks(1);
        if (late(previous)) break;
        external.look(instrument);
        ++counted;
    }
    ASSERT_GT(counted, 0) << "every clock came later than the fall-back time";
    EXPECT_EQ(external.arp, 0);
    EXPECT_EQ(external.seq, 0);

    // Once the fall-back time has passed since the last clock, the internal clock is back, and
    // so is the blinking.
    ASSERT_TRUE(
        instrument.runUntil([&] { return router.autoClockSource() == CLOCK_INTERNAL; }, 5000));
    ClockLeds back;
    EXPECT_TRUE(back.untilBothLit(instrument))
        << "arp LED lit " << back.arp << ", seq LED lit " << back.seq;
}

}  // namespace
