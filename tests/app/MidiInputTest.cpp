// The assembled instrument played over its MIDI inputs as the settings pages set them up: the
// input channels, multi mode, key transpose, channel pressure and expression reach the note
// router and the engine from the panel's elements.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "contracts/ModulationRows.h"
#include "contracts/Timbres.h"
#include "elements/PanelState.h"
#include "tests/app/Instrument.h"

namespace {

using testsupport::Instrument;
using testsupport::noteOffEvent;
using testsupport::noteOnEvent;

constexpr int OMNI = 16;

// Notes that started a voice so far.
std::uint32_t notesStarted(Instrument& instrument) {
    return instrument.system().engine.notesPlayed_.load();
}

// Sends a note on and waits until a voice sounds; false when none did.
bool sounds(Instrument& instrument, bool usb, int channel, int note) {
    const snd_seq_event_t on = noteOnEvent(channel, note, 100);
    usb ? instrument.sendUsb(on) : instrument.sendDin(on);
    return instrument.runUntil([&] { return instrument.soundingVoices() != 0; }, 3000);
}

void release(Instrument& instrument, bool usb, int channel, int note) {
    const snd_seq_event_t off = noteOffEvent(channel, note);
    usb ? instrument.sendUsb(off) : instrument.sendDin(off);
    ASSERT_TRUE(instrument.runUntil([&] { return instrument.soundingVoices() == 0; }, 3000));
}

// The voices timbre t owns, as a bit mask.
unsigned voicesOf(Instrument& instrument, int timbre) {
    unsigned mask = 0;
    const auto& voices = instrument.system().engine.voices_.voices_;
    for (std::size_t v = 0; v < voices.size(); ++v)
        if (voices[v].owner_ == timbre) mask |= 1u << v;
    return mask;
}

// Multi mode with timbre A on one MIDI channel and B on another (indexes, 16 all).
void multiMode(PanelState& p, int channelA, int channelB) {
    p.midiInChannel.setIndex(channelA);
    p.multiInBChannel.setIndex(channelB);
    p.midiMultiMode.setState(1);
}

TEST(MidiInput, TheDefaultSettingsListenOnEveryChannelOfBothInterfaces) {
    Instrument instrument;
    instrument.playableSound();
    ASSERT_TRUE(instrument.step(5));
    ASSERT_EQ(instrument.system().panelState.midiInChannel.index_, OMNI);
    for (int channel = 0; channel < 16; ++channel) {
        SCOPED_TRACE(channel);
        const bool usb = channel % 2 == 1;
        EXPECT_TRUE(sounds(instrument, usb, channel, 48 + channel));
        release(instrument, usb, channel, 48 + channel);
    }
}

TEST(MidiInput, AChosenChannelPlaysAndTheOthersDoNot) {
    Instrument instrument;
    instrument.playableSound();
    instrument.system().panelState.midiInChannel.setIndex(6);  // "7"
    ASSERT_TRUE(instrument.step(5));
    const std::uint32_t before = notesStarted(instrument);
    const auto onChannel7 = [&](int note) {
        instrument.sendDin(noteOnEvent(6, note, 100));
        instrument.sendUsb(noteOnEvent(6, note + 1, 100));
    };
    onChannel7(60);
    EXPECT_TRUE(instrument.runUntil([&] { return notesStarted(instrument) - before == 2; }, 3000))
        << "channel 7 plays from both interfaces";
    // Each interface delivers in order: once the next notes on channel 7 sound, the ones sent
    // before them on other channels have been routed.
    for (int channel : {0, 5, 7, 15}) {
        instrument.sendDin(noteOnEvent(channel, 40 + channel, 100));
        instrument.sendUsb(noteOnEvent(channel, 40 + channel, 100));
    }
    onChannel7(70);
    EXPECT_TRUE(instrument.runUntil([&] { return notesStarted(instrument) - before >= 4; }, 3000));
    ASSERT_TRUE(instrument.step(20));
    EXPECT_EQ(notesStarted(instrument) - before, 4u) << "the other channels play nothing";
}

TEST(MidiInput, MultiModePlaysEachChannelOnItsTimbreAndOmniOnBoth) {
    Instrument instrument;
    instrument.playableSound();
    PanelState& p = instrument.system().panelState;
    p.voiceControlTimbreACount.setIntValue(4);
    p.voiceControlTimbreBCount.setIntValue(4);
    multiMode(p, 2, 3);
    ASSERT_TRUE(instrument.runUntil(
        [&] { return voicesOf(instrument, 0) == 0x0Fu && voicesOf(instrument, 1) == 0xF0u; }));
    ASSERT_TRUE(instrument.step(5));

    struct Case {
        int channel;
        unsigned voices;  // where the note may sound
    };
    for (const Case& c : {Case{2, 0x0Fu}, Case{3, 0xF0u}}) {
        SCOPED_TRACE(c.channel);
        for (bool usb : {false, true}) {
            ASSERT_TRUE(sounds(instrument, usb, c.channel, 60));
            EXPECT_EQ(instrument.soundingVoices() & ~c.voices, 0u);
            release(instrument, usb, c.channel, 60);
        }
    }

    p.midiInChannel.setIndex(OMNI);
    p.multiInBChannel.setIndex(OMNI);
    ASSERT_TRUE(instrument.step(5));
    instrument.sendDin(noteOnEvent(9, 60, 100));
    EXPECT_TRUE(instrument.runUntil([&] {
        const unsigned sounding = instrument.soundingVoices();
        return (sounding & 0x0Fu) != 0 && (sounding & 0xF0u) != 0;
    }));
    release(instrument, false, 9, 60);
}

snd_seq_event_t pressureEvent(int channel, int value) {
    snd_seq_event_t ev{};
    snd_seq_ev_set_chanpress(&ev, channel, value);
    return ev;
}

TEST(MidiInput, ChannelPressureReachesTheAftertouchOfTheTimbresItsChannelSelects) {
    Instrument instrument;
    PanelState& p = instrument.system().panelState;
    multiMode(p, 2, 3);
    ASSERT_TRUE(instrument.step(5));
    const auto aftertouch = [&](int timbre) { return p.midiAftertouch_[timbre].load(); };

    instrument.sendDin(pressureEvent(3, 127));
    ASSERT_TRUE(instrument.runUntil([&] { return aftertouch(1) == 1.0f; }));
    EXPECT_EQ(aftertouch(0), 0.0f) << "B's channel leaves A alone";
    instrument.sendUsb(pressureEvent(2, 0));
    instrument.sendUsb(pressureEvent(5, 127));  // neither timbre's channel
    instrument.sendUsb(pressureEvent(3, 0));
    ASSERT_TRUE(instrument.runUntil([&] { return aftertouch(1) == 0.0f; }));
    EXPECT_EQ(aftertouch(0), 0.0f);
    instrument.sendDin(pressureEvent(2, 127));
    ASSERT_TRUE(instrument.runUntil([&] { return aftertouch(0) == 1.0f; }));
    EXPECT_EQ(aftertouch(1), 0.0f) << "A's channel leaves B alone";
}

// Global frame words of the two CV outputs.
constexpr int CV_OUT_1 = 7;
constexpr int CV_OUT_2 = 8;
constexpr int LAST_FRAME = 23;

// Routes a modulation source of a timbre to a destination at full depth, as the modulation
// map's page would.
void route(PanelState& p, int timbre, int slot, ModMapSource source, ModMapDest dest) {
    const auto n = static_cast<std::size_t>(slot);
    p.modMapSource[n].setIndex(timbre, modIndex(source));
    p.modMapDest[n].setIndex(timbre, modIndex(dest));
    p.modMapFunctionDepth[n].setUnitValue(timbre, 1.0f);
}

TEST(MidiInput, PressureAndExpressionFromMidiDriveTheirModulationRoutes) {
    Instrument instrument;
    PanelState& p = instrument.system().panelState;
    multiMode(p, 2, 3);
    // The keyboard's own pressure stays out of the aftertouch rows.
    p.localKeyboard.setState(0);
    route(p, TIMBRE_B, 0, ModMapSource::AfterPressure, ModMapDest::CvOut1);
    route(p, TIMBRE_A, 1, ModMapSource::ExpPedal, ModMapDest::CvOut2);
    ASSERT_TRUE(instrument.step(50));
    const auto cv = [&](int word) { return instrument.board().globalWord(LAST_FRAME, word); };
    const std::uint16_t cv1 = cv(CV_OUT_1);
    const std::uint16_t cv2 = cv(CV_OUT_2);

    // Pressure on A's channel: B's route stays where it was.
    instrument.sendDin(pressureEvent(2, 127));
    ASSERT_TRUE(instrument.runUntil([&] { return p.midiAftertouch_[0].load() == 1.0f; }));
    ASSERT_TRUE(instrument.step(50));
    EXPECT_EQ(cv(CV_OUT_1), cv1) << "A's pressure moved B's route";

    instrument.sendDin(pressureEvent(3, 127));
    EXPECT_TRUE(instrument.runUntil([&] { return cv(CV_OUT_1) != cv1; }))
        << "B's pressure moves B's route";

    // The pedal input's filter settles over some hundreds of periods from the start; until
    // then the pedal counts as moving and takes the expression back from MIDI.
    float last = -1.0f;
    int still = 0;
    ASSERT_TRUE(instrument.runUntil(
        [&] {
            const float v = p.expressionPedal.value_;
            still = v == last ? still + 1 : 0;
            last = v;
            return still >= 100;
        },
        5000));
    // The simulated pedal input stands at one end; the controller takes the route to the
    // middle.
    EXPECT_EQ(cv(CV_OUT_2), cv2);
    instrument.sendUsb(testsupport::controllerEvent(2, 11, 0));  // expression
    EXPECT_TRUE(instrument.runUntil([&] { return cv(CV_OUT_2) != cv2; }))
        << "the expression controller moves the expression route";
}

// Middle C on every step of the sequence a fresh start selects.
void writeSequence() {
    constexpr int MIDDLE_C[] = {60, 60, 60, 60};
    testsupport::writeFirstSequence(MIDDLE_C);
}

TEST(MidiInput, AKeyFromEitherInterfaceTransposesThePlayingSequence) {
    Instrument instrument({platform::Pacing::Stepped, writeSequence});
    instrument.playableSound();
    instrument.system().panelState.seqTranspose.setState(1);
    ASSERT_TRUE(instrument.step(5));
    instrument.takeDinOut();
    instrument.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_START));

    // Waits for the sequence to send a note on with the pitch.
    const auto playsPitch = [&](int pitch) {
        return instrument.runUntil(
            [&] {
                for (const snd_seq_event_t& ev : instrument.takeDinOut())
                    if (ev.type == SND_SEQ_EVENT_NOTEON && ev.data.note.velocity > 0 &&
                        ev.data.note.note == pitch)
                        return true;
                return false;
            },
            8000);
    };
    ASSERT_TRUE(playsPitch(60));
    instrument.sendDin(noteOnEvent(4, 67, 100));
    instrument.sendDin(noteOffEvent(4, 67));
    EXPECT_TRUE(playsPitch(67)) << "a fifth up from the DIN input";
    instrument.sendUsb(noteOnEvent(0, 57, 100));
    instrument.sendUsb(noteOffEvent(0, 57));
    EXPECT_TRUE(playsPitch(57)) << "a third down from the USB input";
    instrument.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_STOP));
}

}  // namespace
