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

constexpr SeqSettingRow toggleRow(Id id, GlobalVirtualToggle PanelState::*t,
                                  void (*copy)(SequencerSettings&, std::int32_t)) {
    return {apply_steps::toggleRow(id, t), copy};
}
constexpr SeqSettingRow selectorRow(Id id, GlobalVirtualIncDec PanelState::*s,
                                    void (*copy)(SequencerSettings&, std::int32_t)) {
    return {apply_steps::selectorRow(id, s), copy};
}

constexpr std::array<SeqSettingRow, 2> PLAY_SETTINGS = {
    // A new transposition setting starts untransposed.
    toggleRow(Id::SeqTranspose, &PanelState::seqTranspose,
              [](SequencerSettings& s, std::int32_t v) {
                  s.transposeOn.store(v != 0);
                  s.transposeReset.store(true);
              }),
    toggleRow(Id::ResetOnStop, &PanelState::seqResetOnStop,
              [](SequencerSettings& s, std::int32_t v) { s.resetOnStop.store(v != 0); }),
};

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

void apply(PylonSoundengine& e, const SeqSettingRow& row) {
    uiSetting(e, row.setting, [&](std::int32_t v) { row.copy(e.sequencer().settings(), v); });
}

template <std::size_t N>
void apply(PylonSoundengine& e, const std::array<SeqSettingRow, N>& rows) {
    for (const SeqSettingRow& row : rows) apply(e, row);
}

}  // namespace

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
        if (state != 0)
            e.channels_.sendRouter(
                EngineRouterMessage::ofInt(Code::ArpClockDetect, e.clockInDetected() ? 1 : 0));
    }
    on.clearChanged(0);
    on.clearChanged(1);
}

void seqPlaySettings(ApplyContext& context) {
    apply(context.engine, PLAY_SETTINGS);
}

void seqRecordSettings(ApplyContext& context) {
    apply(context.engine, RECORD_SETTINGS);
}

void seqLiveRecMode(ApplyContext& context) {
    apply(context.engine, LIVE_REC_MODE);
}

void seqRecPitchQuant(ApplyContext& context) {
    apply(context.engine, REC_PITCH_QUANT);
}

void seqChainSettings(ApplyContext& context) {
    apply(context.engine, CHAIN_SETTINGS);
}

}  // namespace apply_steps
