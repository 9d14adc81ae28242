/*
 * Shows the current bank's chain order in a row of cells and lets the data knob edit the focused
 * one. The focused entry and the control seqChainLength mirror each other: cellFocused loads the
 * entry into the control, and update writes a changed value back. So whenever the focus, the bank
 * or the chain changes, the control has to be reloaded through a focus event before the next
 * update. While the sequencer runs, followMode_ is 1: the focus then follows the entry being
 * played and the knob edits nothing until playback stops.
 */
#include "ui/UiScreenSeqChain.h"

#include <cstdio>
#include <cstdlib>

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "sequencer/LiveWords.h"
#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int CLEAR_TEXT = 59;       // "CLEAR"
constexpr int ONE_SHOT_TEXT = 487;   // "ONE SHOT"
constexpr int RANDOM_TEXT = 434;     // "RND"
constexpr int SEQ_CHAIN_TEXT = 481;  // "SEQ CHAIN"
constexpr int TITLE_TEXT = 1012;     // "SELECT SEQ CHAIN ORDER"
constexpr int BANK_TEXT = 89;        // "BANK"
// Style put on the focused cell and its two labels, and removed again on defocus.
constexpr int FOCUSED = 17;
// Entries hold sequence numbers counted from 0, so -1 is free to mark an empty one.
constexpr int EMPTY = -1;

void show(lv_obj_t* o, bool visible) {
    if (visible) {
        lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
    } else {
        lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
    }
}

// The label starts hidden. Each cell gets a dash and a number on the same spot, and drawEntries
// later shows one of the two.
lv_obj_t* makeCellLabel(UiStyleManager& styles, lv_obj_t* cell, const char* text) {
    lv_obj_t* label = lv_label_create(cell);
    styles.addStyle(label, 0);
    lv_obj_set_style_text_align(label, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(label, LV_ALIGN_CENTER, 0, 0);
    lv_label_set_text(label, text);
    lv_obj_add_flag(label, LV_OBJ_FLAG_HIDDEN);
    return label;
}

}  // namespace

UiScreenSeqChain::UiScreenSeqChain(const ui_screen_construction_args_t& args) : UiScreenBase(args) {
    UiStyleManager& styles = *styleManager_;
    // A second pointer to the group is kept because useGroup(nullptr) clears group_ while the
    // screen follows playback.
    cellGroup_ = group_;
    for (int i = 0; i < ENTRIES; ++i) {
        const auto k = static_cast<std::size_t>(i);
        frames_[k] = std::make_unique<UiComponentV9Rect<32, 36>>(screenObject_);
        frames_[k]->setPos(32 * i, 17);
        lv_obj_t* c = lv_obj_create(frames_[k]->canvas());
        lv_obj_clear_flag(c, LV_OBJ_FLAG_SCROLLABLE);
        lv_obj_set_scrollbar_mode(c, LV_SCROLLBAR_MODE_OFF);
        lv_obj_set_size(c, 28, 32);
        lv_obj_align(c, LV_ALIGN_CENTER, 0, 0);
        styles.addStyle(c, 18);
        cells_[k] = c;
        dashLabels_[k] = makeCellLabel(styles, c, "-");
        numberLabels_[k] = makeCellLabel(styles, c, "1");
        // LVGL gets the address of this record as user data, so records_ must not move while the
        // handlers are registered.
        records_[k] = {this, i};
        lv_group_add_obj(cellGroup_, c);
    }
    // Added after the cells joined the group, so building it focuses nothing.
    for (std::size_t k = 0; k < ENTRIES; ++k) {
        lv_obj_add_event_cb(cells_[k], onCellFocused, LV_EVENT_FOCUSED, &records_[k]);
        lv_obj_add_event_cb(cells_[k], onCellDefocused, LV_EVENT_DEFOCUSED, &records_[k]);
    }
    titleLabel_ = lv_label_create(screenObject_);
    styles.addStyle(titleLabel_, 4);
    lv_obj_set_pos(titleLabel_, 3, 4);
    bankLabel_ = lv_label_create(screenObject_);
    styles.addStyle(bankLabel_, 3);
    lv_obj_set_pos(bankLabel_, 200, 4);
    // The static variant keeps the pointer and makes no copy, so redraw can format into the same
    // buffer and set it again.
    lv_label_set_text_static(bankLabel_, bankText_.data());
    makeSoftButton(0, CLEAR_TEXT);
    makeSoftButton(1, ONE_SHOT_TEXT);
    makeSoftButton(2, RANDOM_TEXT);
    makeSoftButton(3, SEQ_CHAIN_TEXT);
    pressSoftButton(3);
}

// The base deletes the cell group with the screen.
UiScreenSeqChain::~UiScreenSeqChain() {
    // The base deletes the cells; their focus handlers must not reach this part of the object,
    // already gone by then.
    for (std::size_t k = 0; k < cells_.size(); ++k) {
        if (cells_[k] == nullptr) continue;
        lv_obj_remove_event_cb_with_user_data(cells_[k], onCellFocused, &records_[k]);
        lv_obj_remove_event_cb_with_user_data(cells_[k], onCellDefocused, &records_[k]);
    }
    // Playback may have left group_ null. The group is put back so that the base finds it to
    // delete.
    group_ = cellGroup_;
}

Sequencer* UiScreenSeqChain::sequencer() const {
    return uiMain_ != nullptr ? uiMain_->sequencer_ : nullptr;
}

// The chain edited is always the sequencer's current bank's.
SeqBankSettings* UiScreenSeqChain::bank() const {
    Sequencer* s = sequencer();
    if (s == nullptr) return nullptr;
    const int b = s->currentBank();
    // A bank index outside the table counts as no bank, and callers treat null as nothing to edit.
    if (b < 0 || b >= SEQ_BANK_COUNT) return nullptr;
    return &s->banks()[static_cast<std::size_t>(b)].settings;
}

void UiScreenSeqChain::onCellFocused(lv_event_t* event) {
    const auto* record = static_cast<const CellRecord*>(lv_event_get_user_data(event));
    record->screen->cellFocused(record->entry);
}

void UiScreenSeqChain::onCellDefocused(lv_event_t* event) {
    const auto* record = static_cast<const CellRecord*>(lv_event_get_user_data(event));
    record->screen->cellDefocused(record->entry);
}

// Makes cell m the edited one, or moves on if it lies behind the end of the chain. In follow mode
// it only records the cell and highlights it.
void UiScreenSeqChain::cellFocused(int m) {
    GlobalVirtualDiscreteRange* element =
        panelState_ != nullptr ? &panelState_->seqChainLength : nullptr;
    // Detaches the knob while the control is loaded with the new entry, so a turn in between does
    // not change the value.
    if (engine_ != nullptr) engine_->encoderTarget_.store(nullptr);
    if (followMode_ == 0) {
        if (SeqBankSettings* b = bank()) {
            const auto& order = b->ChainOrder;
            const auto k = static_cast<std::size_t>(m);
            // A cell behind the first empty entry is not reachable: the focus wraps.
            if (m > 0 && liveLoad(order[k]) == EMPTY && liveLoad(order[k - 1]) == EMPTY) {
                int firstEmpty = 0;
                while (firstEmpty < ENTRIES &&
                       liveLoad(order[static_cast<std::size_t>(firstEmpty)]) != EMPTY)
                    ++firstEmpty;
                // The previous focus tells the direction. With 4, 2, empty, empty, moving on from
                // cell 2 to 3 goes to 0, while stepping back from 0 to the last cell goes to 2,
                // the first empty one. focusCell runs this handler again for the new cell, so
                // nothing more is done here.
                focusCell(focusedEntry_ != 0 ? 0 : firstEmpty);
                return;
            }
            const int entry = liveLoad(order[k]);
            // Without this, update would write the value left from the previous cell into this
            // one.
            if (element != nullptr && element->value_ != entry) element->setIntValue(entry);
        }
    }
    // Set only after the wrap test, which needs the cell focused before.
    focusedEntry_ = m;
    // Following, the screen edits nothing: the data knob is left free.
    if (followMode_ == 0 && engine_ != nullptr && element != nullptr)
        engine_->encoderTarget_.store(element);
    lv_obj_t* c = cells_[static_cast<std::size_t>(m)];
    styleManager_->addStyle(c, FOCUSED);
    for (lv_obj_t* label :
         {dashLabels_[static_cast<std::size_t>(m)], numberLabels_[static_cast<std::size_t>(m)]})
        styleManager_->addStyle(label, FOCUSED);
}

void UiScreenSeqChain::cellDefocused(int m) {
    const auto k = static_cast<std::size_t>(m);
    for (lv_obj_t* o : {cells_[k], dashLabels_[k], numberLabels_[k]})
        styleManager_->removeStyle17(o, 0);
}

// Asks the group instead of using focusedEntry_; gives -1 if none of the cells has the focus.
int UiScreenSeqChain::focusedCell() const {
    lv_obj_t* focused = lv_group_get_focused(cellGroup_);
    for (int i = 0; i < ENTRIES; ++i) {
        if (cells_[static_cast<std::size_t>(i)] == focused) return i;
    }
    return -1;
}

void UiScreenSeqChain::focusCell(int entry) {
    if (entry < 0 || entry >= ENTRIES) return;
    lv_obj_t* c = cells_[static_cast<std::size_t>(entry)];
    // For a cell that already has the focus the event is sent by hand, so that cellFocused runs
    // and reloads the control.
    if (lv_group_get_focused(cellGroup_) == c) {
        lv_event_send(c, LV_EVENT_FOCUSED, nullptr);
    } else {
        lv_group_focus_obj(c);
    }
}

void UiScreenSeqChain::refocus() {
    const int focused = focusedCell();
    if (focused >= 0) focusCell(focused);
}

void UiScreenSeqChain::useGroup(lv_group_t* group) {
    // The group is remembered in any case, but the encoder is rebound only while screen 54 is
    // current, so another screen keeps its own group.
    group_ = group;
    if (uiMain_ != nullptr && uiMain_->encoderIndev_ != nullptr && uiMain_->currentScreen() == 54)
        lv_indev_set_group(uiMain_->encoderIndev_, group);
}

void UiScreenSeqChain::drawEntries(const SeqBankSettings& b) {
    for (std::size_t i = 0; i < ENTRIES; ++i) {
        const int entry = liveLoad(b.ChainOrder[i]);
        const bool filled = entry != EMPTY;
        if (filled) {
            // Entries count from 0 and are shown from 1, so a stored 0 reads "1".
            std::snprintf(numberTexts_[i].data(), numberTexts_[i].size(), "%d", entry + 1);
            lv_label_set_text(numberLabels_[i], numberTexts_[i].data());
        }
        show(numberLabels_[i], filled);
        show(dashLabels_[i], !filled);
    }
}

// Runs in a fixed order: bank change, knob edit, drawing, then the change between editing and
// following.
void UiScreenSeqChain::update() {
    SeqBankSettings* b = bank();
    Sequencer* s = sequencer();
    if (b == nullptr || s == nullptr) return;
    // Another bank became current: its chain is shown, and the focused cell takes its entry
    // before the control's value can be written into it.
    if (s->currentBank() != shownBank_) {
        // redraw also updates shownBank_, so this block runs once for each bank change.
        redraw();
        if (followMode_ == 0) refocus();
    }
    // The control's edit first, so the entries drawn include it.
    if (followMode_ == 0 && panelState_ != nullptr) {
        const int v = panelState_->seqChainLength.value_;
        // Turning the control below 0 never empties an entry.
        auto& entry = b->ChainOrder[static_cast<std::size_t>(focusedEntry_)];
        if (v >= 0 && v != liveLoad(entry)) liveStore(entry, v);
    }
    drawEntries(*b);
    if (followMode_ == 0) {
        // Editing goes on until the sequencer starts. Then the knob loses its target and the
        // encoder its group, so neither can change an entry or move the focus.
        if (!s->running()) return;
        followMode_ = 1;
        if (engine_ != nullptr) engine_->encoderTarget_.store(nullptr);
        useGroup(nullptr);
    }
    const int e = s->playChainEntry();
    // An entry outside the cells is ignored. After a move the stop test waits for a later update.
    if (e != focusedEntry_ && e >= 0 && e < ENTRIES) {
        focusCell(e);
        return;
    }
    if (s->running()) return;
    // Cleared before focusCell(0), because cellFocused loads the entry and attaches the knob only
    // outside follow mode.
    followMode_ = 0;
    useGroup(cellGroup_);
    focusCell(0);
}

void UiScreenSeqChain::onSoftButton0Press() {
    SeqBankSettings* b = bank();
    if (b == nullptr) return;
    for (auto& entry : b->ChainOrder) liveStore(entry, EMPTY);
    // Gives the control the emptied entry, so update does not write the old number back. When
    // editing, the focus also ends up on cell 0, since the cells behind it are no longer
    // reachable.
    refocus();
}

void UiScreenSeqChain::showOneShot() {
    const SeqBankSettings* b = bank();
    // Without a bank the button is shown as not pressed.
    setSoftButtonPressed(1, b != nullptr && liveLoad(b->ChainOneShot));
}

void UiScreenSeqChain::onSoftButton1Press() {
    SeqBankSettings* b = bank();
    if (b == nullptr) return;
    liveStore(b->ChainOneShot, !liveLoad(b->ChainOneShot));
    showOneShot();
}

void UiScreenSeqChain::onSoftButton2Press() {
    SeqBankSettings* b = bank();
    if (b == nullptr) return;
    // Gives 0 to SEQ_PER_BANK - 1 for each entry, so no cell stays empty and the same sequence may
    // come up more than once.
    for (auto& entry : b->ChainOrder) liveStore(entry, std::rand() % SEQ_PER_BANK);
    // Loads the new random entry into the control; otherwise the next update would overwrite it
    // with the old value.
    refocus();
}

void UiScreenSeqChain::onSoftButton3Press() {
    if (uiMain_ != nullptr) uiMain_->showScreen(homeScreenForMode(uiMain_->currentMode()));
}

// The screen switch left the data knob free: the focused cell takes it again.
void UiScreenSeqChain::onShow() {
    if (Sequencer* s = sequencer()) shownBank_ = s->currentBank();
    showOneShot();
    // While following, the knob stays free and the next updates move the focus to the entry being
    // played.
    if (followMode_ == 0) refocus();
}

// The bank shown is the one whose chain is edited: the sequencer's current bank.
void UiScreenSeqChain::redraw() {
    if (Sequencer* s = sequencer()) shownBank_ = s->currentBank();
    const char* bankWord = localizer_ != nullptr ? localizer_->lookup(BANK_TEXT) : "";
    // The bank counts from 0 and is shown from 1 with two digits, so index 2 reads "03" after the
    // colon.
    std::snprintf(bankText_.data(), bankText_.size(), "%s:%02d", bankWord, shownBank_ + 1);
    lv_label_set_text_static(bankLabel_, bankText_.data());
    if (localizer_ != nullptr)
        lv_label_set_text_static(titleLabel_, localizer_->lookup(TITLE_TEXT));
}

}  // namespace ui
