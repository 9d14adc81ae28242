/*
 * Passes changed clock, MIDI and display settings from the panel state to the user interface, and
 * on to the MIDI router, note router, arpeggiator or engine fields that depend on them. Settings
 * that only need echoing sit in constant tables walked by a helper; a setting with a further
 * effect gives uiSetting or onChange a callback for it. The hold switch differs: it keeps a state
 * per timbre, and its messages go to the router alone.
 */
#include "engine/ApplySettings.h"

#include <array>

#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"
#include "engine/UiSettingRow.h"

namespace apply_steps {
namespace {

using Id = UserSettingId;
using Code = EngineRouterCode;

constexpr std::array<UiSettingRow, 2> MIDI_CLOCK_OUT = {
    toggleRow(Id::MidiStartStopOutput, &PanelState::midiStartStopOut),
    selectorRow(Id::MidiClockOutput, &PanelState::midiClockOut),
};

constexpr std::array<UiSettingRow, 2> MIDI_OUT_CHANNELS = {
    selectorRow(Id::KeyboardMidiOutChannel, &PanelState::keyboardMidiOutChannel),
    selectorRow(Id::LhcMidiOutChannel, &PanelState::lhcMidiOutChannel),
};

constexpr std::array<UiSettingRow, 7> MIDI_FILTERS = {
    selectorRow(Id::SeqProgramChangeChannel, &PanelState::seqProgramChangeChannel),
    toggleRow(Id::LocalKeyboard, &PanelState::localKeyboard),
    toggleRow(Id::LocalLhc, &PanelState::localLhc),
    toggleRow(Id::SendControllers, &PanelState::sendCc),
    toggleRow(Id::ReceiveControllers, &PanelState::receiveCc),
    toggleRow(Id::SendProgramChange, &PanelState::sendProgramChange),
    toggleRow(Id::ReceiveProgramChange, &PanelState::receiveProgramChange),
};

void sendUi(PylonSoundengine& e, Id id, std::int32_t value) {
    e.channels_.sendUi(EngineUiMessage::setting(id, value));
}

void sendRouter(PylonSoundengine& e, Code code, std::int32_t value) {
    e.channels_.sendRouter(EngineRouterMessage::ofInt(code, value));
}

// The empty callback stands for a setting that needs nothing beyond what uiSetting does itself.
void uiSetting(PylonSoundengine& e, const UiSettingRow& row) {
    uiSetting(e, row, [](std::int32_t) {});
}

// Shares its name with the step uiSettings(ApplyContext&); the number of arguments tells them
// apart.
template <std::size_t N>
void uiSettings(PylonSoundengine& e, const std::array<UiSettingRow, N>& rows) {
    for (const UiSettingRow& row : rows) uiSetting(e, row);
}

// Clock-input pulses per quarter note by "CLOCK IN PPQN" index.
constexpr std::array<float, 5> PPQN = {4.0f, 8.0f, 16.0f, 24.0f, 48.0f};

}  // namespace

void midiClockOutSettings(ApplyContext& context) {
    uiSettings(context.engine, MIDI_CLOCK_OUT);
}

void clockSourceSettings(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    uiSetting(e, selectorRow(Id::ClockSource, &PanelState::clockSource),
              [&](std::int32_t v) { sendRouter(e, Code::ClockSource, v); });
    // Only the value 1 restarts the arpeggiator's run state; switching the input off leaves that
    // state alone.
    uiSetting(e, toggleRow(Id::ArpStartStopInput, &PanelState::arpStartStopIn),
              [&](std::int32_t v) {
                  if (v == 1) e.arpeggiator().restartRunState();
              });
}

void seqStartStopIn(ApplyContext& context) {
    uiSetting(context.engine, toggleRow(Id::SeqStartStopInput, &PanelState::seqStartStopIn));
}

void clockInPpqn(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    // An index outside the table keeps the earlier rate, which is then sent again. Index 2 selects
    // 16 pulses and index 4 selects 48.
    uiSetting(e, selectorRow(Id::ClockInPpqn, &PanelState::clockInPpqn), [&](std::int32_t v) {
        if (v >= 0 && v < static_cast<std::int32_t>(PPQN.size()))
            e.clockInPpqn_ = PPQN[static_cast<std::size_t>(v)];
        e.channels_.sendRouter(EngineRouterMessage::ofFloat(Code::ClockInPpqn, e.clockInPpqn_));
    });
}

void midiOutChannels(ApplyContext& context) {
    uiSettings(context.engine, MIDI_OUT_CHANNELS);
}

void midiInSettings(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    // Echoed to the user interface and written to the note router, which routes MIDI notes by
    // them; the router takes both channels together.
    const auto setChannels = [&](std::int32_t) {
        // Reads both selectors instead of the callback's value, so a change of either channel
        // hands over the current pair.
        e.noteRouter().setInputChannels(p.midiInChannel.index_, p.multiInBChannel.index_);
    };
    uiSetting(e, toggleRow(Id::MultiMode, &PanelState::midiMultiMode),
              [&](std::int32_t v) { e.noteRouter().setMultiMode(v != 0); });
    uiSetting(e, selectorRow(Id::MidiInChannel, &PanelState::midiInChannel), setChannels);
    uiSetting(e, selectorRow(Id::MultiInBChannel, &PanelState::multiInBChannel), setChannels);
}

void midiFilterSettings(ApplyContext& context) {
    uiSettings(context.engine, MIDI_FILTERS);
}

// A new polarity is applied to the stored raw pedal level at once, without waiting for the pedal
// to move.
void sustainInPolarity(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    GlobalVirtualIncDec& setting = p.sustainInPolarity;
    onChange(e, setting, true, [&] {
        const std::int32_t polarity = setting.index_;
        e.inputs_.sustainInPolarity_ = polarity;
        GlobalVirtualToggle& pedal = p.sustainPedal;
        const std::uint8_t raw = e.inputs_.sustainPedalRaw_;
        // While incoming MIDI set the pedal last, only the polarity is stored.
        bool follow = pedal.changeOrigin_ != ORIGIN_MIDI;
        std::uint8_t down = 0;
        // Works out the pedal state the polarity implies: a raw 1 stays 1 when normal and becomes
        // 0 when inverted, while a raw 0 inverted becomes 1. When the input is ignored, down stays
        // 0, which releases a pedal whose state is 1. With another pedal state, or an unknown
        // polarity value, the pedal is left as it is.
        if (polarity == HardwareInputs::SUSTAIN_NORMAL) {
            down = raw;
        } else if (polarity == HardwareInputs::SUSTAIN_INVERTED) {
            down = raw != 0 ? 0 : 1;
        } else if (polarity != HardwareInputs::SUSTAIN_IGNORED || pedal.state_ != 1) {
            follow = false;
        }
        if (follow) e.inputs_.setSustainPedal(down);
        sendUi(e, Id::SustainInPolarity, polarity);
    });
}

void clockSettings(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    // Here the user interface is told first and the router second, the reverse of the two settings
    // below.
    onChange(e, p.clockInMode, true, [&] {
        sendUi(e, Id::ClockInMode, p.clockInMode.state_);
        sendRouter(e, Code::ClockInMode, p.clockInMode.state_);
    });
    // The router hears of the clock output and division before the user interface does.
    onChange(e, p.clockOutSource, true, [&] {
        sendRouter(e, Code::ClockOutSource, p.clockOutSource.index_);
        sendUi(e, Id::ClockOutSource, p.clockOutSource.index_);
    });
    onChange(e, p.intClockDiv, true, [&] {
        sendRouter(e, Code::InternalClockDivision, p.intClockDiv.index_);
        sendUi(e, Id::InternalClockDivision, p.intClockDiv.index_);
    });
}

void hold(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelToggle& h = e.panelState_.hold;
    // A negative result means no change, 0 timbre A, 1 timbre B and 2 both; for 2 the router gets
    // A's message before B's.
    const int changed = h.changedTimbres();
    if (changed < 0) return;
    e.callbacks_.anyButtonCallback_(&h);
    if (changed == 0 || changed == 2) sendRouter(e, Code::HoldA, h.stateA_);
    if (changed == 1 || changed == 2) sendRouter(e, Code::HoldB, h.stateB_);
    // Cleared for both timbres once the messages are out, so the same change is not sent again on
    // the next pass.
    h.clearChanged(0);
    h.clearChanged(1);
}

void uiSettings(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    uiSetting(e, toggleRow(Id::ShowParameterChanges, &PanelState::showParamChanges));
    // Sends a displayed value rather than an index or a switch state, so it builds its own message
    // instead of using a toggle or selector row.
    onChange(e, p.paramChangeTime, false, [&] {
        e.channels_.sendUi(
            EngineUiMessage::setting(Id::ParameterChangeTime, p.paramChangeTime.displayValue()));
    });
    uiSetting(e, selectorRow(Id::KnobMode, &PanelState::knobMode));
}

}  // namespace apply_steps
