// The wheel step of the panel pass: pitch bend and the per-timbre modulation wheel controller.
#include "contracts/BoardLayout.h"
#include "contracts/EngineMessages.h"
#include "elements/PanelPotFilter.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"

// Runs both wheels through the pot filter and goes on only when potFilterStep accepts a reading,
// which it hands back in q. Stored values go to the edit timbre, while the MIDI output follows the
// displayed one.
void PanelProcessor::processWheels(int editTimbre) {
    PanelState& ps = *panelState_;
    const auto wheelPosition = [](PanelKnob& wheel, std::uint16_t q) {
        float v = wheel.centredPosition(static_cast<float>(q) /
                                        static_cast<float>(wheel.range_.fullScale));
        // The detent is applied to the centred position, so it lies around the calibrated centre.
        if (wheel.range_.centreDetent != 0) v = centreDetentPosition(v, wheel.range_.detentWidth);
        return v;
    };
    // The offset is cleared with the value, so the wheel position alone counts from here on.
    const auto store = [&](PanelKnob& wheel, float v) {
        wheel.changeOrigin_ = ORIGIN_PANEL;
        wheel.touched_ = 1;
        callPanelChange();
        if (editTimbre == TIMBRE_A || editTimbre == TIMBRE_BOTH) {
            wheel.valueA_ = v;
            wheel.offsetA_ = 0.0f;
        }
        if (editTimbre == TIMBRE_B || editTimbre == TIMBRE_BOTH) {
            wheel.valueB_ = v;
            wheel.offsetB_ = 0.0f;
        }
        // With localLhc off, the value is still stored and can go out over MIDI; only the change
        // mark is left out.
        if (ps.localLhc.state_ != 0) wheel.markChanged(editTimbre);
    };

    PanelKnob& pitch = ps.pitchWheel;
    std::uint16_t q = 0;
    if (potFilterStep(pitch, analog(board::PITCH_WHEEL_CHANNEL), q)) {
        store(pitch, wheelPosition(pitch, q));
        // Bend needs a single value, so a display of both timbres uses A.
        const int shown = ps.displayTimbre_ == TIMBRE_B ? TIMBRE_B : TIMBRE_A;
        const float f = pitch.toDisplay(pitch.getTimbreValue(shown));
        // Scales by half the full range and truncates toward zero: a full scale of 1000 and f at
        // 0.5 give 250.
        const auto bend =
            static_cast<std::int16_t>(static_cast<float>(pitch.range_.fullScale / 2) * f);
        if (bend != lastPitchBend_) {
            sendOrHoldPitchBend(bend);
        } else {
            // The wheel is back at lastPitchBend_, so a bend still waiting would be out of date.
            pitchBendPending_ = 0;
        }
    }

    PanelKnob& mod = ps.modWheel;
    if (potFilterStep(mod, analog(board::MOD_WHEEL_CHANNEL), q)) {
        const float v = wheelPosition(mod, q);
        store(mod, v);
        // Many wheel positions share one level, so comparing levels keeps small movements from
        // sending repeats.
        const std::uint8_t m = panelLevel7(v);
        bool stored = false;
        if ((editTimbre == TIMBRE_A || editTimbre == TIMBRE_BOTH) && mod.lastMidiA_ != m) {
            mod.lastMidiA_ = m;
            stored = true;
        }
        if ((editTimbre == TIMBRE_B || editTimbre == TIMBRE_BOTH) && mod.lastMidiB_ != m) {
            mod.lastMidiB_ = m;
            stored = true;
        }
        if (stored) {
            const int shown = ps.displayTimbre_;
            const std::uint8_t value = shown == TIMBRE_A   ? mod.lastMidiA_
                                       : shown == TIMBRE_B ? mod.lastMidiB_
                                                           : 0;
            markControllerSent(board::MOD_WHEEL_CHANNEL, sendWheelController(value));
        }
    }
}
