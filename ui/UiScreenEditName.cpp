/*
 * Edits a name as a row of sixteen one-character cells whose values live in the panel state's
 * nameCharacter elements. loadName() turns characters into cell values, update() copies those
 * values into the labels, and currentName() reads the labels back for the confirm callback. LVGL
 * focus drives the cursor: onCellFocused() records the cell, points the engine's encoder target at
 * its element and lays the row out around it. A caller sets the return screen and callback with
 * prepare(); cancelling goes back without calling the callback.
 */
#include "ui/UiScreenEditName.h"

#include <algorithm>
#include <cctype>

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "storage/RandomPatchName.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int CELL_Y = 26;
constexpr int CELL_X0 = 7;
constexpr int CELL_STEP = 12;
constexpr int FOCUSED_STEP = 20;

}  // namespace

int nameCharIndex(char c) {
    // The cast to unsigned char matters because std::tolower is undefined for negative values,
    // which a plain char above 127 can have. 'A' becomes 'a' and gives 1, '0' gives 27, and '.' is
    // outside the set and gives -1.
    const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = NAME_CHARACTER_SET.find(lower);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

UiScreenEditName::UiScreenEditName(const ui_screen_construction_args_t& args)
    : UiScreenBase(args),
      box_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)) {
    // The cursor parts must exist before the first cell joins the group, since that focuses the
    // cell and runs layoutAround(), which moves them.
    cursorFrame_ = std::make_unique<UiComponentV9Rect<19, 28>>(screenObject_);
    cursorBox_ = lv_obj_create(screenObject_);
    lv_obj_set_size(cursorBox_, 15, 24);
    styleManager_->addStyle(cursorBox_, 18);
    styleManager_->addStyle(cursorBox_, 17);
    for (lv_obj_t*& corner : cursorCorners_) {
        corner = lv_obj_create(screenObject_);
        lv_obj_set_size(corner, 1, 1);
        styleManager_->addStyle(corner, 12);
    }
    for (int i = 0; i < CELL_COUNT; ++i) {
        // The label keeps a pointer to this two-byte buffer instead of a copy, so the buffer is a
        // member, and the second byte stays the terminator while showCell() changes the first.
        cellTexts_[i] = {' ', '\0'};
        lv_obj_t* label = lv_label_create(screenObject_);
        styleManager_->addStyle(label, 1);
        styleManager_->addStyleForSelector(label, 17, LV_STATE_FOCUSED);
        lv_label_set_text_static(label, cellTexts_[i].data());
        lv_obj_set_pos(label, CELL_X0 + CELL_STEP * i, CELL_Y);
        cellLabels_[i] = label;
    }
    // Adding the first cell focuses it, which lays out every cell.
    for (int i = 0; i < CELL_COUNT; ++i) {
        // LVGL holds the record's address as user data, so the record is filled in before the
        // callback can run and must stay where it is while the callback is registered.
        records_[i] = CellRecord{this, i};
        lv_obj_add_event_cb(cellLabels_[i], onCellFocused, LV_EVENT_FOCUSED, &records_[i]);
        lv_group_add_obj(group_, cellLabels_[i]);
    }
    layoutAround(0);
    makeSoftButton(0, TITLE_TEXT);
    makeSoftButton(1, 436);  // "RANDOM"
    makeSoftButton(2, SAVE_NAME_TEXT);
    makeSoftButton(3, 50);  // "CANCEL"
    pressSoftButton0();
}

UiScreenEditName::~UiScreenEditName() {
    // Members are destroyed before the base class, so the callbacks come off first; a focus event
    // sent later would otherwise reach a dead record.
    for (int i = 0; i < CELL_COUNT; ++i) {
        lv_obj_remove_event_cb_with_user_data(cellLabels_[i], onCellFocused, &records_[i]);
    }
}

void UiScreenEditName::prepare(int returnScreen, NameCallback* callback, int confirmTextId) {
    returnScreen_ = returnScreen;
    // Just the pointer is kept: the caller's function object has to stay alive for as long as the
    // editor may confirm.
    nameCallback_ = callback;
    setSoftButtonText(2, confirmTextId);
}

void UiScreenEditName::loadName(std::string_view name, int maxLength, int kind) {
    // At least one cell stays editable and the count cannot run past the cell arrays.
    maxLength_ = std::clamp(maxLength, 1, CELL_COUNT);
    // The old cursor cell may lie beyond the new maximum length and so not return to the group;
    // its focused look is cleared here so that it does not stay highlighted.
    if (lv_obj_t* focused = lv_group_get_focused(group_)) {
        lv_event_send(focused, LV_EVENT_DEFOCUSED, nullptr);
        lv_obj_clear_state(focused, LV_STATE_FOCUSED);
        lv_obj_invalidate(focused);
    }
    lv_group_remove_all_objs(group_);
    // Only the cells within the maximum length join the group, so focus cannot move to a later
    // one.
    for (int i = 0; i < maxLength_; ++i) lv_group_add_obj(group_, cellLabels_[i]);
    if (panelState_ != nullptr) {
        auto& cells = panelState_->nameCharacter;
        // Blanking all cells first removes the tail of a longer earlier name. With maxLength 3,
        // "Ab.c" then gives a, b and a blank: the dot has no index and is skipped, and c is past
        // the limit.
        for (auto& cell : cells) cell.setIntValue(spaceIndex_);
        for (int j = 0; j < maxLength_ && j < static_cast<int>(name.size()); ++j) {
            const int index = nameCharIndex(name[static_cast<std::size_t>(j)]);
            if (index >= 0) cells[j].setIntValue(index);
        }
    }
    nameKind_ = kind;
    // Adding the first cell focused it before the cells were written: the encoder's element
    // and the layout follow the cursor now.
    if (lv_group_get_focused(group_) != nullptr) lv_group_focus_obj(cellLabels_[0]);
    layoutAround(0);
    cursor_ = 0;
    if (engine_ != nullptr && uiMain_ != nullptr &&
        uiMain_->currentScreen() == PylonUiMain::EDIT_NAME_SCREEN && panelState_ != nullptr) {
        engine_->encoderTarget_.store(&panelState_->nameCharacter[0]);
    }
}

void UiScreenEditName::onCellFocused(lv_event_t* event) {
    auto* record = static_cast<CellRecord*>(lv_event_get_user_data(event));
    UiScreenEditName& self = *record->screen;
    // The cursor, the encoder's element and the layout change together here, so a turn of the
    // encoder edits the cell that is drawn as focused.
    self.cursor_ = record->cell;
    if (self.engine_ != nullptr && self.panelState_ != nullptr) {
        self.engine_->encoderTarget_.store(&self.panelState_->nameCharacter[record->cell]);
    }
    self.layoutAround(record->cell);
}

void UiScreenEditName::layoutAround(int cell) {
    // x runs along the row, 12 pixels for a plain cell and 20 for the focused one. With cell 3
    // focused, cells 0 to 2 sit at 7, 19 and 31, the frame at 43, the box at 45, the letter at 47,
    // and cell 4 follows at 63.
    int x = CELL_X0;
    for (int i = 0; i < CELL_COUNT; ++i) {
        if (i != cell) {
            lv_obj_set_pos(cellLabels_[i], x, CELL_Y);
            x += CELL_STEP;
            continue;
        }
        lv_obj_set_pos(cellLabels_[i], x + 4, CELL_Y);
        lv_obj_set_pos(cursorBox_, x + 2, 24);
        // The four dots cover the corner pixels of the 15 by 24 box: x + 2 to x + 16 across and 24
        // to 47 down.
        const std::array<lv_point_t, 4> corners = {{{static_cast<lv_coord_t>(x + 2), 24},
                                                    {static_cast<lv_coord_t>(x + 16), 24},
                                                    {static_cast<lv_coord_t>(x + 2), 47},
                                                    {static_cast<lv_coord_t>(x + 16), 47}}};
        for (std::size_t k = 0; k < corners.size(); ++k) {
            lv_obj_set_pos(cursorCorners_[k], corners[k].x, corners[k].y);
        }
        cursorFrame_->setPos(x, 22);
        x += FOCUSED_STEP;
    }
    // LVGL draws later siblings on top, so the labels go to the front to keep the letters above
    // the cursor's box and frame.
    for (lv_obj_t* label : cellLabels_) lv_obj_move_foreground(label);
}

void UiScreenEditName::showCell(int cell, int value) {
    // An element value outside the character set shows the nearest end of it instead of reading
    // past the string.
    const int index = std::clamp(value, 0, static_cast<int>(NAME_CHARACTER_SET.size()) - 1);
    const char c = NAME_CHARACTER_SET[static_cast<std::size_t>(index)];
    // An unchanged cell returns here, so the regular update() does not make LVGL redraw sixteen
    // labels each time.
    if (cellTexts_[cell][0] == c) return;
    cellTexts_[cell][0] = c;
    lv_label_set_text_static(cellLabels_[cell], cellTexts_[cell].data());
}

// The cells follow their elements' values; the engine thread's apply pass clears the changed
// flags, so the values themselves are compared.
void UiScreenEditName::update() {
    if (panelState_ == nullptr) return;
    for (int i = 0; i < CELL_COUNT; ++i) showCell(i, panelState_->nameCharacter[i].value_);
}

void UiScreenEditName::onShow() {
    update();
    if (lv_obj_t* focused = lv_group_get_focused(group_)) {
        // The focused cell gets its event again because another screen may have taken the encoder
        // target meanwhile; onCellFocused() points it back.
        lv_event_send(focused, LV_EVENT_FOCUSED, nullptr);
    } else {
        lv_group_focus_obj(cellLabels_[0]);
    }
}

void UiScreenEditName::redraw() {
    lv_label_set_text_static(box_->titleLabel(),
                             localizer_ != nullptr ? localizer_->lookup(TITLE_TEXT) : "");
}

std::string UiScreenEditName::currentName() const {
    std::string name;
    for (const auto& text : cellTexts_) name.push_back(text[0]);
    // Blanks at the front and inside the name stay. For "pad 1" and eleven blanks the last
    // character is at 4, so the text is cut from 5 on; a row of blanks gives an empty string.
    const std::size_t last = name.find_last_not_of(' ');
    name.erase(last == std::string::npos ? 0 : last + 1);
    return name;
}

void UiScreenEditName::confirmName() {
    // Both a missing pointer and an empty function are ignored. Confirming does not change the
    // screen itself.
    if (nameCallback_ == nullptr || !*nameCallback_) return;
    // The labels are what the player saw confirmed.
    (*nameCallback_)(currentName());
}

void UiScreenEditName::cancel() {
    if (uiMain_ != nullptr) uiMain_->showScreen(returnScreen_);
}

void UiScreenEditName::randomName() {
    // The current length limit is kept, so a longer random name is cut to it, and the cursor
    // returns to cell 0.
    loadName(makeRandomPatchName(), maxLength_, 0);
}

void UiScreenEditName::editCellsForInit(bool shift) {
    if (panelState_ == nullptr) return;
    auto& cells = panelState_->nameCharacter;
    // cursor_ is a public field, so it is clamped before it indexes the cells.
    const int cursor = std::clamp(cursor_, 0, CELL_COUNT - 1);
    // setIntValue writes only a value that differs, and announces it.
    auto write = [&cells](int cell, int value) { cells[cell].setIntValue(value); };
    if (shift) {
        // Copying runs from the end down so that each value is read before it is overwritten. With
        // the cursor on cell 1, "abcd" becomes "a bcd"; a maximum length of 4 then blanks the d
        // that moved into cell 4.
        for (int j = CELL_COUNT - 1; j > cursor; --j) write(j, cells[j - 1].value_);
        write(cursor, spaceIndex_);
        for (int j = std::max(maxLength_, 0); j < CELL_COUNT; ++j) write(j, spaceIndex_);
    } else {
        // Closing the gap runs upwards for the same reason: with the cursor on cell 1, "abcd"
        // becomes "acd", and the last cell, which has no right neighbour, is blanked.
        for (int j = cursor; j < CELL_COUNT - 1; ++j) write(j, cells[j + 1].value_);
        write(CELL_COUNT - 1, spaceIndex_);
    }
}

}  // namespace ui
