// The router's handlers: scheduled events, panel messages, UI requests, sequencer input and
// the engine's arpeggiator and sustain messages.
#include <algorithm>
#include <cstddef>

#include "contracts/Timbres.h"
#include "elements/PanelState.h"
#include "midi/Arpeggiator.h"
#include "midi/MidiRouter.h"
#include "midi/NoteRouter.h"
#include "midi/SeqEvents.h"
#include "midi/SequencerLink.h"
#include "platform/RtPort.h"

namespace {
// A setting of 16 or more accepts each channel; a lower one accepts just its own, so 3 takes
// channel 3 and nothing else.
bool onChannel(int setting, int channel) {
    return setting >= 16 || setting == channel;
}
}  // namespace

int MidiRouter::keyboardChannel() const {
    // The mask keeps the result in 0 to 15, as a message must go out on one real channel. The
    // input settings below stay unmasked so that 16 still reaches onChannel.
    return panel_.keyboardMidiOutChannel.index_ & 0x0F;
}
int MidiRouter::lhcChannel() const {
    return panel_.lhcMidiOutChannel.index_ & 0x0F;
}
bool MidiRouter::localKeyboard() const {
    return panel_.localKeyboard.state_ != 0;
}
int MidiRouter::inChannelA() const {
    return panel_.midiInChannel.index_;
}
int MidiRouter::inChannelB() const {
    return panel_.multiInBChannel.index_;
}
int MidiRouter::sequenceProgramChannel() const {
    return panel_.seqProgramChangeChannel.index_;
}
bool MidiRouter::multiMode() const {
    return panel_.midiMultiMode.state_ != 0;
}
bool MidiRouter::isStartStopOut() const {
    return panel_.midiStartStopOut.state_ != 0;
}

void MidiRouter::dispatch(const MidiScheduler::Event& e) {
    switch (e.kind) {
        case MidiEventKind::NoteOn:
        case MidiEventKind::NoteOff: {
            const bool on = e.kind == MidiEventKind::NoteOn;
            // A transposed note may reach 128: it is neither played nor sent.
            if (e.noteNumber() > 127) return;
            if (on)
                noteRouter_.noteOn(e.noteNumber(), e.velocity(), e.channel(), e.source, e.sub,
                                   nullptr);
            else
                noteRouter_.noteOff(e.noteNumber(), e.velocity(), e.channel(), e.source, nullptr);
            // Arpeggiator notes have already gone to noteRouter_ by now; with the local keyboard
            // off they are kept from the MIDI output.
            if (e.source == SOURCE_ARPEGGIATOR && !localKeyboard()) return;
            send(on ? seqev::noteOn(keyboardChannel(), e.noteNumber(), e.velocity())
                    : seqev::noteOff(keyboardChannel(), e.noteNumber(), e.velocity()));
            return;
        }
        case MidiEventKind::ElementChange: {
            const auto it = panel_.midiControllerMap_.find(e.elementId());
            if (it != panel_.midiControllerMap_.end())
                applyToElement(it->second, e.elementValue(), false, false);
            return;
        }
        case MidiEventKind::ClockPulse:
            // The condition silences the pulse but not the chain: the next one is still queued, so
            // pulses are on the grid when an outside transport starts.
            if (!(internalClockOnlyWhileRunning_ && !dinFollow_.running && !usbFollow_.running))
                triggerClockOutCallback_();
            // Of two pulses queued for the same tick, the first moves nextInternalPulseTick_ on
            // and the second no longer matches, so just one chain survives.
            if (internalClockRunning_ && e.due == nextInternalPulseTick_)
                scheduleInternalPulse(e.due);
            return;
        case MidiEventKind::MidiClockOut: {
            // Setting 2 sends clocks at all times, 1 while the sequencer plays, and other values
            // send none.
            const int setting = panel_.midiClockOut.index_;
            if (setting == 2 || (setting == 1 && sequencer_.isPlaying()))
                send(seqev::realtime(SND_SEQ_EVENT_CLOCK));
            // Counted from the due tick rather than the present one, so a late dispatch does not
            // shift the clocks after it. The chain goes on even when this clock was not sent.
            scheduleMidiClock(e.due + 16);
            return;
        }
        case MidiEventKind::EngineCommand:
            writeEngineCommand(ROUTER_COMMAND_DELAYED);
            return;
    }
}

void MidiRouter::applyToElement(BaseElement* e, int value7, bool toA, bool toB) {
    e->changeOrigin_ = ORIGIN_MIDI;
    e->setMidiValue(std::clamp(value7, 0, 127), toA, toB);
}

void MidiRouter::handlePanelMessage(const PanelMidiMessage& m) {
    switch (static_cast<PanelMidiKind>(m.kind)) {
        case PanelMidiKind::NoteOn:
        case PanelMidiKind::NoteOff: {
            const bool on = static_cast<PanelMidiKind>(m.kind) == PanelMidiKind::NoteOn;
            if (m.data1 > 127) return;
            // noteRouter_ reports through out whether the note should also be sent. With the local
            // keyboard off the note is not played here and is always sent.
            std::uint8_t out = 0;
            if (localKeyboard()) {
                if (on)
                    noteRouter_.noteOn(m.data1, m.data2, 0, SOURCE_TYPE_PANEL, 0, &out);
                else
                    noteRouter_.noteOff(m.data1, m.data2, 0, SOURCE_TYPE_PANEL, &out);
            } else {
                out = 1;
            }
            if (out)
                send(on ? seqev::noteOn(keyboardChannel(), m.data1, m.data2)
                        : seqev::noteOff(keyboardChannel(), m.data1, m.data2));
            return;
        }
        case PanelMidiKind::Controller:
            // Recording comes before the sendCc test, so a parameter move reaches the sequencer
            // even when controllers are not sent.
            sequencer_.recordParameter(m.data1, m.data2);
            if (panel_.sendCc.state_) send(seqev::controller(keyboardChannel(), m.data1, m.data2));
            return;
        case PanelMidiKind::ChannelPressure:
            send(seqev::channelPressure(keyboardChannel(), m.data1, m.data2));
            return;
        case PanelMidiKind::PitchBend:
            // data1 is the low byte and data2 the high byte of a signed 16-bit value: 0 and 224
            // make 57344, which the cast turns into -8192, the lowest bend.
            send(
                seqev::pitchBend(lhcChannel(), static_cast<std::int16_t>(m.data1 + 256 * m.data2)));
            return;
        case PanelMidiKind::WheelController:
            sequencer_.recordParameter(m.data1, m.data2);
            send(seqev::controller(lhcChannel(), m.data1, m.data2));
            return;
    }
}

void MidiRouter::handleUiMessage(const UiRouterMessage& m) {
    if (m.kind == 0) {
        if (!panel_.sendProgramChange.state_) return;
        // Controller 32 selects the bank for the program change that follows, so it has to go
        // first. Banks go out counted from 1, and handleController takes the 1 off again on input.
        send(seqev::controller(keyboardChannel(), 32, m.a + 1));
        send(seqev::programChange(keyboardChannel(), m.b));
        return;
    }
    if (m.kind >= 1 && m.kind <= 4) sequencer_.editLength(static_cast<SequenceLengthEdit>(m.kind));
}

void MidiRouter::handleSeqEvent(const snd_seq_event_t& ev) {
    const int sourceType = ev.source.client;
    switch (ev.type) {
        case SND_SEQ_EVENT_NOTEON:
            // By MIDI convention a note-on with velocity 0 is a note-off.
            if (ev.data.note.velocity != 0)
                noteRouter_.noteOn(ev.data.note.note, ev.data.note.velocity, ev.data.note.channel,
                                   sourceType, ev.tag, nullptr);
            else
                noteRouter_.noteOff(ev.data.note.note, 0, ev.data.note.channel, sourceType,
                                    nullptr);
            receivedCallback_(ev);
            return;
        case SND_SEQ_EVENT_NOTEOFF:
            noteRouter_.noteOff(ev.data.note.note, ev.data.note.velocity, ev.data.note.channel,
                                sourceType, nullptr);
            receivedCallback_(ev);
            return;
        case SND_SEQ_EVENT_CONTROLLER:
            // With reception off the event ends here, and receivedCallback_ does not get it
            // either.
            if (!panel_.receiveCc.state_) return;
            handleController(ev);
            receivedCallback_(ev);
            return;
        case SND_SEQ_EVENT_PGMCHANGE:
            if (panel_.receiveProgramChange.state_) handleProgramChange(ev);
            return;
        case SND_SEQ_EVENT_CHANPRESS:
        case SND_SEQ_EVENT_PITCHBEND: {
            if (!panel_.receiveCc.state_) return;
            const int ch = ev.data.control.channel;
            const bool bend = ev.type == SND_SEQ_EVENT_PITCHBEND;
            // Maps -8192 to 8191 onto 0 to 1, so a centred wheel gives 8192 / 16383, a shade over
            // 0.5.
            const float v = bend ? std::clamp((ev.data.control.value + 8192) / 16383.0f, 0.0f, 1.0f)
                                 : std::clamp(ev.data.control.value / 127.0f, 0.0f, 1.0f);
            const int timbres = performanceTimbres(ch);
            if (timbres != TIMBRE_NONE) {
                if (bend) {
                    panel_.pitchWheel.setTimbreValue(timbres, v);
                } else {
                    for (int t = TIMBRE_A; t <= TIMBRE_B; ++t)
                        if (timbres == t || timbres == TIMBRE_BOTH)
                            panel_.midiAftertouch_[static_cast<std::size_t>(t)].store(
                                v, std::memory_order_relaxed);
                }
            }
            receivedCallback_(ev);
            return;
        }
        case SND_SEQ_EVENT_START:
        case SND_SEQ_EVENT_CONTINUE:
        case SND_SEQ_EVENT_STOP:
            transportIn(ev);
            receivedCallback_(ev);
            return;
        case SND_SEQ_EVENT_CLOCK:
            clockIn(ev);
            receivedCallback_(ev);
            return;
        default:
            return;
    }
}

// In single mode input A's channel alone decides, and pitchWheel.editTimbre() names the target. In
// multi mode each input is tested by itself: with A at 16 and B at 3, channel 3 reaches both
// timbres and channel 5 just A.
int MidiRouter::performanceTimbres(int channel) const {
    const bool a = onChannel(inChannelA(), channel);
    if (!multiMode()) return a ? panel_.pitchWheel.editTimbre() : TIMBRE_NONE;
    const bool b = onChannel(inChannelB(), channel);
    return a && b ? TIMBRE_BOTH : a ? TIMBRE_A : b ? TIMBRE_B : TIMBRE_NONE;
}

void MidiRouter::handleController(const snd_seq_event_t& ev) {
    const int ch = ev.data.control.channel;
    const int cc = static_cast<int>(ev.data.control.param);
    const int value = ev.data.control.value;
    // The bank is stored until a program change uses it. When program changes are not received,
    // controller 32 falls through and is looked up like an ordinary mapped controller.
    if (cc == 32 && panel_.receiveProgramChange.state_) {
        if (onChannel(inChannelA(), ch))
            timbreBank_ = value - 1;
        else if (onChannel(sequenceProgramChannel(), ch))
            sequenceBank_ = value - 1;
        return;
    }
    const auto it = panel_.midiControllerMap_.find(cc);
    if (it == panel_.midiControllerMap_.end()) return;
    if (!multiMode()) {
        if (onChannel(inChannelA(), ch)) applyToElement(it->second, value, false, false);
        return;
    }
    // Two separate tests, so one message can set both timbres when both inputs accept its channel.
    if (onChannel(inChannelA(), ch)) applyToElement(it->second, value, true, false);
    if (onChannel(inChannelB(), ch)) applyToElement(it->second, value, false, true);
}

// Input A is tested first, so a sequence is selected just on a channel that input A does not take.
void MidiRouter::handleProgramChange(const snd_seq_event_t& ev) {
    const int ch = ev.data.control.channel;
    const int program = std::clamp(ev.data.control.value, 0, 15);
    if (onChannel(inChannelA(), ch)) {
        // A received bank value of 0 was stored as -1, and the clamp brings it back to 0.
        sendToUi({static_cast<std::uint8_t>(std::clamp(timbreBank_, 0, 15)),
                  static_cast<std::uint8_t>(program), ROUTER_UI_PROGRAM});
    } else if (onChannel(sequenceProgramChannel(), ch)) {
        sequencer_.selectSequenceFromMidi(std::clamp(sequenceBank_, 0, 15), program);
    }
}

// Switching on just asks the engine, and does nothing if the arpeggiator is on already. Switching
// off acts at once, then sends the release for that timbre and takes it out of the queued events.
void MidiRouter::handleArpSwitch(int timbre, bool on) {
    if (on) {
        if (!arpeggiator_.isOn(timbre))
            writeEngineCommand(timbre == 0 ? ROUTER_COMMAND_ARP_A_ON : ROUTER_COMMAND_ARP_B_ON);
        return;
    }
    arpeggiator_.setOn(timbre, false);
    noteRouter_.sendTypeOnly(timbre == 0 ? NOTE_RELEASE_ARP_A : NOTE_RELEASE_ARP_B);
    scheduler_.clearArpPendingBit(static_cast<unsigned>(timbre));
}

void MidiRouter::handleSustain(int timbre, bool on) {
    // Notes are released just on the change from held to up, so a repeated pedal-up does not
    // release again.
    if (noteRouter_.sustain_[timbre].load(std::memory_order_relaxed) && !on)
        noteRouter_.releaseAllNotes(timbre == 0 ? 0x01u : 0x100u);
    noteRouter_.sustain_[timbre].store(on ? 1 : 0, std::memory_order_relaxed);
}
