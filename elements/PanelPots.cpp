// The analogue steps of the panel pass: pots, endless pot, encoder and temperature sensor.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "contracts/BoardLayout.h"
#include "contracts/EngineMessages.h"
#include "elements/PanelPotFilter.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"

namespace {

// The wiper state is kept shifted left by this many bits. PanelProcessor.cpp seeds that state with
// its own constant of the same name, so the two must stay equal.
constexpr int ENDLESS_SHIFT = 5;
constexpr std::int32_t WIPER_FULL_SCALE = 16383;
// The top bit of a 14-bit wiper reading: set from 8192 upwards, so it tells which half of its
// range a wiper is in.
constexpr std::int32_t WIPER_DIRECTION_BIT = 1 << 13;
constexpr float SHIFT_FINE_FACTOR = 0.05f;
constexpr int TEMPERATURE_SHIFT = 5;
constexpr std::int32_t TEMPERATURE_FULL_SCALE = 16383;
constexpr float TEMPERATURE_SCALE = 1.0f / 16383.0f;
// Passes run once a period, a millisecond each: 100 passes are 100 ms.
constexpr std::uint32_t ENCODER_GLITCH_PASSES = 100;

bool isOutputLevel(const PanelState& ps, const GlobalPanelKnob* knob) {
    return knob == &ps.mainOutLevel || knob == &ps.headphoneLevel;
}

// Moves the stored value by 1/32 of the remaining gap when shift is 5: from 0, a reading of 1000
// has target 32000 and the first step is 1000. The shift rounds down, so a rising value stops once
// the gap is below 32 and may settle one count low, while a falling one reaches its target.
std::int32_t smooth(std::int32_t old, std::uint16_t reading, int shift) {
    const auto target = static_cast<std::int32_t>(static_cast<std::uint32_t>(reading) << shift);
    return old + ((target - old) >> shift);
}

}  // namespace

void PanelProcessor::processGlobalPots() {
    PanelState& ps = *panelState_;
    const bool shift = ps.shiftButton.state_ != 0;
    for (auto& [channel, knob] : globalPots_) {
        std::uint16_t q = 0;
        // The filter runs before the test, so the smoothing and hysteresis of a resting pot keep
        // up to date even though the rest of the loop is skipped.
        if (!potFilterStep(*knob, analog(channel), q)) continue;
        const float x = knob->centredPosition(static_cast<float>(q) /
                                              static_cast<float>(knob->range_.fullScale));
        const float v = knob->takeoverPosition(x, ps.knobMode.index_, !isOutputLevel(ps, knob));
        mark(*knob);
        // With shift held the pot moves the offset and leaves the value alone; the level computed
        // below includes both.
        if (!shift) {
            knob->applyPotValue(v, x);
        } else {
            knob->applyPotOffset(v);
        }
        // Comparing 7-bit levels drops movements too small to send: 0.500 and 0.503 both give 63.
        // lastMidi_ is updated even when no message can go out, because sendPendingControllers
        // later reads the newest level from it.
        const std::uint8_t b = panelLevel7(knob->value_ + knob->offset_);
        if (b == knob->lastMidi_) continue;
        knob->lastMidi_ = b;
        // Bit 7 marks a controller number that is not sent, so such a pot must not be put on the
        // pending list either.
        if ((knob->midiController_ & 0x80u) != 0) continue;
        markControllerSent(channel, sendController(knob->midiController_, b));
    }
}

void PanelProcessor::processTimbrePots() {
    PanelState& ps = *panelState_;
    const bool shift = ps.shiftButton.state_ != 0;
    // The edited timbre may be both or none, while the displayed one below is reduced to A or B.
    // It was set earlier in the pass by processTimbreEditButtons.
    const int t = editTimbre_;
    for (auto& [channel, knob] : timbreKnobPots_) {
        std::uint16_t q = 0;
        if (!potFilterStep(*knob, analog(channel), q)) continue;
        const float x = knob->centredPosition(static_cast<float>(q) /
                                              static_cast<float>(knob->range_.fullScale));
        const float v = knob->takeoverPosition(t, x, ps.knobMode.index_);
        mark(*knob);
        if (!shift) {
            knob->applyPotValue(t, v, x);
        } else {
            knob->applyPotOffset(t, v);
        }
        const int shown = ps.displayTimbre_ == TIMBRE_B ? TIMBRE_B : TIMBRE_A;
        const std::uint8_t b = panelLevel7(knob->getTimbreValue(shown));
        bool stored = false;
        // Linked editing records the level for both timbres, and a change in either is enough to
        // send. With no timbre being edited nothing is stored, so no message follows.
        if ((t == TIMBRE_A || t == TIMBRE_BOTH) && knob->lastMidiA_ != b) {
            knob->lastMidiA_ = b;
            stored = true;
        }
        if ((t == TIMBRE_B || t == TIMBRE_BOTH) && knob->lastMidiB_ != b) {
            knob->lastMidiB_ = b;
            stored = true;
        }
        if (!stored || (knob->midiController_ & 0x80u) != 0) continue;
        const std::uint8_t value = shown == TIMBRE_B ? knob->lastMidiB_ : knob->lastMidiA_;
        markControllerSent(channel, sendController(knob->midiController_, value));
    }
}

void PanelProcessor::markControllerSent(int channel, bool sent) {
    auto& pending = controllerPending_[static_cast<std::size_t>(channel)];
    // pendingControllers_ counts the channels whose flag is set, so it moves only when a flag
    // flips: a second failed send on a waiting channel adds nothing, and a successful one takes it
    // off.
    if (sent == (pending != 0)) pendingControllers_ += sent ? -1 : 1;
    pending = sent ? 0 : 1;
}

// Without budget the bend is held, and a newer one replaces it, so only the latest position is
// sent once the budget returns.
void PanelProcessor::sendOrHoldPitchBend(std::int16_t bend) {
    if (pitchBendBudget_ == 0) {
        pitchBendPending_ = 1;
        pendingPitchBend_ = bend;
        return;
    }
    --pitchBendBudget_;
    pitchBendPending_ = 0;
    lastPitchBend_ = bend;
    // The unsigned copy lets both bytes be cut out of a negative bend: -2 is 0xFFFE and goes out
    // as 0xFE, then 0xFF.
    const auto u = static_cast<std::uint16_t>(bend);
    send(static_cast<std::uint8_t>(PanelMidiKind::PitchBend), static_cast<std::uint8_t>(u & 0xffu),
         static_cast<std::uint8_t>(u >> 8));
}

// True means the budget was spent, not that the socket took the message.
bool PanelProcessor::sendWheelController(std::uint8_t value) {
    if (controllerBudget_ == 0) return false;
    --controllerBudget_;
    send(static_cast<std::uint8_t>(PanelMidiKind::WheelController),
         static_cast<std::uint8_t>(panelState_->modWheel.midiController_ & 0xffu), value);
    return true;
}

// Runs after the pots and wheels of the pass, so fresh movements get the budget first. Waiting
// channels are then served from the lowest number up until the budget is gone, with the level
// stored now and not the one that first failed to go out.
void PanelProcessor::sendPendingControllers() {
    PanelState& ps = *panelState_;
    if (pitchBendPending_ != 0 && pitchBendBudget_ != 0) sendOrHoldPitchBend(pendingPitchBend_);
    if (pendingControllers_ == 0 || controllerBudget_ == 0) return;
    const int shown = ps.displayTimbre_;
    for (int c = 0; c < board::ANALOG_CHANNELS && controllerBudget_ != 0; ++c) {
        auto& pending = controllerPending_[static_cast<std::size_t>(c)];
        if (pending == 0) continue;
        // The flag and the count are cleared together before the lookup, so a channel with no
        // knob, or whose controller is not sent, is dropped and not tried again.
        pending = 0;
        --pendingControllers_;
        if (const auto g = ps.globalPotMap_.find(c); g != ps.globalPotMap_.end()) {
            sendController(g->second->midiController_, g->second->lastMidi_);
            continue;
        }
        const auto k = ps.timbrePotMap_.find(c);
        if (k == ps.timbrePotMap_.end()) continue;
        PanelKnob& knob = *k->second;
        const std::uint8_t value = shown == TIMBRE_A   ? knob.lastMidiA_
                                   : shown == TIMBRE_B ? knob.lastMidiB_
                                                       : 0;
        if (&knob == &ps.modWheel) {
            sendWheelController(value);
        } else {
            sendController(knob.midiController_, value);
        }
    }
}

void PanelProcessor::processEndlessPot() {
    PanelState& ps = *panelState_;
    Panel360Pot& pot = ps.endlessPot;
    pot.wiper1Prev_ = pot.wiper1_;
    pot.wiper2Prev_ = pot.wiper2_;
    pot.wiper1_ = smooth(pot.wiper1_, analog(board::ENDLESS_WIPER_1_CHANNEL), ENDLESS_SHIFT);
    pot.wiper2_ = smooth(pot.wiper2_, analog(board::ENDLESS_WIPER_2_CHANNEL), ENDLESS_SHIFT);
    const std::int32_t old1 = pot.wiper1Prev_ >> ENDLESS_SHIFT;
    const std::int32_t new1 = pot.wiper1_ >> ENDLESS_SHIFT;
    const std::int32_t old2 = pot.wiper2Prev_ >> ENDLESS_SHIFT;
    const std::int32_t new2 = pot.wiper2_ >> ENDLESS_SHIFT;
    // A change of one count on both wipers is taken as noise. The smoothed state has already
    // advanced by then, so the next pass compares with the newest values.
    if (std::abs(new1 - old1) <= 1 && std::abs(new2 - old2) <= 1) return;

    const auto wiper = [](std::int32_t v) { return v & WIPER_FULL_SCALE; };
    const auto usable = [](std::int32_t a, std::int32_t b) {
        return a > 0 && a < WIPER_FULL_SCALE && b > 0 && b < WIPER_FULL_SCALE;
    };
    const auto pos = [](std::int32_t v) {
        return static_cast<float>(v) / static_cast<float>(WIPER_FULL_SCALE);
    };
    const std::int32_t o1 = wiper(old1), n1 = wiper(new1), o2 = wiper(old2), n2 = wiper(new2);
    float movement = 0.0f;
    // Whether a rising wiper 1 means forward depends on the half wiper 2 is in. From 8000 to 8164
    // the movement is about +0.01 with wiper 2 at 12000, and about -0.01 with it at 3000. Wiper 2
    // is used, with the opposite test, only when wiper 1 touches an end of its range; if both do,
    // nothing is reported.
    if (usable(o1, n1)) {
        movement = (n2 & WIPER_DIRECTION_BIT) != 0 ? pos(n1) - pos(o1) : pos(o1) - pos(n1);
    } else if (usable(o2, n2)) {
        movement = (n1 & WIPER_DIRECTION_BIT) == 0 ? pos(n2) - pos(o2) : pos(o2) - pos(n2);
    } else {
        return;
    }
    if (ps.shiftButton.state_ != 0) movement *= SHIFT_FINE_FACTOR;
    // value_ holds this pass's relative movement, not a position, so it is overwritten and not
    // summed.
    pot.value_ = movement;
    notifyGlobal(pot);
    callPanelChange();
}

void PanelProcessor::processEncoder() {
    PanelState& ps = *panelState_;
    std::uint16_t e;
    std::uint16_t before;
    std::memcpy(&e, currentScan_ + board::SCAN_ENCODER, sizeof e);
    std::memcpy(&before, previousScan_ + board::SCAN_ENCODER, sizeof before);

    // Unsigned difference: the pass count may wrap.
    const std::uint32_t sinceChange = passCount_ - lastEncoderChangePass_;
    // A reading that changes again within 100 passes of the last accepted change switches on the
    // median of three. This method does not switch it off again.
    if (encoderMedianOn_ == 0 && e != before && sinceChange < ENCODER_GLITCH_PASSES) {
        encoderMedianOn_ = 1;
    }
    std::uint16_t reading = e;
    if (encoderMedianOn_ != 0) {
        auto& r = recentEncoderReadings_;
        r[0] = r[1];
        r[1] = r[2];
        r[2] = e;
        // The middle of three readings, so a single outlier disappears: 10, 90, 11 gives max(10,
        // min(90, 11)) = 11.
        reading = std::max(std::min(r[0], r[1]), std::min(std::max(r[0], r[1]), r[2]));
    }

    auto& slot = encoderHistory_[static_cast<std::size_t>(encoderHistoryIndex_)];
    // The oldest reading must leave the counts before its slot is overwritten, or the counts would
    // no longer match the readings in the ring.
    encoderCounts_.remove(slot);
    slot = reading;
    encoderHistoryIndex_ = (encoderHistoryIndex_ + 1) % PanelEncoderCounts::CAPACITY;
    encoderCounts_.add(reading);

    const std::uint16_t filtered = encoderCounts_.majority();
    // Only a change in the majority value moves the position, and it also restarts the 100-pass
    // window tested above.
    if (filtered != ps.encoderPosition_) {
        ps.encoderPosition_ = filtered;
        ps.encoderMoved_ = 1;
        lastEncoderChangePass_ = passCount_;
        callPanelChange();
    }
}

void PanelProcessor::processTemperature() {
    GlobalPanelSensor& sensor = panelState_->temperature;
    sensor.rawFiltered_ =
        smooth(sensor.rawFiltered_, analog(board::TEMPERATURE_CHANNEL), TEMPERATURE_SHIFT);
    const auto q = static_cast<std::uint16_t>((sensor.rawFiltered_ >> TEMPERATURE_SHIFT) &
                                              TEMPERATURE_FULL_SCALE);
    // The distance is taken from the last reported reading, not the last pass, so slow drift adds
    // up until it counts. With a threshold of 10 and a last report of 8000, 8010 stays silent and
    // 8011 is reported. A forced update skips this test once.
    const int difference = std::abs(static_cast<int>(q) - static_cast<int>(sensor.lastReported_));
    if (difference <= sensor.reportThreshold_ && sensor.forceUpdate_ == 0) return;
    sensor.forceUpdate_ = 0;
    sensor.lastReported_ = q;
    sensor.value_ = static_cast<float>(q) * TEMPERATURE_SCALE;
    notifyGlobal(sensor);
}
