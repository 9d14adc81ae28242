// Musical time in the router: the tick position, internal and external clock pulses, MIDI
// clock in and out, tempo following, the transport and per-step clock mode.
#include <algorithm>
#include <cmath>

#include "contracts/SharedRates.h"
#include "elements/PanelState.h"
#include "midi/Arpeggiator.h"
#include "midi/ClockDivider.h"
#include "midi/MidiRouter.h"
#include "midi/NoteRouter.h"
#include "midi/SeqEvents.h"
#include "midi/SequencerLink.h"

namespace {
// The tick grid has 384 ticks per quarter note, so one of 24 clocks spans 384 / 24 = 16 ticks.
constexpr double MIDI_CLOCK_TICKS = 16.0;  // 24 clocks per quarter note
constexpr double PER_STEP_TICKS = 96.0;    // one sixteenth per pulse
constexpr int SIXTEENTH_DIVISION = 16;
constexpr int CLOCKS_PER_TEMPO_MEASURE = 24;
}  // namespace

void MidiRouter::setTempo(double bpm, bool writeSequence, bool requested) {
    if (!std::isfinite(bpm)) return;
    bpm = std::clamp(bpm, MIN_TEMPO, MAX_TEMPO);
    currentTempo_ = static_cast<float>(bpm);
    ticksPerMs_ = 384.0 * bpm / 60000.0;
    msPerMidiClock_ = 2500.0 / bpm;
    // The engine thread reads the tempo knob: it writes it itself.
    panel_.postTempo(static_cast<float>(bpm), requested);
    if (writeSequence) sequencer_.storeTempo(static_cast<float>(bpm));
}

// Leaves the tempo for applyTempo to set. The value is stored before the flag is released, so
// whoever takes the flag also sees the value; of two requests in a row, the later one counts.
void MidiRouter::requestTempo(float bpm) {
    pendingTempo_.store(bpm, std::memory_order_relaxed);
    tempoChangePending_.store(1, std::memory_order_release);
}

void MidiRouter::applyTempo() {
    if (tempoChangePending_.exchange(0, std::memory_order_acq_rel)) {
        setTempo(pendingTempo_.load(std::memory_order_relaxed), true, true);
        return;
    }
    if (sequencer_.takeTempoChanged() && (perStepActive_ || clockState_ == CLOCK_INTERNAL))
        setTempo(sequencer_.sequenceTempo(), false);
}

void MidiRouter::advanceTickPosition(double now) {
    if (clockState_ == CLOCK_INTERNAL && now >= nextInternalPulseMs_) {
        // Counts the pulses fallen due, which may be several after a late call. At 120 bpm, with a
        // pulse due at 100 ms and now at 150, floor(50 / 20.83) + 1 gives 3, and the next is due
        // at 162.5.
        const double k = std::floor((now - nextInternalPulseMs_) / msPerMidiClock_) + 1.0;
        nextInternalPulseMs_ += k * msPerMidiClock_;
        // nextPulseBoundary_ is the tick of the first due pulse, so the last of k lies k - 1
        // pulses further. From boundary 160 with 16 ticks and k = 3, the position becomes 192 and
        // the next boundary 208.
        positionAtLastPulse_ = nextPulseBoundary_ + (k - 1.0) * ticksPerPulse_;
        nextPulseBoundary_ += k * ticksPerPulse_;
        tickPosition_ = positionAtLastPulse_;
        lastUpdateMs_ = now;
        return;
    }
    const double candidate = tickPosition_ + (now - lastUpdateMs_) * ticksPerMs_;
    if (candidate <= nextPulseBoundary_ - 1.0) {
        tickPosition_ = candidate;
        lastUpdateMs_ = now;
    } else {
        // Never past the next pulse before that pulse arrives.
        tickPosition_ = std::max(tickPosition_, nextPulseBoundary_ - 1.0);
    }
}

// Snaps the position to the boundary whatever the interpolation had reached: an early pulse makes
// it jump ahead, a late one finds it waiting one tick below.
void MidiRouter::externalPulse(double now) {
    tickPosition_ = positionAtLastPulse_ = nextPulseBoundary_;
    nextPulseBoundary_ += ticksPerPulse_;
    lastUpdateMs_ = now;
}

void MidiRouter::scheduleInternalPulse(std::uint32_t after) {
    const ClockDivider& d = sequencer_.divider();
    const int division = std::clamp(internalClockDivision_, 0, DIVISION_COUNT - 1);
    const auto period = static_cast<std::int64_t>(DIVISION_PERIODS[division]);
    std::int64_t t = d.due(division);
    // Signed 64-bit values keep the difference from wrapping. With due tick 100, period 96 and
    // after 350, 250 / 96 + 1 is 3 periods, giving 388; a due tick equal to after moves on one
    // full period.
    if (t <= static_cast<std::int64_t>(after))
        t += ((static_cast<std::int64_t>(after) - t) / period + 1) * period;
    // dispatch compares this with the event's own tick to tell the current pulse from one left
    // over from an earlier schedule.
    nextInternalPulseTick_ = static_cast<std::uint32_t>(t);
    if (!scheduler_.full())
        scheduler_.insert(MidiScheduler::Event::plain(MidiEventKind::ClockPulse, SOURCE_CLOCK,
                                                      nextInternalPulseTick_));
}

void MidiRouter::scheduleMidiClock(std::uint32_t at) {
    nextMidiClockTick_ = at;
    if (!scheduler_.full())
        scheduler_.insert(
            MidiScheduler::Event::plain(MidiEventKind::MidiClockOut, SOURCE_CLOCK, at));
}

void MidiRouter::startTransport() {
    // A queued clock queues its successor when dispatched, so an old one left in place would run
    // beside the new chain and double the clocks.
    scheduler_.removeKind6();
    const ClockDivider& d = sequencer_.divider();
    const std::uint32_t at = clockState_ == CLOCK_ANALOG
                                 ? static_cast<std::uint32_t>(nextPulseBoundary_)
                                 : static_cast<std::uint32_t>(d.due(d.selected()));
    scheduleMidiClock(at);
    if (!scheduler_.full())
        scheduler_.insert(
            MidiScheduler::Event::plain(MidiEventKind::EngineCommand, SOURCE_ROUTER, at));
    if (isStartStopOut()) send(seqev::realtime(SND_SEQ_EVENT_START));
    sequencer_.startTransport(at);
}

// Makes each pulse worth one step and pins the arpeggiator and sequencer to sixteenths. The
// boundary is measured again from the last pulse, as the old one assumed another pulse size.
void MidiRouter::enterPerStep() {
    perStepActive_ = 1;
    ticksPerPulse_ = PER_STEP_TICKS;
    nextPulseBoundary_ = positionAtLastPulse_ + PER_STEP_TICKS;
    ClockDivider& arp = arpeggiator_.divider();
    arp.setSelected(SIXTEENTH_DIVISION);
    arp.setSelectionChanged(true);
    arpeggiator_.setDivisionLocked(true);
    sequencer_.setForceSixteenth(true);
    publishTempoFollow();
}

// Takes the coming source as an argument because setClockSource calls it before clockState_ is
// updated. For the analog clock the pulse size follows the stored rate: 4 pulses per quarter give
// 384 / 4 = 96 ticks.
void MidiRouter::leavePerStep(int newState) {
    perStepActive_ = 0;
    ticksPerPulse_ = newState == CLOCK_ANALOG && clockRateFactor_ > 0.0f ? 384.0 / clockRateFactor_
                                                                         : MIDI_CLOCK_TICKS;
    nextPulseBoundary_ = positionAtLastPulse_ + ticksPerPulse_;
    ClockDivider& arp = arpeggiator_.divider();
    arp.setSelected(arp.divisionIndex(arp.position()).index);
    arp.setSelectionChanged(true);
    arpeggiator_.setDivisionLocked(false);
    sequencer_.setForceSixteenth(false);
    publishTempoFollow();
}

void MidiRouter::setClockSource(int state) {
    state = std::clamp(state, 0, 3);
    if (state == clockState_) return;
    if (!perStepActive_) {
        if (state == CLOCK_ANALOG) {
            ticksPerPulse_ = clockRateFactor_ > 0.0f ? 384.0 / clockRateFactor_ : MIDI_CLOCK_TICKS;
            nextPulseBoundary_ = positionAtLastPulse_ + ticksPerPulse_;
            // This replaces the pulse size and boundary just worked out, which stand when per-step
            // mode is not requested.
            if (perStepRequested_) enterPerStep();
        } else if (clockState_ == CLOCK_ANALOG) {
            ticksPerPulse_ = MIDI_CLOCK_TICKS;
        }
    } else if (state != CLOCK_ANALOG || !perStepRequested_) {
        leavePerStep(state);
    }
    // Makes a pulse due at once and counts elapsed time from now, so time spent under the other
    // source does not turn into internal pulses.
    if (state == CLOCK_INTERNAL) {
        nextInternalPulseMs_ = nowMs();
        lastUpdateMs_ = nextInternalPulseMs_;
    }
    clockState_ = state;
    publishTempoFollow();
    // The clock LEDs blink at the internal rate only while the internal clock drives the steps.
    if (rates_ != nullptr) {
        const std::uint8_t blink = state == CLOCK_INTERNAL ? 1 : 0;
        rates_->arpBlinkEnable.store(blink, std::memory_order_relaxed);
        rates_->seqBlinkEnable.store(blink, std::memory_order_relaxed);
    }
}

// Picks the source in a fixed order: DIN, USB, analog, then internal. A MIDI clock counts while
// its last pulse is under one second old, so DIN heard 0.4 s ago still wins over USB heard just
// now.
void MidiRouter::updateClockSource() {
    const double now = nowSeconds();
    int detected;
    if (now - lastDinClockSec_ < 1.0)
        detected = CLOCK_DIN;
    else if (now - lastUsbClockSec_ < 1.0)
        detected = CLOCK_USB;
    else if (analogClockRunning_)
        detected = CLOCK_ANALOG;
    else
        detected = CLOCK_INTERNAL;
    if (detected == autoSource_) return;
    autoSource_ = detected;
    if (detected == CLOCK_INTERNAL && (perStepActive_ || clockState_ == CLOCK_INTERNAL))
        requestTempo(currentTempo_);
    if (clockSourceSetting_ == CLOCK_SOURCE_AUTO) setClockSource(detected);
}

// Sums 24 gaps between clocks, which evens out the jitter of single ones. A sum of 0.5 s gives 60
// / 0.5 = 120 bpm, plus the panel offset. A source that is not the active one is measured but sets
// no tempo.
void MidiRouter::followClockIn(ClockFollow& follow, double clockSeconds) {
    follow.accumulated += clockSeconds - follow.previous;
    follow.previous = clockSeconds;
    if (++follow.count < CLOCKS_PER_TEMPO_MEASURE) return;
    // A quarter note's worth of clocks; measured again from here whether or not it is used.
    if (follow.source == clockState_ && follow.accumulated > 0.0)
        setTempo(60.0 / follow.accumulated + panel_.midiClockOffsetBpm.displayValue(), true);
    follow.count = 0;
    follow.accumulated = 0.0;
}

void MidiRouter::clockIn(const snd_seq_event_t& ev) {
    if ((ev.flags & SND_SEQ_TIME_STAMP_MASK) != SND_SEQ_TIME_STAMP_REAL) return;
    const double t = ev.time.time.tv_sec + ev.time.time.tv_nsec * 1e-9;
    ClockFollow* follow = nullptr;
    if (ev.source.client == USB_HARDWARE_CLIENT) {
        follow = &usbFollow_;
        lastUsbClockSec_ = nowSeconds();
    } else if (ev.source.client == DIN_HARDWARE_CLIENT) {
        follow = &dinFollow_;
        lastDinClockSec_ = nowSeconds();
    } else {
        return;
    }
    // The first clock has no predecessor and just marks the start time, so the first tempo measure
    // takes 25 clocks.
    if (!follow->seen) {
        follow->seen = 1;
        follow->previous = t;
    } else {
        followClockIn(*follow, t);
    }
    // Comes before the pulse below, so the clock that makes this source active also moves the
    // position.
    if (autoSource_ != follow->source) updateClockSource();
    if (follow->source == clockState_) externalPulse(nowMs());
}

void MidiRouter::transportIn(const snd_seq_event_t& ev) {
    ClockFollow* follow = ev.source.client == USB_HARDWARE_CLIENT   ? &usbFollow_
                          : ev.source.client == DIN_HARDWARE_CLIENT ? &dinFollow_
                                                                    : nullptr;
    const bool stop = ev.type == SND_SEQ_EVENT_STOP;
    if (follow != nullptr) follow->running = stop ? 0 : 1;
    updateClockSource();
    const bool arpFollows = panel_.arpStartStopIn.state_ == 0;
    const bool seqFollows = panel_.seqStartStopIn.state_ == 0;
    if (!stop) {
        // Start and continue both restart the arpeggiator on the next pulse boundary; the
        // sequencer is the one that tells them apart.
        if (arpFollows) arpeggiator_.restart(static_cast<std::uint32_t>(nextPulseBoundary_));
        if (seqFollows) {
            if (ev.type == SND_SEQ_EVENT_START)
                startTransport();
            else
                sequencer_.continueTransport();
        }
        return;
    }
    if (arpFollows) {
        arpeggiator_.stop();
        noteRouter_.sendTypeOnly(NOTE_RELEASE_ARP_A);
        noteRouter_.sendTypeOnly(NOTE_RELEASE_ARP_B);
        scheduler_.clearArpPendingBit(0);
        scheduler_.clearArpPendingBit(1);
    }
    if (seqFollows) {
        sequencer_.stopTransport();
        if (isStartStopOut()) send(seqev::realtime(SND_SEQ_EVENT_STOP));
    }
}

void MidiRouter::handleControlMessage(const EngineRouterMessage& m) {
    const std::int32_t v = m.intValue();
    switch (m.code) {
        case 0: {  // analog clock rate, quarter notes per second
            if (clockState_ != CLOCK_ANALOG) return;
            const float rate = m.floatValue();
            // A rate of 2 gives 120 bpm, and rates under 0.5 give the minimum. In per-step mode
            // the tempo stays as it is, but the pulse still advances the position.
            if (!perStepActive_ && rate > 0.0f)
                setTempo(rate < 0.5f ? MIN_TEMPO : rate * 60.0, true);
            externalPulse(nowMs());
            return;
        }
        case 1: {  // analog pulses per quarter note
            const float ppq = m.floatValue();
            // The negated test also refuses NaN, along with zero and negative values.
            if (!(ppq > 0.0f) || !std::isfinite(ppq)) return;
            clockRateFactor_ = ppq;
            if (clockState_ == CLOCK_ANALOG && !perStepActive_) {
                ticksPerPulse_ = 384.0 / ppq;
                nextPulseBoundary_ = positionAtLastPulse_ + ticksPerPulse_;
            }
            return;
        }
        case 2:
            analogClockRunning_ = v != 0;
            updateClockSource();
            if (clockState_ == CLOCK_ANALOG)
                arpeggiator_.resetDivider(static_cast<std::uint32_t>(nextPulseBoundary_));
            return;
        case 3:
            analogClockRunning_ = v != 0;
            updateClockSource();
            startTransport();
            return;
        case 4:
            if (isStartStopOut()) send(seqev::realtime(SND_SEQ_EVENT_STOP));
            return;
        case 5: {
            const bool wasRunning = internalClockRunning_ != 0;
            // Modes 0 and 1 run the internal pulse chain, 1 sounding it just while a DIN or USB
            // transport runs; mode 3 has the arpeggiator drive the clock output, mode 4 the
            // sequencer steps.
            internalClockRunning_ = v < 2;
            internalClockOnlyWhileRunning_ = v == 1;
            arpeggiator_.settings_.drivesClockOut.store(v == 3 ? 1 : 0, std::memory_order_relaxed);
            sequencer_.setStepClockPulse(v == 4);
            // Starts a chain just on the change from stopped to running, since a running one
            // queues its own next pulse.
            if (!wasRunning && internalClockRunning_)
                scheduleInternalPulse(static_cast<std::uint32_t>(tickPosition_));
            return;
        }
        case 6:
            internalClockDivision_ = std::clamp(v, 0, DIVISION_COUNT - 1);
            return;
        case 7:
            clockSourceSetting_ = std::clamp(v, 0, CLOCK_SOURCE_AUTO);
            setClockSource(clockSourceSetting_ == CLOCK_SOURCE_AUTO ? autoClockSource()
                                                                    : clockSourceSetting_);
            return;
        case 8:
            // The request is remembered under other sources too, and setClockSource acts on it
            // when the analog clock takes over.
            perStepRequested_ = v != 0;
            if (perStepRequested_ && clockState_ == CLOCK_ANALOG && !perStepActive_)
                enterPerStep();
            else if (!perStepRequested_ && perStepActive_)
                leavePerStep(clockState_);
            return;
        case 9:
        case 10:
            handleArpSwitch(m.code - 9, v != 0);
            return;
        case 11:
        case 12:
            arpeggiator_.setOn(m.code - 11, true);
            return;
        case 13:
        case 14:
            handleSustain(m.code - 13, v != 0);
            return;
        default:
            return;
    }
}
