/*
 * Turns changed panel buttons into callbacks, modulation-source offers and the switch into and out
 * of panel mode. Constant tables pair a member pointer to a button with what it triggers, and
 * forward, more and assign each handle one kind of row. Every path here goes through onRequest, so
 * the first push clears the flags without running anything, and a handled button does nothing
 * again until its flag is raised anew. That lets enterButton, menuButton, saveButton and
 * backButton run alone or as part of a larger step. Some steps pick table rows by position, so row
 * order matters.
 */
#include "engine/ApplyButtons.h"

#include <array>
#include <cstdint>
#include <functional>

#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"

namespace apply_steps {
namespace {

using Toggle = GlobalPanelToggle PanelState::*;
using BoolCallback = std::function<void(bool)> EngineCallbacks::*;

// A button and the callback that receives its state as a bool. Both are member pointers, so the
// tables can be constexpr and are resolved against the engine when a row is run.
struct ForwardRow {
    Toggle button;
    BoolCallback callback;
};

// A button and the fixed number it reports. The table's user decides the type: more casts it to
// MoreButton, and the loop in pageButtons casts it to ProgStateButton.
struct FixedArgumentRow {
    Toggle button;
    std::int32_t argument;
};

// Buttons whose state goes to one callback, true while held.
constexpr std::array<ForwardRow, 3> ENTER_SAVE_COPY = {{
    {&PanelState::enterButton, &EngineCallbacks::enterButtonCallback_},
    {&PanelState::saveButton, &EngineCallbacks::saveButtonCallback_},
    {&PanelState::copyButton, &EngineCallbacks::copyButtonCallback_},
}};

// Walked in order by softButtons, so soft button 0 is reported first when several change in the
// same pass.
constexpr std::array<ForwardRow, 4> SOFT = {{
    {&PanelState::soft0Button, &EngineCallbacks::softButton0Callback_},
    {&PanelState::soft1Button, &EngineCallbacks::softButton1Callback_},
    {&PanelState::soft2Button, &EngineCallbacks::softButton2Callback_},
    {&PanelState::soft3Button, &EngineCallbacks::softButton3Callback_},
}};

// These callbacks get the button state as well, so a page or compare button reports its release as
// false.
constexpr std::array<ForwardRow, 4> PAGE_FORWARDS = {{
    {&PanelState::pageUpButton, &EngineCallbacks::pageIncButtonCallback_},
    {&PanelState::pageDownButton, &EngineCallbacks::pageDecButtonCallback_},
    {&PanelState::panelCompareButton, &EngineCallbacks::compareButtonCallback_},
    {&PanelState::panelInitButton, &EngineCallbacks::initButtonCallback_},
}};

// Buttons that call moreButtonCallback_ with their fixed value on every change.
constexpr std::array<FixedArgumentRow, 4> SERVICE_MORE = {{
    {&PanelState::midiButton, 19},
    {&PanelState::cvButton, 20},
    {&PanelState::menuButton, 21},
    {&PanelState::tuningButton, 22},
}};

// The numbers 0 to 18 here and 19 to 22 in SERVICE_MORE share one callback and must not overlap.
// They are cast straight to MoreButton, so they have to stay in step with that enum.
constexpr std::array<FixedArgumentRow, 19> SECTION_MORE = {{
    {&PanelState::lfo1MoreButton, 0},          {&PanelState::lfo2MoreButton, 1},
    {&PanelState::pitchLfoMoreButton, 2},      {&PanelState::modOscMoreButton, 3},
    {&PanelState::osc1MoreButton, 4},          {&PanelState::osc2MoreButton, 5},
    {&PanelState::assignMoreButton, 6},        {&PanelState::clockMoreButton, 7},
    {&PanelState::mixerMoreButton, 8},         {&PanelState::arpMoreButton, 9},
    {&PanelState::seqMoreButton, 10},          {&PanelState::filtersMoreButton, 11},
    {&PanelState::filterEgMoreButton, 12},     {&PanelState::ampEgMoreButton, 13},
    {&PanelState::voiceControlMoreButton, 14}, {&PanelState::chordMoreButton, 15},
    {&PanelState::vcaMoreButton, 16},          {&PanelState::delayMoreButton, 17},
    {&PanelState::outputMoreButton, 18},
}};

// Program-state buttons and the ProgStateButton each reports.
constexpr std::array<FixedArgumentRow, 6> PROG_STATE = {{
    {&PanelState::progBankButton, 0},
    {&PanelState::progPatchButton, 1},
    {&PanelState::progModMapButton, 2},
    {&PanelState::progArpButton, 3},
    {&PanelState::progSeqButton, 4},
    {&PanelState::progStepButton, 5},
}};

// An assign button with its source's polarity setting, per timbre or global, and the
// unipolar row (the bipolar row is the next one).
struct AssignRow {
    Toggle button;
    // Read for the displayed timbre, and only when globalPolarity is null.
    VirtualToggle PanelState::*timbrePolarity;
    GlobalVirtualToggle PanelState::*globalPolarity;
    // The next number must be the same source's bipolar row, because assignSource adds 1 to reach
    // it.
    std::uint8_t unipolarRow;
};

// Unipolar rows 1, 3 and 5 leave 2, 4 and 6 for the bipolar forms. With polarity on for the
// displayed timbre, the second LFO's button offers row 4.
constexpr std::array<AssignRow, 3> LFO_ASSIGN = {{
    {&PanelState::lfo1AssignButton, &PanelState::lfo1DefaultAssignPolarity, nullptr, 1},
    {&PanelState::lfo2AssignButton, &PanelState::lfo2DefaultAssignPolarity, nullptr, 3},
    {&PanelState::pitchLfoAssignButton, &PanelState::pitchLfoDefaultAssignPolarity, nullptr, 5},
}};

// The source assign buttons in pass order; a fixed source has no polarity setting.
struct SourceAssignRow {
    // With a fixed source, only the button of this part is used; its null pointers and row 0 are
    // never looked at.
    AssignRow assign;
    std::uint8_t fixedSource;  // 0 when the row has a polarity setting
};

// Row numbers skip wherever a bipolar form exists: 16, 18, 20 and 22 are followed by their bipolar
// rows 17, 19, 21 and 23, which are reached through the polarity setting.
constexpr std::array<SourceAssignRow, 12> SOURCE_ASSIGN = {{
    {{&PanelState::filterEgAssignButton, nullptr, nullptr, 0}, 9},
    {{&PanelState::ampEgAssignButton, nullptr, nullptr, 0}, 10},
    {{&PanelState::assignModKbButton, nullptr, nullptr, 0}, 11},
    {{&PanelState::assignModVelButton, nullptr, nullptr, 0}, 14},
    {{&PanelState::assignModAfterPressureButton, nullptr, nullptr, 0}, 15},
    {{&PanelState::assignModMacroButton, &PanelState::macroDefaultAssignPolarity, nullptr, 16}, 0},
    {{&PanelState::assignModModWheelButton, &PanelState::modWheelDefaultAssignPolarity, nullptr,
      18},
     0},
    {{&PanelState::assignModExpButton, nullptr, nullptr, 0}, 30},
    {{&PanelState::gLfo1AssignButton, nullptr, &PanelState::gLfo1DefaultAssignPolarity, 20}, 0},
    {{&PanelState::gLfo2AssignButton, nullptr, &PanelState::gLfo2DefaultAssignPolarity, 22}, 0},
    {{&PanelState::gEg1AssignButton, nullptr, nullptr, 0}, 24},
    {{&PanelState::gEg2AssignButton, nullptr, nullptr, 0}, 25},
}};

// The state is read when the work runs, so the callback gets true for any nonzero state and false
// for zero.
void forward(PylonSoundengine& e, const ForwardRow& row) {
    GlobalPanelToggle& b = e.panelState_.*row.button;
    onRequest(e, b, true, [&] { (e.callbacks_.*row.callback)(b.state_ != 0); });
}

// The state is not looked at: a release that raises the changed flag calls the callback just as a
// press does.
void more(PylonSoundengine& e, const FixedArgumentRow& row) {
    onRequest(e, e.panelState_.*row.button, true,
              [&] { e.callbacks_.moreButtonCallback_(static_cast<MoreButton>(row.argument)); });
}

// The row offered by an assign button with a polarity setting: bipolar while it is on.
std::uint8_t assignSource(const PanelState& p, const AssignRow& row) {
    // Stays false when the row has neither setting, so the unipolar row is the default.
    bool bipolar = false;
    if (row.globalPolarity != nullptr) {
        bipolar = (p.*row.globalPolarity).state_ != 0;
    } else if (row.timbrePolarity != nullptr) {
        // A display timbre other than A or B counts as off.
        const int t = p.displayTimbre_;
        if (t == 0) bipolar = (p.*row.timbrePolarity).stateA_ != 0;
        if (t == 1) bipolar = (p.*row.timbrePolarity).stateB_ != 0;
    }
    // For the macro button, row 16 becomes 17 when its polarity is on for the displayed timbre.
    return static_cast<std::uint8_t>(row.unipolarRow + (bipolar ? 1 : 0));
}

// A nonzero fixedSource wins over the polarity lookup. The velocity button therefore offers 14
// whatever the settings are, while the mod wheel button offers 18 or 19.
void assign(PylonSoundengine& e, const AssignRow& row, std::uint8_t fixedSource) {
    GlobalPanelToggle& b = e.panelState_.*row.button;
    onRequest(e, b, true, [&] {
        // Source offers happen on state 1 only. The return leaves just the lambda, so a release
        // still reaches the any-button callback and still has its flag cleared.
        if (b.state_ != 1) return;
        e.offerAssignSource(fixedSource != 0 ? fixedSource : assignSource(e.panelState_, row));
    });
}

}  // namespace

// Runs in the order enter, MIDI, CV, menu, tuning, save, copy. Enter and save go through their own
// steps, so both routes behave alike.
void panelButtons(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    enterButton(context);
    for (const FixedArgumentRow& row : SERVICE_MORE) more(e, row);
    saveButton(context);
    forward(e, ENTER_SAVE_COPY[2]);
}

void enterButton(ApplyContext& context) {
    forward(context.engine, ENTER_SAVE_COPY[0]);
}

// Index 2 is the menu row of SERVICE_MORE; reordering that table would make this step report
// another button.
void menuButton(ApplyContext& context) {
    more(context.engine, SERVICE_MORE[2]);
}

void saveButton(ApplyContext& context) {
    forward(context.engine, ENTER_SAVE_COPY[1]);
}

// The callback takes no argument, so it cannot tell a press from a release.
void backButton(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    onRequest(e, e.panelState_.backButton, true, [&] { e.callbacks_.backButtonCallback_(); });
}

void softButtons(ApplyContext& context) {
    for (const ForwardRow& row : SOFT) forward(context.engine, row);
}

// The 0 means no fixed source, which sends these rows through the polarity lookup.
void lfoAssignButtons(ApplyContext& context) {
    for (const AssignRow& row : LFO_ASSIGN) assign(context.engine, row, 0);
}

void sourceAssignButtons(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    for (const SourceAssignRow& row : SOURCE_ASSIGN) assign(e, row.assign, row.fixedSource);
}

// Callbacks run in table order: section buttons, page, compare and init, then back, chord learn
// and the program-state buttons.
void pageButtons(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    for (const FixedArgumentRow& row : SECTION_MORE) more(e, row);
    for (const ForwardRow& row : PAGE_FORWARDS) forward(e, row);
    backButton(context);
    onRequest(e, p.chordLearnButton, true, [&] { e.callbacks_.chordLearnCallback_(); });
    for (const FixedArgumentRow& row : PROG_STATE) {
        onRequest(e, p.*row.button, true, [&] {
            e.callbacks_.progStateButtonCallback_(static_cast<ProgStateButton>(row.argument));
        });
    }
}

void progStepButtons(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    for (int i = 0; i < static_cast<int>(e.panelState_.stepButton.size()); ++i) {
        // The index is set before the frame runs, and the lambda reads it back from the context.
        context.index = i;
        GlobalPanelToggle& b = e.panelState_.stepButton[static_cast<std::size_t>(i)];
        onRequest(e, b, true,
                  [&] { e.callbacks_.progStepButtonCallback_(context.index, b.state_ != 0); });
    }
    // Put back to 0 so that a later step using the same context does not inherit the last button's
    // index.
    context.index = 0;
}

// Compares the button with panelModeOn_ and acts on a real change of mode only. A repeated on does
// not overwrite the sound held in the slot. After patchRecall has set panelModeOn_ to 0, the
// button going off does not bring the slot back over the recalled patch.
void panelButton(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    GlobalPanelToggle& b = p.panelButton;
    onRequest(e, b, true, [&] {
        const std::uint8_t s = b.state_ != 0 ? 1 : 0;
        // Called before the sound is stored or recalled, while panelModeOn_ still holds the old
        // mode.
        e.callbacks_.panelButtonCallback_(s != 0);
        if (s == 1 && e.panelModeOn_ == 0) {
            // Must come before the pots are forced, so the slot holds the sound as it was before
            // the pot positions replace it.
            p.storeCurrentToSlot(PANEL_SLOT);
            // Every pot applies itself once at its current position on the next scan.
            for (auto& [input, knob] : p.globalPotMap_) knob->forceUpdate_ = 1;
            for (auto& [input, knob] : p.timbrePotMap_) knob->forceUpdate_ = 1;
            e.timbreChangePending_.store(1);
        } else if (s == 0 && e.panelModeOn_ == 1) {
            p.recallSlotToTimbre(PANEL_SLOT, 2);
        }
        // Written last because both branches above compare against the previous mode.
        e.panelModeOn_ = s;
    });
}

}  // namespace apply_steps
