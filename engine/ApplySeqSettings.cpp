/*
 * Carries changes of the arpeggiator switch and the sequencer controls from the panel state to the
 * parts that act on them. Most steps run from constant tables: a SeqSettingRow pairs a
 * user-interface setting with a field of SequencerSettings, and a SequenceRow turns an element's
 * value into a float for the current sequence. The apply overloads take these rows through
 * uiSetting or onChange. Steps with several destinations or their own logic, such as arpOn and
 * seqDefaults, are written out.
 */
#include "engine/ApplySeqSettings.h"

#include <array>

#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"
#include "engine/UiSettingRow.h"

namespace apply_steps {
namespace {

using Id = UserSettingId;
using Code = EngineRouterCode;

// A setting the user interface keeps, and the sequencer field it is copied into (written
// whole; the router thread reads it).
struct SeqSettingRow {
    UiSettingRow setting;
    void (*copy)(SequencerSettings&, std::int32_t);
};

// The qualified call reaches the two-argument builder of the enclosing namespace, which this
// overload hides. Lambdas without captures convert to plain function pointers, so the rows can be
// constexpr.
constexpr SeqSettingRow toggleRow(Id id, GlobalVirtualToggle PanelState::*t,
                                  void (*copy)(SequencerSettings&, std::int32_t)) {
    return {apply_steps::toggleRow(id, t), copy};
}
constexpr SeqSettingRow selectorRow(Id id, GlobalVirtualIncDec PanelState::*s,
                                    void (*copy)(SequencerSettings&, std::int32_t)) {
    return {apply_steps::selectorRow(id, s), copy};
}

// A new transposition setting starts untransposed.
constexpr SeqSettingRow TRANSPOSE = toggleRow(Id::SeqTranspose, &PanelState::seqTranspose,
                                              [](SequencerSettings& s, std::int32_t v) {
                                                  // Stored ahead of the reset flag, so a reader that
                                                  // sees the flag raised by this change also sees the
                                                  // new state. The flag goes up on switching off as
                                                  // well as on.
                                                  s.transposeOn.store(v != 0);
                                                  s.transposeReset.store(true);
                                              });

constexpr SeqSettingRow RESET_ON_STOP =
    toggleRow(Id::ResetOnStop, &PanelState::seqResetOnStop,
              [](SequencerSettings& s, std::int32_t v) { s.resetOnStop.store(v != 0); });

constexpr std::array<SeqSettingRow, 2> RECORD_SETTINGS = {
    selectorRow(Id::RecordTimeQuantise, &PanelState::seqRecTimeQuant,
                [](SequencerSettings& s, std::int32_t v) { s.recordTimeQuantise.store(v); }),
    toggleRow(Id::RecordGateLength, &PanelState::seqGateLengthRec,
              [](SequencerSettings& s, std::int32_t v) { s.gateRecord.store(v != 0); }),
};

constexpr SeqSettingRow LIVE_REC_MODE =
    toggleRow(Id::LiveRecordMode, &PanelState::seqLiveRecMode,
              [](SequencerSettings& s, std::int32_t v) { s.timbreFilter.store(v != 0); });

constexpr SeqSettingRow REC_PITCH_QUANT =
    toggleRow(Id::RecordPitchQuantise, &PanelState::seqRecPitchQuant,
              [](SequencerSettings& s, std::int32_t v) { s.quantisePitch.store(v != 0); });

constexpr std::array<SeqSettingRow, 3> CHAIN_SETTINGS = {
    selectorRow(Id::SeqChainDirection, &PanelState::seqChainDirection,
                [](SequencerSettings& s, std::int32_t v) { s.chainOrderMode.store(v); }),
    selectorRow(Id::AdvanceQuantise, &PanelState::seqAdvQuant,
                [](SequencerSettings& s, std::int32_t v) { s.stepAdvanceSize.store(v); }),
    toggleRow(Id::SequenceChange, &PanelState::seqChange,
              [](SequencerSettings& s, std::int32_t v) { s.seqChangeImmediate.store(v != 0); }),
};

// An element whose value becomes a setting of the sequencer's current sequence.
struct SequenceRow {
    // Returned as the common base so that knobs, selectors and toggles fit one table; the value
    // function reads the concrete element, whose field differs from row to row.
    GlobalElement& (*element)(PanelState&);
    bool buttonCallback;
    float (*value)(PanelState&);
    SequenceSetting setting;
};

constexpr SequenceRow SWING = {
    [](PanelState& p) -> GlobalElement& { return p.seqSwing; }, false,
    [](PanelState& p) { return (p.seqSwing.displayValue() - 0.5f) * 2.0f; },
    SequenceSetting::Swing};

// The panel holds a count of steps and the setting a zero-based last step, so a length of 16
// becomes 15.
constexpr std::array<SequenceRow, 2> LENGTH_AND_DIRECTION = {{
    {[](PanelState& p) -> GlobalElement& { return p.seqLength; }, false,
     [](PanelState& p) { return static_cast<float>(p.seqLength.value_ - 1); },
     SequenceSetting::LastStep},
    {[](PanelState& p) -> GlobalElement& { return p.seqDirection; }, true,
     [](PanelState& p) { return static_cast<float>(p.seqDirection.index_); },
     SequenceSetting::Direction},
}};

// Time quantise and scale pass the selector index unchanged; the root adds 60, so index 7 becomes
// 67.
constexpr std::array<SequenceRow, 3> SCALE_SETTINGS = {{
    {[](PanelState& p) -> GlobalElement& { return p.seqTimeQuant; }, true,
     [](PanelState& p) { return static_cast<float>(p.seqTimeQuant.index_); },
     SequenceSetting::TimeQuantise},
    {[](PanelState& p) -> GlobalElement& { return p.seqScale; }, true,
     [](PanelState& p) { return static_cast<float>(p.seqScale.index_); }, SequenceSetting::Scale},
    {[](PanelState& p) -> GlobalElement& { return p.seqRoot; }, true,
     [](PanelState& p) { return static_cast<float>(p.seqRoot.index_ + 60); },
     SequenceSetting::Root},
}};

constexpr SequenceRow NOTE_PROB_POLARITY = {
    [](PanelState& p) -> GlobalElement& { return p.seqNoteProbRangePolarity; }, true,
    [](PanelState& p) { return static_cast<float>(p.seqNoteProbRangePolarity.state_); },
    SequenceSetting::NoteProbUnipolar};

// The callback captures row and p by reference, so it is valid only during the onChange call. The
// value is converted inside it, just as the sequencer is written.
void apply(PylonSoundengine& e, const SequenceRow& row) {
    PanelState& p = e.panelState_;
    onChange(e, row.element(p), row.buttonCallback,
             [&] { e.sequencer().setSequenceSetting(row.setting, row.value(p)); });
}

// The single-row overload has to stand above this template: the inner call does not depend on N,
// so it is bound where the template is defined.
template <std::size_t N>
void apply(PylonSoundengine& e, const std::array<SequenceRow, N>& rows) {
    for (const SequenceRow& row : rows) apply(e, row);
}

void apply(PylonSoundengine& e, const SeqSettingRow& row) {
    uiSetting(e, row.setting, [&](std::int32_t v) { row.copy(e.sequencer().settings(), v); });
}

template <std::size_t N>
void apply(PylonSoundengine& e, const std::array<SeqSettingRow, N>& rows) {
    for (const SeqSettingRow& row : rows) apply(e, row);
}

}  // namespace

// changedTimbres gives a negative number for no change, 0 for A, 1 for B and 2 for both. The
// button callback runs once, even when both timbres changed.
void arpOn(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelToggle& on = e.panelState_.arpOn;
    const int changed = on.changedTimbres();
    if (changed < 0) return;
    e.callbacks_.anyButtonCallback_(&on);
    for (int t = 0; t < 2; ++t) {
        if (changed != t && changed != 2) continue;
        const std::uint8_t state = on.state(t);
        e.channels_.sendRouter(
            EngineRouterMessage::ofInt(t == 0 ? Code::ArpSettingA : Code::ArpSettingB, state));
        // The LED shows the displayed timbre's state.
        on.ledMode_ = 0;
        // The clock-detect state follows the timbre's own setting and is sent only when that
        // timbre is on. With both timbres changed to on, it goes out twice, once behind each
        // setting.
        if (state != 0)
            e.channels_.sendRouter(
                EngineRouterMessage::ofInt(Code::ArpClockDetect, e.clockInDetected() ? 1 : 0));
    }
    // Both marks are cleared whichever timbre changed, so that the next pass does not handle the
    // same change again.
    on.clearChanged(0);
    on.clearChanged(1);
}

void seqPlaySettings(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    // The transposition row is unpacked here instead of going through apply, because its change
    // must reach the note router too.
    uiSetting(e, TRANSPOSE.setting, [&](std::int32_t v) {
        TRANSPOSE.copy(e.sequencer().settings(), v);
        // The one panel switch stands for the note router's flag of every source kind: the
        // keys of each transpose the playing sequence instead of sounding.
        for (int kind = 0; kind < KEY_TRANSPOSE_KINDS; ++kind)
            e.noteRouter().setKeyTranspose(kind, v != 0);
    });
    apply(e, RESET_ON_STOP);
}

void seqRecordSettings(ApplyContext& context) {
    apply(context.engine, RECORD_SETTINGS);
}

void seqLiveRecMode(ApplyContext& context) {
    apply(context.engine, LIVE_REC_MODE);
}

// Linked edit takes precedence over the displayed timbre, and a displayed value other than B
// counts as A.
void seqEditTimbre(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    const PanelState& p = e.panelState_;
    // The panel pass and a recall set the edited timbre in this thread; the router reads the
    // one word whole. Written only when it moves, as most passes change nothing.
    const int timbre =
        p.linkedEdit_ ? TIMBRE_BOTH : (p.displayTimbre_ == TIMBRE_B ? TIMBRE_B : TIMBRE_A);
    // The load and the store are two separate operations, so this relies on no other thread
    // writing the field. Relaxed order is enough, as no other data is published with the value.
    std::atomic<int>& shared = e.sequencer().settings().editTimbre;
    if (shared.load(std::memory_order_relaxed) != timbre)
        shared.store(timbre, std::memory_order_relaxed);
}

void seqRecPitchQuant(ApplyContext& context) {
    apply(context.engine, REC_PITCH_QUANT);
}

void seqReset(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    GlobalPanelToggle& reset = e.panelState_.seqResetButton;
    // Stores the button's state, not an event: state 0 gives false and any other state true.
    onChange(e, reset, true,
             [&] { e.sequencer().settings().resetButton.store(reset.state_ != 0); });
}

void seqSwing(ApplyContext& context) {
    apply(context.engine, SWING);
}

void seqLengthAndDirection(ApplyContext& context) {
    apply(context.engine, LENGTH_AND_DIRECTION);
}

void seqDefaults(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    SequencerSettings& s = e.sequencer().settings();
    onChange(e, p.seqDefaultGate, false, [&] {
        const float gate = p.seqDefaultGate.displayValue();
        e.channels_.sendUi(EngineUiMessage::setting(Id::DefaultGateLength, gate));
        s.defaultGate.store(gate);
    });
    onChange(e, p.seqDefaultVelocity, false, [&] {
        const std::int32_t velocity = p.seqDefaultVelocity.value_;
        e.channels_.sendUi(EngineUiMessage::setting(Id::DefaultVelocity, velocity));
        // Only the low byte reaches the sequencer, while the user interface gets the whole number:
        // 100 stays 100, but 300 would be stored as 44.
        s.defaultVelocity.store(velocity & 0xff);
    });
}

void seqScaleSettings(ApplyContext& context) {
    apply(context.engine, SCALE_SETTINGS);
}

void seqProbAndGesture(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    apply(e, NOTE_PROB_POLARITY);
    GlobalVirtualKnob& gesture = e.panelState_.seqGesture;
    onChange(e, gesture, false,
             [&] { e.sequencer().settings().gestureValue.store(gesture.displayValue()); });
}

void seqChainSettings(ApplyContext& context) {
    apply(context.engine, CHAIN_SETTINGS);
}

}  // namespace apply_steps
