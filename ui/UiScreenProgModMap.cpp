/*
 * Draws and edits one modulation slot of the shown timbre with LVGL labels, and hands the inputs
 * that depend on the page's mode to the current state object. Values live in PanelState, not here.
 * A change arrives through the engine callback, which only raises a flag per field; update() later
 * takes each flag, reads the element for the current slot and timbre, and rewrites its label.
 * Focus events point the engine's data knob at the matching element, so the focus has to be
 * renewed whenever the slot changes. Edits made here write both timbres when linked, the shown one
 * otherwise.
 */
#include "ui/UiScreenProgModMap.h"

#include <cmath>
#include <cstdio>

#include "elements/PanelState.h"
#include "engine/ModMapRows.h"
#include "engine/PylonSoundengine.h"
#include "ui/PylonUiMain.h"
#include "ui/UiModMapTexts.h"
#include "ui/UiPatchActions.h"
#include "ui/UiScreenProgSavePatch.h"
#include "ui/UiStateModMap.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int FOCUS_STYLE = 17;
// Indexed by the current destination, giving the next: 0 to 1, 1 to 2, 2 to 3, 3 back to 0. Value
// 4 is not reached by stepping but also leads to 0.
constexpr int NEXT_FUNCTION_DEST[5] = {1, 2, 3, 0, 0};  // NONE, SOURCE, CNTRL, BOTH, BOTH
// Functions 1 to 13 show a parameter and let FUNC DEST step; from 14 on the parameter is hidden
// and the function destination stays fixed.
constexpr int FIRST_TWO_INPUT_FUNCTION = 14;
constexpr int LAST_PARAMETER_FUNCTION = 13;
// Source indexes from here up count as global when the timbre letter is chosen.
constexpr int FIRST_GLOBAL_SOURCE = 20;

// Pixel position and size, relative to the screen object.
struct BoxPlace {
    int x, y, w, h;
};
// In the encoder's order: source, function, function parameter, controller, controller
// amount, destination, depth.
constexpr std::array<BoxPlace, UiScreenProgModMap::FIELD_COUNT> BOXES = {{{14, 13, 58, 39},
                                                                          {75, 13, 59, 21},
                                                                          {75, 37, 59, 15},
                                                                          {137, 13, 59, 21},
                                                                          {137, 37, 59, 15},
                                                                          {199, 13, 55, 21},
                                                                          {199, 37, 55, 15}}};

// The fields shown as a number rather than a name; they take a different label style.
bool isKnobField(UiScreenProgModMap::Field f) {
    return f == UiScreenProgModMap::FUNCTION_PARAMETER ||
           f == UiScreenProgModMap::CONTROLLER_AMOUNT || f == UiScreenProgModMap::DEPTH;
}

void setHidden(lv_obj_t* object, bool hidden) {
    if (hidden)
        lv_obj_add_flag(object, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_clear_flag(object, LV_OBJ_FLAG_HIDDEN);
}

}  // namespace

// Builds the states, then the widgets from back to front: LVGL draws siblings in creation order,
// so the background has to come before the frame, lines and boxes. Setting every dirty flag at the
// end makes the first update() fill in the labels, which start out empty.
UiScreenProgModMap::UiScreenProgModMap(const ui_screen_construction_args_t& args,
                                       UiScreenProgSavePatch& save)
    : UiScreenProgBase(args), savePatchScreen_(save) {
    setState(ProgModMapMode::Normal, std::make_unique<UiStateModMapNormal>(this));
    setState(ProgModMapMode::InitHeldDown, std::make_unique<UiStateModMapInitHeldDown>(this));
    setState(ProgModMapMode::InitingEntireModMap,
             std::make_unique<UiStateModMapInitingEntireModMap>(this));
    setState(ProgModMapMode::InitingElsewhere,
             std::make_unique<UiStateModMapInitingElsewhere>(this));
    setState(ProgModMapMode::CopySelectingDest,
             std::make_unique<UiStateModMapCopySelectingDest>(this));
    setState(ProgModMapMode::CopyWaitingForConfirm,
             std::make_unique<UiStateModMapCopyWaitingForConfirm>(this));
    // The three quick-assign modes share one class and differ only in the field they are given.
    setState(ProgModMapMode::QuickAssignSource,
             std::make_unique<UiStateModMapQuickAssign>(this, SOURCE));
    setState(ProgModMapMode::QuickAssignController,
             std::make_unique<UiStateModMapQuickAssign>(this, CONTROLLER));
    setState(ProgModMapMode::QuickAssignDestination,
             std::make_unique<UiStateModMapQuickAssign>(this, DESTINATION));

    makeSoftButton(0, 42);  // "SOLO"
    makeSoftButton(1, 44);  // "FUNC DEST"
    makeSoftButton(2, 43);  // "G MOD EDIT"
    makeSoftButton(3, 45);  // "MUTE"
    background_ = std::make_unique<UiComponentV9Rect<256, 54>>(screenObject_);
    background_->setPos(0, 0);
    slotFrame_ = lv_obj_create(screenObject_);
    styleManager_->addStyle(slotFrame_, 11);
    lv_obj_set_size(slotFrame_, 12, 52);
    lv_obj_set_pos(slotFrame_, 1, 1);
    // Nothing scrolls in it; the theme's padding, wider than the frame, would draw a scroll bar.
    lv_obj_set_scrollbar_mode(slotFrame_, LV_SCROLLBAR_MODE_OFF);
    slotLabel_ = makeLabel(3, 21, 5);
    styleManager_->addStyle(slotLabel_, 13);
    lv_obj_set_size(slotLabel_, 7, 24);
    lv_label_set_long_mode(slotLabel_, LV_LABEL_LONG_WRAP);
    // LVGL keeps the pointer to a static text instead of copying it, so the buffer is a member
    // that lives as long as the label.
    lv_label_set_text_static(slotLabel_, slotText_.data());

    constexpr std::array<std::array<lv_point_t, 2>, 5> LINES = {{{{{13, 11}, {255, 11}}},
                                                                 {{{74, 35}, {255, 35}}},
                                                                 {{{0, 0}, {0, 52}}},
                                                                 {{{0, 0}, {0, 52}}},
                                                                 {{{0, 0}, {0, 52}}}}};
    constexpr std::array<lv_point_t, 5> LINE_PLACES = {
        {{0, 0}, {0, 0}, {73, 1}, {135, 1}, {197, 1}}};
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // lv_line_set_points keeps the pointer too, so the points are copied from the local table
        // into a member before they are handed over.
        linePoints_[i] = LINES[i];
        lv_obj_t* line = lv_line_create(screenObject_);
        styleManager_->addStyle(line, 14);
        lv_line_set_points(line, linePoints_[i].data(), 2);
        lv_obj_set_pos(line, LINE_PLACES[i].x, LINE_PLACES[i].y);
        lines_[i] = line;
    }
    // The array order is source, controller, function, destination, which differs from the order
    // on screen; redraw() relies on it to pair each header with its text.
    headers_[0] = makeLabel(29, 3, 2);   // source
    headers_[1] = makeLabel(155, 3, 2);  // controller
    headers_[2] = makeLabel(78, 3, 2);   // function
    functionDestLabel_ = makeLabel(102, 3, 2);
    headers_[3] = makeLabel(217, 3, 2);  // destination
    timbreLabel_ = makeLabel(5, 3, 2);
    styleManager_->addStyle(timbreLabel_, 13);
    lv_label_set_text_static(timbreLabel_, "A");

    for (int f = 0; f < FIELD_COUNT; ++f) {
        FieldView& view = fields_[static_cast<std::size_t>(f)];
        const BoxPlace& place = BOXES[static_cast<std::size_t>(f)];
        // The view's address becomes the event's user data below, so it must point into the member
        // array and not at a copy.
        view.screen = this;
        view.field = static_cast<Field>(f);
        view.box = lv_obj_create(screenObject_);
        styleManager_->addStyle(view.box, 18);
        lv_obj_set_size(view.box, place.w, place.h);
        lv_obj_set_pos(view.box, place.x, place.y);
        lv_obj_set_scrollbar_mode(view.box, LV_SCROLLBAR_MODE_OFF);
        view.label = lv_label_create(view.box);
        styleManager_->addStyle(view.label, isKnobField(view.field) ? 4 : 3);
        // Applies only while LVGL marks the label focused. The box has no focus of its own, so
        // onFieldEvent adds and removes its look by hand.
        styleManager_->addStyleForSelector(view.label, FOCUS_STYLE, LV_STATE_FOCUSED);
        lv_obj_set_width(view.label, 56);
        lv_label_set_long_mode(view.label, LV_LABEL_LONG_WRAP);
        lv_obj_set_style_text_align(view.label, LV_TEXT_ALIGN_CENTER, 0);
        lv_obj_align(view.label, LV_ALIGN_CENTER, view.field == DESTINATION ? 2 : 0, 0);
        lv_label_set_text_static(view.label, "");
        // Registered before the label joins the group: LVGL focuses the first object added to an
        // empty group at once, and the handler then already needs the view's screen, field and
        // box.
        lv_obj_add_event_cb(view.label, onFieldEvent, LV_EVENT_FOCUSED, &view);
        lv_obj_add_event_cb(view.label, onFieldEvent, LV_EVENT_DEFOCUSED, &view);
        // Labels join in Field order, which is the order the encoder walks them.
        lv_group_add_obj(group_, view.label);
    }
    corner_ = lv_obj_create(screenObject_);
    styleManager_->addStyle(corner_, 12);
    lv_obj_set_size(corner_, 1, 1);
    lv_obj_set_pos(corner_, 253, 51);

    if (engine_ != nullptr) {
        // The change's number is used directly as an index into the dirty flags, so the engine's
        // ModMapChange order must match ModMapField.
        engine_->callbacks_.modMapChangeCallback_ = [this](ModMapChange change) {
            onModMapChange(static_cast<int>(change));
        };
    }
    setAllDirty();
}

// The states go before the focus group, whose deletion still reports the focused label.
UiScreenProgModMap::~UiScreenProgModMap() {
    // Each label has the handler registered twice, for focus and for defocus. One call removes one
    // registration, so the loop runs until none is left.
    for (FieldView& view : fields_) {
        while (lv_obj_remove_event_cb(view.label, onFieldEvent)) {
        }
    }
}

lv_obj_t* UiScreenProgModMap::makeLabel(int x, int y, int style) {
    lv_obj_t* label = lv_label_create(screenObject_);
    styleManager_->addStyle(label, style);
    lv_obj_set_pos(label, x, y);
    lv_label_set_text_static(label, "");
    return label;
}

void UiScreenProgModMap::setAllDirty() {
    for (auto& flag : dirty_) flag.store(true, std::memory_order_release);
}

// Runs in the engine thread, so it touches no widget and only raises the atomic flag for the pump
// thread. Numbers outside 0..10 are ignored.
void UiScreenProgModMap::onModMapChange(int change) {
    if (change >= 0 && change < MOD_MAP_FIELD_COUNT) {
        dirty_[static_cast<std::size_t>(change)].store(true, std::memory_order_release);
    }
}

// Gives 0 without a panel state. The value is not checked here, so callers that index by timbre
// first test for 0 or 1.
int UiScreenProgModMap::displayTimbre() const {
    return panelState_ != nullptr ? panelState_->displayTimbre_.load() : 0;
}

bool UiScreenProgModMap::linked() const {
    return panelState_ != nullptr && panelState_->linkedEdit_.load();
}

// Returns the panel element behind a field, or null without a panel state, for a slot outside
// 0..15, or for FIELD_COUNT, which focusedField() gives when no value label has the focus.
BaseElement* UiScreenProgModMap::fieldElement(Field field, int slot) const {
    if (panelState_ == nullptr || slot < 0 || slot >= SLOTS) return nullptr;
    const auto n = static_cast<std::size_t>(slot);
    PanelState& p = *panelState_;
    switch (field) {
        case SOURCE:
            return &p.modMapSource[n];
        case FUNCTION:
            return &p.modMapFunction[n];
        case FUNCTION_PARAMETER:
            return &p.modMapFunctionParameter[n];
        case CONTROLLER:
            return &p.modMapController[n];
        case CONTROLLER_AMOUNT:
            return &p.modMapControllerAmount[n];
        case DESTINATION:
            return &p.modMapDest[n];
        case DEPTH:
            return &p.modMapFunctionDepth[n];
        default:
            return nullptr;
    }
}

// --- Field display ---

void UiScreenProgModMap::update() {
    drawFields();
    currentState()->update();
}

void UiScreenProgModMap::drawFields() {
    if (panelState_ == nullptr) return;
    auto take = [this](ModMapField f) {
        // The flag is cleared before the value is read. A change arriving during the drawing
        // raises it again and is drawn by the next update; clearing it afterwards could lose that
        // change.
        return dirty_[static_cast<std::size_t>(f)].exchange(false, std::memory_order_acq_rel);
    };
    PanelState& p = *panelState_;
    const int t = displayTimbre();
    const bool valid = t == 0 || t == 1;
    const auto n = static_cast<std::size_t>(currentSlot_.load());
    // A shown timbre other than 0 or 1 reads as index 0 instead of reaching into the element.
    auto index = [&](VirtualIncDec& e) { return valid ? e.index(t) : 0; };
    if (take(ModMapField::Slot)) {
        std::snprintf(slotText_.data(), slotText_.size(), "%d", static_cast<int>(n) + 1);
        lv_label_set_text_static(slotLabel_, slotText_.data());
    }
    if (take(ModMapField::Source)) {
        drawChoice(SOURCE, modMapSourceText(index(p.modMapSource[n])));
        // The letter depends on both source and destination, so a change of either one redraws it.
        drawTimbreLetter();
    }
    if (take(ModMapField::Controller)) {
        drawChoice(CONTROLLER, modMapControllerText(index(p.modMapController[n])));
    }
    if (take(ModMapField::ControllerAmount)) {
        drawKnob(CONTROLLER_AMOUNT, ModMapField::ControllerAmount, true);
    }
    if (take(ModMapField::FunctionDest)) {
        const int id = modMapFunctionDestText(index(p.modMapFunctionDest[n]));
        lv_label_set_text_static(functionDestLabel_, localizer_->lookup(id));
    }
    if (take(ModMapField::Function)) {
        const int function = index(p.modMapFunction[n]);
        drawChoice(FUNCTION, modMapFunctionText(function));
        // Only functions 1 to 13 have a parameter: 0 and 14 hide the number, 5 shows it. The box
        // stays visible, and the hidden label keeps its text up to date.
        const bool parameter = function >= 1 && function <= LAST_PARAMETER_FUNCTION;
        setHidden(fields_[FUNCTION_PARAMETER].label, !parameter);
    }
    if (take(ModMapField::FunctionParameter)) {
        drawKnob(FUNCTION_PARAMETER, ModMapField::FunctionParameter, false);
    }
    if (take(ModMapField::Destination)) {
        drawChoice(DESTINATION, modMapDestinationText(index(p.modMapDest[n])));
        drawTimbreLetter();
    }
    if (take(ModMapField::Depth)) drawKnob(DEPTH, ModMapField::Depth, true);
    if (take(ModMapField::Solo)) syncToggleButton(0, ModMapField::Solo);
    if (take(ModMapField::Mute)) syncToggleButton(3, ModMapField::Mute);
}

// The label keeps the pointer that lookup() returns, so that string has to outlive its display.
void UiScreenProgModMap::drawChoice(Field field, int textId) {
    lv_label_set_text_static(fields_[field].label,
                             localizer_->lookup(static_cast<unsigned>(textId)));
}

// Prints the knob's value for the shown timbre times 100 with two decimals: 0.25 becomes "25.00".
// A kind other than controller amount or function parameter reads the depth knob.
void UiScreenProgModMap::drawKnob(Field field, ModMapField kind, bool threshold) {
    const int t = displayTimbre();
    const auto n = static_cast<std::size_t>(currentSlot_.load());
    float shown = 0.0f;
    if (panelState_ != nullptr && (t == 0 || t == 1)) {
        PanelState& p = *panelState_;
        VirtualCoarseFineKnob& knob =
            kind == ModMapField::ControllerAmount    ? p.modMapControllerAmount[n]
            : kind == ModMapField::FunctionParameter ? p.modMapFunctionParameter[n]
                                                     : p.modMapFunctionDepth[n];
        const float d = knob.timbreDisplayValue(t);
        // Amounts are kept in steps of 0.0001: a smaller one reads as none.
        shown = threshold && std::fabs(d) < 0.00005f ? 0.0f : d * 100.0f;
    }
    // One buffer per number field, since the labels keep pointing at their text; a shared buffer
    // would change the other labels' contents as well.
    const std::size_t buffer = field == CONTROLLER_AMOUNT ? 0 : field == FUNCTION_PARAMETER ? 1 : 2;
    std::snprintf(knobTexts_[buffer].data(), knobTexts_[buffer].size(), "%.2f",
                  static_cast<double>(shown));
    lv_label_set_text_static(fields_[field].label, knobTexts_[buffer].data());
}

void UiScreenProgModMap::drawTimbreLetter() {
    const int t = displayTimbre();
    if (panelState_ == nullptr || (t != 0 && t != 1)) return;
    const auto n = static_cast<std::size_t>(currentSlot_.load());
    // "G" needs both a global destination and a source index of at least 20. With source 19 the
    // letter stays A or B even if the destination is global.
    const bool global = modMapDestIsGlobal(panelState_->modMapDest[n].index(t)) &&
                        panelState_->modMapSource[n].index(t) >= FIRST_GLOBAL_SOURCE;
    lv_label_set_text_static(timbreLabel_, global ? "G" : (t == 0 ? "A" : "B"));
}

// Makes the soft button follow the stored toggle of the shown timbre, so changes made elsewhere
// show too. An invalid timbre shows it released.
void UiScreenProgModMap::syncToggleButton(int button, ModMapField kind) {
    const int t = displayTimbre();
    bool on = false;
    if (panelState_ != nullptr && (t == 0 || t == 1)) {
        const auto n = static_cast<std::size_t>(currentSlot_.load());
        VirtualToggle& toggle =
            kind == ModMapField::Solo ? panelState_->modMapSolo[n] : panelState_->modMapMute[n];
        on = toggle.state(t) != 0;
    }
    setSoftButtonPressed(button, on);
}

// Sets only the column headers; the value labels get their texts through the dirty flags.
void UiScreenProgModMap::redraw() {
    constexpr std::array<int, 4> HEADERS = {595, 596, 597, 598};
    for (std::size_t i = 0; i < HEADERS.size(); ++i) {
        lv_label_set_text_static(headers_[i], localizer_->lookup(HEADERS[i]));
    }
}

// --- Focus ---

void UiScreenProgModMap::onFieldEvent(lv_event_t* event) {
    // Registered for two event codes only, so whatever is not a focus event is a defocus.
    auto* view = static_cast<FieldView*>(lv_event_get_user_data(event));
    UiScreenProgModMap& s = *view->screen;
    if (lv_event_get_code(event) == LV_EVENT_FOCUSED) {
        s.onFieldFocused(view->field);
    } else {
        s.styleManager_->removeStyleForSelector(view->box, FOCUS_STYLE, LV_STATE_DEFAULT);
        s.currentState()->onFieldDefocused();
    }
}

void UiScreenProgModMap::onFieldFocused(Field field) {
    const int slot = currentSlot_.load();
    // A linked edit starts from two equal slots: the engine copies the shown one over first.
    if (panelState_ != nullptr && slotDiffers(slot)) {
        panelState_->modMapSlotDiffers_[static_cast<std::size_t>(slot)].store(1);
    }
    // From here the data knob edits this field's element in the current slot. The element is fixed
    // at this moment, which is why a slot change has to send the focus event again.
    if (engine_ != nullptr) engine_->encoderTarget_.store(fieldElement(field, slot));
    styleManager_->addStyleForSelector(fields_[field].box, FOCUS_STYLE, LV_STATE_DEFAULT);
}

UiScreenProgModMap::Field UiScreenProgModMap::focusedField() const {
    lv_obj_t* focused = lv_group_get_focused(group_);
    for (const FieldView& view : fields_) {
        if (view.label == focused) return view.field;
    }
    return FIELD_COUNT;
}

// Picks the focus for a newly shown slot: a pending controller request comes first, then the
// source field if the slot is empty, otherwise the field already focused.
void UiScreenProgModMap::focusForSlot() {
    lv_obj_t* target = lv_group_get_focused(group_);
    // The exchange takes the request as it reads it, so it moves the focus once and not again at
    // the next slot.
    if (controllerAssignRequest_.exchange(0) != 0) {
        target = fields_[CONTROLLER].label;
    } else if (panelState_ != nullptr &&
               panelState_->isModMapSlotEmpty(displayTimbre(), currentSlot_.load())) {
        target = fields_[SOURCE].label;
    }
    // Focusing the focused label again sends it the focus event: the data knob's element
    // follows the slot.
    if (target != nullptr) lv_group_focus_obj(target);
}

void UiScreenProgModMap::selectSlot(int slot) {
    if (slot < 0 || slot >= SLOTS) return;
    // Stored before the focus is set, because the focus handler reads the current slot to find the
    // knob's element.
    currentSlot_.store(slot);
    focusForSlot();
    // The narrow label wraps a two-digit number onto two lines, so it starts higher: slot 8 shows
    // "9" at y 21, slot 9 shows "10" at y 15.
    lv_obj_set_pos(slotLabel_, 3, slot < 9 ? 21 : 15);
    setAllDirty();
}

// --- Slot operations ---

bool UiScreenProgModMap::slotDiffers(int slot) const {
    if (panelState_ == nullptr || slot < 0 || slot >= SLOTS) return false;
    PanelState& p = *panelState_;
    const auto n = static_cast<std::size_t>(slot);
    for (VirtualIncDec* e : {&p.modMapSource[n], &p.modMapController[n], &p.modMapFunction[n],
                             &p.modMapFunctionDest[n], &p.modMapDest[n]}) {
        if (e->index(0) != e->index(1)) return true;
    }
    for (VirtualCoarseFineKnob* k :
         {&p.modMapControllerAmount[n], &p.modMapFunctionParameter[n], &p.modMapFunctionDepth[n]}) {
        // Compares the sums, so value 0.5 with offset 0 equals value 0.25 with offset 0.25.
        if (k->value(0) + k->offset(0) != k->value(1) + k->offset(1)) return true;
    }
    return false;
}

void UiScreenProgModMap::unifySlot() {
    const int t = displayTimbre();
    const int slot = currentSlot_.load();
    if (panelState_ == nullptr || (t != 0 && t != 1) || !slotDiffers(slot)) return;
    // 1 - t is the other timbre: the shown one is the source and is left as it is, the other one
    // is overwritten.
    panelState_->copyModMapSlot(t, 1 - t, slot, slot);
}

void UiScreenProgModMap::initCurrentSlot() {
    if (panelState_ == nullptr) return;
    const int t = displayTimbre();
    const int slot = currentSlot_.load();
    // A linked edit resets both timbres whichever is shown; otherwise only the shown one, and
    // nothing if that is neither 0 nor 1.
    if (linked())
        panelState_->initModMapSlotBoth(slot);
    else if (t == 0 || t == 1)
        panelState_->initModMapSlot(t, slot);
}

// SOLO: a plain press makes the slot the only soloed one, or clears every solo when it was
// soloed; with SHIFT the press adds or removes this slot alone. Soloing unmutes.
void UiScreenProgModMap::solo() {
    if (panelState_ == nullptr) return;
    PanelState& p = *panelState_;
    const int t = displayTimbre();
    const int slot = currentSlot_.load();
    const auto n = static_cast<std::size_t>(slot);
    const bool shift = p.shiftButton.state_ != 0;
    const bool isLinked = linked();
    // An invalid shown timbre stops only an unlinked edit, which would have no target; a linked
    // one writes both timbres anyway.
    if (!isLinked && t != 0 && t != 1) return;
    const int target = isLinked ? TIMBRE_BOTH : t;
    if (isLinked) unifySlot();
    const bool on = (t == 0 || t == 1) && p.modMapSolo[n].state(t) != 0;
    // With slots 2 and 5 soloed and 5 current, a plain press clears both, while SHIFT clears 5 and
    // leaves 2 soloed.
    if (on) {
        for (int i = 0; i < SLOTS; ++i) {
            if (!shift || i == slot)
                p.modMapSolo[static_cast<std::size_t>(i)].setTimbreState(target, 0);
        }
        return;
    }
    // Same two solos with slot 7 current: a plain press clears 2 and 5 before soloing 7, while
    // SHIFT leaves all three soloed.
    if (!shift) {
        for (int i = 0; i < SLOTS; ++i) {
            if (i != slot) p.modMapSolo[static_cast<std::size_t>(i)].setTimbreState(target, 0);
        }
    }
    p.modMapSolo[n].setTimbreState(target, 1);
    // Written only when the mute is really set, so an unmuted slot gets no extra change.
    if ((t == 0 || t == 1) && p.modMapMute[n].state(t) != 0)
        p.modMapMute[n].setTimbreState(target, 0);
}

// MUTE: on or off for the slot; muting un-solos it.
void UiScreenProgModMap::mute() {
    if (panelState_ == nullptr) return;
    PanelState& p = *panelState_;
    const int t = displayTimbre();
    const auto n = static_cast<std::size_t>(currentSlot_.load());
    const bool isLinked = linked();
    if (!isLinked && t != 0 && t != 1) return;
    const int target = isLinked ? TIMBRE_BOTH : t;
    if (isLinked) unifySlot();
    const bool valid = t == 0 || t == 1;
    if (valid && p.modMapMute[n].state(t) != 0) {
        p.modMapMute[n].setTimbreState(target, 0);
        return;
    }
    p.modMapMute[n].setTimbreState(target, 1);
    // Only this slot's solo is cleared; solos on other slots stay.
    if (valid && p.modMapSolo[n].state(t) != 0) p.modMapSolo[n].setTimbreState(target, 0);
}

// FUNC DEST: NONE, SOURCE, CNTRL, BOTH, NONE; a two-input function keeps its destination.
void UiScreenProgModMap::stepFunctionDest() {
    if (panelState_ == nullptr) return;
    PanelState& p = *panelState_;
    const int t = displayTimbre();
    const bool isLinked = linked();
    if (!isLinked && t != 0 && t != 1) return;
    // The step starts from the shown timbre's values, even when the result is written to both.
    const int shown = t == 1 ? 1 : 0;
    const auto n = static_cast<std::size_t>(currentSlot_.load());
    const int function = p.modMapFunction[n].index(shown);
    const int dest = p.modMapFunctionDest[n].index(shown);
    // A function of 14 or more, or a destination outside 0..4, gives the same value back; the
    // range test also guards the table index. With function 3, destination 2 steps to 3.
    const int next = function >= FIRST_TWO_INPUT_FUNCTION || dest < 0 || dest > 4
                         ? dest
                         : NEXT_FUNCTION_DEST[dest];
    if (isLinked) unifySlot();
    p.modMapFunctionDest[n].setIndex(isLinked ? TIMBRE_BOTH : t, next);
}

void UiScreenProgModMap::assignSource(bool controller, int source) {
    if (panelState_ == nullptr) return;
    PanelState& p = *panelState_;
    const int t = displayTimbre();
    const auto n = static_cast<std::size_t>(currentSlot_.load());
    VirtualIncDec& field = controller ? p.modMapController[n] : p.modMapSource[n];
    for (int timbre : {0, 1}) {
        // Each edited timbre is handled alone, since the two may have different destinations: one
        // can need the global form of the source while the other takes it unchanged.
        if (!linked() && timbre != t) continue;
        const int value =
            modMapDestIsGlobal(p.modMapDest[n].index(timbre)) ? modMapGlobalSource(source) : source;
        field.setIndex(timbre, value);
    }
}

void UiScreenProgModMap::startDestinationPick() {
    if (engine_ != nullptr) engine_->quickAssignDestinationMode_.store(1);
}

void UiScreenProgModMap::endDestinationPick() {
    if (engine_ != nullptr && panelState_ != nullptr) {
        const int t = displayTimbre();
        const auto n = static_cast<std::size_t>(currentSlot_.load());
        for (int timbre : {0, 1}) {
            if (!linked() && timbre != t) continue;
            // Each edited timbre's destination is put back from the map's stored index first; the
            // pick mode is switched off only after that.
            engine_->voices_.group(timbre).restoreModDestination(
                panelState_->modMapDest[n].index(timbre));
        }
        engine_->quickAssignDestinationMode_.store(0);
    }
}

// --- Lights and looks ---

void UiScreenProgModMap::showSlotLights(UiStateModMapBase& state) {
    if (panelState_ == nullptr) return;
    const int t = displayTimbre();
    for (int i = 0; i < SLOTS; ++i) {
        GlobalPanelToggle& button = panelState_->stepButton[static_cast<std::size_t>(i)];
        state.setLedMode(button, 2);
        button.ledLevel_ = panelState_->isModMapSlotEmpty(t, i) ? 0 : 60;
    }
    // Comes after the loop so that the current slot is bright even when it is empty.
    panelState_->stepButton[static_cast<std::size_t>(currentSlot_.load())].ledLevel_ = 127;
}

void UiScreenProgModMap::showCopyLights(UiStateModMapBase& state, int first, int second) {
    if (panelState_ == nullptr) return;
    GlobalPanelToggle& copy = panelState_->copyButton;
    copy.ledLevel_ = 127;
    state.setLedMode(copy, 2);
    for (int i = 0; i < SLOTS; ++i) {
        GlobalPanelToggle& button = panelState_->stepButton[static_cast<std::size_t>(i)];
        // The two slots may be the same, and a number outside 0..15 simply matches no button.
        if (i == first || i == second) {
            state.setLedMode(button, 4);  // blinking at its level
        } else {
            state.setLedMode(button, 2);
            button.ledLevel_ = 0;
        }
    }
}

// Counts calls and switches the look on every fifth one, so the blink speed follows how often the
// caller runs it. The style sits on the default state, so it shows without focus.
void UiScreenProgModMap::blink(Field field) {
    if (++blinkCount_ < 5) return;
    lv_obj_t* label = fields_[field].label;
    if (!blinkPhase_)
        styleManager_->addStyleForSelector(label, FOCUS_STYLE, LV_STATE_DEFAULT);
    else
        styleManager_->removeStyleForSelector(label, FOCUS_STYLE, LV_STATE_DEFAULT);
    blinkPhase_ = !blinkPhase_;
    blinkCount_ = 0;
}

void UiScreenProgModMap::setQuickAssignLook(Field field, bool armed) {
    lv_obj_t* label = fields_[field].label;
    if (armed) {
        // The focused look would cover the blink, as both use the same style, so it is taken off
        // while the field is armed.
        styleManager_->removeStyleForSelector(label, FOCUS_STYLE, LV_STATE_FOCUSED);
    } else {
        // The blink may have stopped in its lit phase; its style is removed before the normal
        // focus look returns.
        styleManager_->removeStyleForSelector(label, FOCUS_STYLE, LV_STATE_DEFAULT);
        styleManager_->addStyleForSelector(label, FOCUS_STYLE, LV_STATE_FOCUSED);
    }
}

// --- Inputs ---

void UiScreenProgModMap::onSoftButton2Press() {
    if (uiMain_ != nullptr) uiMain_->toggleGlobalMorePages();
}

void UiScreenProgModMap::onTimbreChangeFinished() {
    // The labels show values of the displayed timbre, so a switch makes each of them out of date
    // at once.
    setAllDirty();
    currentState()->onTimbreChangeFinished();
}

void UiScreenProgModMap::onShow() {
    focusForSlot();
    if (panelState_ != nullptr) panelState_->programmerPage.ledLevel_ = 0;
    changeState(ProgModMapMode::Normal);
}

void UiScreenProgModMap::showModMapPage() {
    currentState()->onModMapButton();
}

void UiScreenProgModMap::reenter() {
    selectPage(MODE);
}

void UiScreenProgModMap::onProgStepPress() {
    // A MORE page in front while mode 2 is current: the page comes to the front first.
    if (uiMain_ != nullptr && uiMain_->currentScreen() != SCREEN_ID) uiMain_->showScreen(SCREEN_ID);
    // The state is looked up after the page has been brought to the front, so the press goes to
    // whichever state is current by then.
    currentState()->onProgStepPress();
}

void UiScreenProgModMap::onSavePress() {
    savePatchScreen_.open();
}

void UiScreenProgModMap::onCompare(bool pressed) {
    if (uiMain_ != nullptr) comparePatch(*uiMain_, pressed);
}

void UiScreenProgModMap::enterPage() {
    // A running sequence compare is ended before the page starts in its Normal state.
    if (uiMain_ != nullptr) endSequenceCompare(*uiMain_);
    changeState(ProgModMapMode::Normal);
}

void UiScreenProgModMap::leavePage() {
    UiStateModMapBase* state = currentState();
    // The state is exited without a successor: it stays the current one until enterPage() or
    // onShow() changes to Normal. Its button light modes are restored after its exit has run.
    state->exit();
    state->restoreLedModes();
}

}  // namespace ui
