#include "engine/ApplyTransport.h"

#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"

namespace apply_steps {
namespace {

using Code = EngineRouterCode;

// The REC button's LED blinks while recording was entered with SHIFT held.
constexpr std::int32_t LED_BLINK = 3;

// Record states: off, entered with SHIFT held, entered without it.
constexpr int RECORD_OFF = 0;
constexpr int RECORD_SHIFT = 1;
constexpr int RECORD_PLAIN = 2;

// Sets the button's state as its setter does (a change is flagged and announced), then takes
// the flag back: this handler has already applied the change.
void putBack(GlobalPanelToggle& button, std::uint8_t state) {
    button.setState(state);
    button.clearChanged();
}

}  // namespace

void seqPlay(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    onRequest(e, e.panelState_.seqPlayButton, true, [&] {
        // The router sets and clears the running flag when it acts; until then each press asks
        // for a start again.
        if (!e.sequencer().running())
            e.channels_.sendRouter(
                EngineRouterMessage::ofInt(Code::SeqPlayClockDetect, e.clockInDetected() ? 1 : 0));
        else
            e.channels_.sendRouter(EngineRouterMessage::ofInt(Code::SeqPlaying, 0));
    });
}

void seqRec(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    GlobalPanelToggle& rec = p.seqRecButton;
    onRequest(e, rec, true, [&] {
        const std::uint8_t s = rec.state_;
        const bool shift = p.shiftButton.state_ != 0;
        e.callbacks_.seqRecordButtonCallback_(s != 0);
        SequencerControl& seq = e.sequencer();
        if (p.panelInitButton.buttonDown_ != 0) {
            // INIT held: undo the recording instead; the record state stays.
            seq.restoreSnapshot();
            putBack(rec, s != 0 ? 0 : 1);
            return;
        }
        const int r = seq.recordState();
        if (r == RECORD_PLAIN && shift) {
            seq.setRecordState(RECORD_SHIFT);
            if (s == 0) putBack(rec, 1);
            rec.ledMode_ = LED_BLINK;
        } else if (s == 0) {
            seq.setRecordState(RECORD_OFF);
            rec.ledMode_ = 0;
        } else {
            if (r == RECORD_OFF) seq.snapshotSteps();
            const int state = shift ? RECORD_SHIFT : RECORD_PLAIN;
            seq.setRecordState(state);
            rec.ledMode_ = state == RECORD_SHIFT ? LED_BLINK : 0;
        }
    });
}

void seqAdv(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    GlobalPanelToggle& adv = p.seqAdvButton;
    onRequest(e, adv, true, [&] {
        if (adv.state_ != 0)
            e.sequencer().stepInputPressed(p.shiftButton.state_ != 0);
        else
            e.sequencer().stepInputReleased();
    });
}

}  // namespace apply_steps
