/*
 * Builds a new sound from two stored ones: a slot and a source timbre are chosen for A and for B,
 * and the mix is loaded through a scratch slot. One state moves between the two headers, the other
 * browses the list of the header picked, and destTimbre_ carries that pick across. The encoder
 * group changes with the state through useGroup. The choice arrays hold the result: reset fills
 * them before the first state marks its rows, activated rows change them, and buildAndLoad reads
 * them.
 */
#include "ui/UiScreenArrangement.h"

#include <cstdio>

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "storage/PatchManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int TITLE_A = 1060;  // "TIMBRE A SELECT"
constexpr int TITLE_B = 1061;  // "TIMBRE B SELECT"
constexpr int CHOSEN_STYLE = 24;
constexpr int FOCUSED_STYLE = 17;
// Thumb travel over the whole list.
constexpr float THUMB_TRAVEL = 25.0f;

// No list is browsed here: the encoder moves between the headers, both choices are marked, and the
// A/B button is hidden because it acts on a browsed row.
class SelectDestTimbreToChange : public UiStateArrangementBase {
  public:
    using UiStateArrangementBase::UiStateArrangementBase;
    void enter() override {
        UiScreenArrangement& s = *screen_;
        s.showSoftButton(0, true);
        s.showSoftButton(1, false);
        s.showSoftButton(2, true);
        s.showSoftButton(3, true);
        s.useGroup(0);
        s.focusChosenRows();
        s.markChosenRow(0, true);
        s.markChosenRow(1, true);
        s.showMarker(0, true);
        s.showMarker(1, true);
        s.focusHeader(s.destTimbre_);
    }
    void exit() override {
        screen_->markChosenRow(0, false);
        screen_->markChosenRow(1, false);
    }
    void update() override { screen_->placeMarkers(); }
    void onEnter() override {
        // Stored before the change of state, as SelectSourceTimbre::enter picks its list, group
        // and marker by it.
        screen_->destTimbre_ = screen_->focusedHeader();
        screen_->changeState(ArrangementState::SelectSourceTimbre);
    }
    void onSoftButton0() override { screen_->buildAndLoad(); }
    void onBack() override { screen_->leave(); }
};

// Browses the list of destTimbre_ while the other timbre's choice stays marked. destTimbre_ must
// not change between enter and exit, or exit would look for the mark in the wrong list.
class SelectSourceTimbre : public UiStateArrangementBase {
  public:
    using UiStateArrangementBase::UiStateArrangementBase;
    void enter() override {
        UiScreenArrangement& s = *screen_;
        s.showSoftButton(0, false);
        for (int i = 1; i < 4; ++i) s.showSoftButton(i, true);
        const int browsed = s.destTimbre_;
        const int other = 1 - browsed;
        // LVGL sets the focus within each row's own group, so the browsed list starts on its
        // chosen row.
        s.focusChosenRows();
        s.useGroup(1 + browsed);
        s.showMarker(other, true);
        s.showMarker(browsed, false);
        s.markChosenRow(other, true);
    }
    void exit() override {
        screen_->markChosenRow(1 - screen_->destTimbre_, false);
        if (PylonSoundengine* engine = screen_->engine()) engine->encoderTarget_.store(nullptr);
    }
    void update() override {
        screen_->placeMarkers();
        screen_->placeThumb();
    }
    void onEnter() override { screen_->chooseFocusedRow(); }
    void onSoftButton1() override { screen_->toggleFocusedSource(); }
    void onBack() override { screen_->changeState(ArrangementState::SelectDestTimbreToChange); }
};

void show(lv_obj_t* object, bool shown) {
    if (shown) {
        lv_obj_clear_flag(object, LV_OBJ_FLAG_HIDDEN);
    } else {
        lv_obj_add_flag(object, LV_OBJ_FLAG_HIDDEN);
    }
}

// The event comes from the label, but the highlight belongs to the bar passed as user data: USER_1
// turns on the style added for that state. It is registered for focus and defocus only, so the
// else branch is the defocus.
void onHeaderFocus(lv_event_t* event) {
    auto* bar = static_cast<lv_obj_t*>(lv_event_get_user_data(event));
    if (lv_event_get_code(event) == LV_EVENT_FOCUSED) {
        lv_obj_add_state(bar, LV_STATE_USER_1);
    } else {
        lv_obj_clear_state(bar, LV_STATE_USER_1);
    }
}

}  // namespace

UiScreenArrangement::UiScreenArrangement(const ui_screen_construction_args_t& args)
    : UiScreenBase(args),
      headerFrameA_(screenObject_),
      listFrameA_(screenObject_),
      scrollA_(screenObject_),
      headerFrameB_(screenObject_),
      listFrameB_(screenObject_),
      scrollB_(screenObject_) {
    setState(ArrangementState::SelectDestTimbreToChange,
             std::make_unique<SelectDestTimbreToChange>(this));
    setState(ArrangementState::SelectSourceTimbre, std::make_unique<SelectSourceTimbre>(this));
    headerFrameA_.setPos(0, 0);
    listFrameA_.setPos(0, 13);
    scrollA_.place(124, 13);
    headerFrameB_.setPos(129, 0);
    listFrameB_.setPos(129, 13);
    scrollB_.place(252, 13);
    // Group 0 is the base's own and holds the headers; 1 and 2 are created here for lists A and B,
    // hence useGroup(1 + browsed).
    groups_ = {group_, lv_group_create(), lv_group_create()};
    struct Header {
        int x, width, labelX;
    };
    constexpr std::array<Header, 2> HEADERS = {{{2, 124, 4}, {131, 123, 133}}};
    for (int t = 0; t < 2; ++t) {
        lv_obj_t* bar = lv_obj_create(screenObject_);
        lv_obj_set_size(bar, HEADERS[t].width, 8);
        lv_obj_set_pos(bar, HEADERS[t].x, 2);
        styleManager_->addStyle(bar, 18);
        styleManager_->addStyleForSelector(bar, FOCUSED_STYLE, LV_STATE_USER_1);
        lv_obj_t* label = lv_label_create(screenObject_);
        lv_obj_set_pos(label, HEADERS[t].labelX, 3);
        styleManager_->addStyle(label, 2);
        styleManager_->addStyleForSelector(label, FOCUSED_STYLE, LV_STATE_FOCUSED);
        lv_obj_add_event_cb(label, onHeaderFocus, LV_EVENT_FOCUSED, bar);
        lv_obj_add_event_cb(label, onHeaderFocus, LV_EVENT_DEFOCUSED, bar);
        lv_group_add_obj(groups_[0], label);
        headerBars_[t] = bar;
        headerLabels_[t] = label;
    }
    listA_ = std::make_unique<UiComponentList>(localizer_, styleManager_, engine_, screenObject_,
                                               groups_[1]);
    listB_ = std::make_unique<UiComponentList>(localizer_, styleManager_, engine_, screenObject_,
                                               groups_[2]);
    lv_obj_set_size(listA_->container(), 119, 37);
    lv_obj_set_pos(listA_->container(), 2, 15);
    lv_obj_set_size(listB_->container(), 118, 37);
    lv_obj_set_pos(listB_->container(), 131, 15);
    for (int slot = 0; slot < SLOTS; ++slot) {
        rowText_[slot][0] = '\0';
        for (int t = 0; t < 2; ++t) {
            BaseElement* source = nullptr;
            if (panelState_ != nullptr) {
                source = t == 0 ? static_cast<BaseElement*>(&panelState_->arrangeA[slot])
                                : static_cast<BaseElement*>(&panelState_->arrangeB[slot]);
            }
            // The row gets the still empty buffer, which reset fills before it refreshes the
            // lists. The callback turns the slot into a choice: slot 37 gives bank 2 and patch 5,
            // both counted from 0, and the row's toggle gives the source timbre.
            list(t).addCustomTextParam(source, rowText_[slot].data(), [this, t, slot] {
                choiceBank_[t] = slot / 16;
                choicePatch_[t] = slot % 16;
                if (panelState_ != nullptr) {
                    auto& toggles = t == 0 ? panelState_->arrangeA : panelState_->arrangeB;
                    choiceTimbre_[t] = toggles[slot].state_ != 0 ? 1 : 0;
                }
            });
        }
    }
    markerA_ = std::make_unique<UiComponentV9SmallRect<119, 10>>(screenObject_);
    markerB_ = std::make_unique<UiComponentV9SmallRect<118, 10>>(screenObject_);
    markerA_->setPos(2, 15);
    markerB_->setPos(131, 15);
    makeSoftButton(0, 58);  // "CONFIRM"
    makeSoftButton(1, 70);  // "A/B"
    makeSoftButton(2, 57);  // "ARRANGEMENT"
    makeSoftButton(3, 50);  // "CANCEL"
    pressSoftButton(2);
}

UiScreenArrangement::~UiScreenArrangement() {
    // The lists go first, as they were built on the groups deleted below.
    listA_.reset();
    listB_.reset();
    // The base deletes its own group, the header group.
    lv_group_del(groups_[1]);
    lv_group_del(groups_[2]);
    // group_ may still point to one of the two groups just deleted, which the base must not delete
    // again.
    group_ = groups_[0];
}

void UiScreenArrangement::useGroup(int which) {
    group_ = groups_[static_cast<std::size_t>(which)];
    // The encoder is switched only while this screen is current; otherwise it would be taken away
    // from the screen being shown.
    if (uiMain_ != nullptr && uiMain_->currentScreen() == 67 && uiMain_->encoderIndev_ != nullptr) {
        lv_indev_set_group(uiMain_->encoderIndev_, group_);
    }
}

void UiScreenArrangement::showSoftButton(int index, bool shown) {
    if (lv_obj_t* button = softButton(index)) show(button, shown);
}

void UiScreenArrangement::focusChosenRows() {
    for (int t = 0; t < 2; ++t) {
        if (lv_obj_t* row = list(t).rowObject(static_cast<unsigned>(chosenSlot(t)))) {
            lv_group_focus_obj(row);
        }
    }
}

// Finds the row through the current choice, so a mark has to be removed before that choice
// changes, or the style stays on the old row.
void UiScreenArrangement::markChosenRow(int timbre, bool marked) {
    lv_obj_t* row = list(timbre).rowObject(static_cast<unsigned>(chosenSlot(timbre)));
    if (row == nullptr) return;
    if (marked) {
        styleManager_->addStyle(row, CHOSEN_STYLE);
    } else {
        styleManager_->removeStyleForSelector(row, CHOSEN_STYLE, UiStyleManager::SELECTOR_DEFAULT);
    }
}

void UiScreenArrangement::showMarker(int timbre, bool shown) {
    show(timbre == 0 ? markerA_->canvas() : markerB_->canvas(), shown);
}

// Repeated on update because the rows move as their lists scroll. The marker starts one pixel
// above the row: a row at y 16 puts it at 15.
void UiScreenArrangement::placeMarkers() {
    for (int t = 0; t < 2; ++t) {
        lv_obj_t* row = list(t).rowObject(static_cast<unsigned>(chosenSlot(t)));
        if (row == nullptr) continue;
        lv_area_t area;
        lv_obj_get_coords(row, &area);
        if (t == 0) {
            markerA_->setPos(2, area.y1 - 1);
        } else {
            markerB_->setPos(131, area.y1 - 1);
        }
    }
}

void UiScreenArrangement::placeThumb() {
    UiComponentList& browsed = list(destTimbre_);
    const int index = browsed.focusedIndex();
    if (index < browsed.rowCount()) browsed.row(index)->refreshValue();
    // 0 for the first row and 1 for the last, so the thumb runs from y 13 to 38. In a list of 256
    // rows, index 128 gives a travel of 12.5, cut to 12, and so y 25.
    const float share = static_cast<float>(index) / static_cast<float>(browsed.rowCount() - 1);
    auto& scroll = destTimbre_ == 0 ? scrollA_ : scrollB_;
    scroll.setThumbY(13 + static_cast<int>(share * THUMB_TRAVEL));
}

void UiScreenArrangement::focusHeader(int timbre) {
    lv_group_focus_obj(headerLabels_[static_cast<std::size_t>(timbre)]);
}

int UiScreenArrangement::focusedHeader() const {
    // Anything but the B label, no focus included, counts as A.
    return lv_group_get_focused(groups_[0]) == headerLabels_[1] ? 1 : 0;
}

void UiScreenArrangement::chooseFocusedRow() {
    UiComponentList& browsed = list(destTimbre_);
    const int index = browsed.focusedIndex();
    // Activating stores the choice through the row's callback; it comes first so that the next
    // state marks the new row.
    if (index >= 0 && index < browsed.rowCount()) browsed.row(index)->activate();
    changeState(ArrangementState::SelectDestTimbreToChange);
}

void UiScreenArrangement::toggleFocusedSource() {
    if (panelState_ == nullptr) return;
    const int index = list(destTimbre_).focusedIndex();
    if (index < 0 || index >= SLOTS) return;
    auto& toggles = destTimbre_ == 0 ? panelState_->arrangeA : panelState_->arrangeB;
    // Flips the row's toggle alone; choiceTimbre_ takes it over when the row is next activated.
    toggles[index].setState(toggles[index].state_ != 0 ? 0 : 1);
    list(destTimbre_).row(index)->refreshValue();
}

// Both sides start from the current patch, A from its timbre 0 and B from its timbre 1, so
// confirming at once puts the same two timbres together again. The toggles are set to match these
// defaults.
void UiScreenArrangement::reset() {
    storage::PatchManager* patches = uiMain_ != nullptr ? uiMain_->patches_ : nullptr;
    const int bank = patches != nullptr ? patches->currentBank_ : 0;
    const int patch = patches != nullptr ? patches->currentPatch_ : 0;
    choiceBank_ = {bank, bank};
    choicePatch_ = {patch, patch};
    choiceTimbre_ = {0, 1};
    for (int slot = 0; slot < SLOTS; ++slot) {
        // Shown counting from 1: slot 37 becomes 03:06, followed by the name.
        std::snprintf(rowText_[slot].data(), rowText_[slot].size(), "%02d:%02d %s", slot / 16 + 1,
                      slot % 16 + 1,
                      patches != nullptr ? patches->workingNames_[slot].c_str() : "");
        if (panelState_ != nullptr) {
            panelState_->arrangeA[slot].setState(0);
            panelState_->arrangeB[slot].setState(1);
        }
    }
    listA_->refreshAll();
    listB_->refreshAll();
    listA_->relocalizeAll();
    listB_->relocalizeAll();
    destTimbre_ = 0;
}

void UiScreenArrangement::onShow() {
    reset();
    changeState(ArrangementState::SelectDestTimbreToChange);
}

void UiScreenArrangement::onHide() {
    // Takes the marks off while the choices are still those they were set with; reset replaces the
    // choices on the next show.
    currentState()->exit();
    currentState()->restoreLedModes();
    useGroup(0);
}

void UiScreenArrangement::redraw() {
    auto text = [this](int id) { return localizer_ != nullptr ? localizer_->lookup(id) : ""; };
    lv_label_set_text_static(headerLabels_[0], text(TITLE_A));
    lv_label_set_text_static(headerLabels_[1], text(TITLE_B));
}

void UiScreenArrangement::leave() {
    currentState()->exit();
    currentState()->restoreLedModes();
    if (uiMain_ != nullptr) uiMain_->enterMode(26, UiScreenProgBase::SECTION_PATCH, 1);
}

void UiScreenArrangement::buildAndLoad() {
    storage::PatchManager* patches = uiMain_ != nullptr ? uiMain_->patches_ : nullptr;
    if (patches == nullptr) return;
    PanelState& panel = patches->panel();
    // The whole selected slot is copied first as the base and its two timbres are then replaced;
    // the other order would undo them. With A taken from slot 37, timbre 1, the first pass copies
    // that into timbre 0 of the scratch slot.
    panel.copySlot(patches->selectedSlot(), SCRATCH_SLOT);
    for (int t = 0; t < 2; ++t)
        panel.copyTimbreSlot(chosenSlot(t), SCRATCH_SLOT, choiceTimbre_[t], t);
    uiMain_->recallSlot(SCRATCH_SLOT, false);
    leave();
}

}  // namespace ui
