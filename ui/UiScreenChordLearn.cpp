/*
 * Lets the user collect notes for a chord and then assign it, with one state object for each of
 * the two steps. All widgets of both steps are built once, and showStagingView() switches between
 * the note columns and the titled message box. Showing the screen always restarts at the note
 * step, and hiding it leaves the current state. The notes are not stored here: showStagedNotes()
 * reads them from the engine's chord memory each time it draws.
 */
#include "ui/UiScreenChordLearn.h"

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int CONFIRM = 58;
constexpr int CLEAR = 59;
constexpr int CANCEL = 50;
constexpr int COLUMN_WIDTH = 32;

void setHidden(lv_obj_t* object, bool hidden) {
    if (object == nullptr) return;
    if (hidden)
        lv_obj_add_flag(object, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_clear_flag(object, LV_OBJ_FLAG_HIDDEN);
}

// Tests only the label's own flag, so the text is still returned when just a parent is hidden.
const char* shownText(lv_obj_t* label) {
    if (label == nullptr || lv_obj_has_flag(label, LV_OBJ_FLAG_HIDDEN)) return "";
    return lv_label_get_text(label);
}

}  // namespace

UiScreenChordLearn::UiScreenChordLearn(const ui_screen_construction_args_t& args)
    : UiScreenBase(args) {
    // Both states receive this before the boxes and labels exist, so their constructors must not
    // draw on the screen.
    setState(ChordLearnState::StageNotes, std::make_unique<UiStateChordLearnStageNotes>(this));
    setState(ChordLearnState::AssignKey, std::make_unique<UiStateChordLearnAssignKey>(this));
    if (engine_ != nullptr) {
        // The callback captures a bare this, so the screen must stay alive for as long as the
        // engine may call it.
        engine_->callbacks_.chordKeyPressCallback_ = [this](bool on) { onChordKeyPress(on); };
    }
    titleBox_ = std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_);
    headerBox_ = std::make_unique<UiComponentV9Rect<256, 16>>(screenObject_);
    headerBox_->setPos(0, 0);
    for (int i = 0; i < COLUMNS; ++i) {
        auto& box = noteBoxes_[static_cast<std::size_t>(i)];
        box = std::make_unique<UiComponentV9Rect<32, 36>>(screenObject_);
        box->setPos(COLUMN_WIDTH * i, 17);
    }
    headerLabel_ = makeLabel(4, 4, 3, "");
    for (int i = 0; i < COLUMNS; ++i) {
        Column& column = columns_[static_cast<std::size_t>(i)];
        const int x = COLUMN_WIDTH * i;
        // The sharp sits above the octave at the same x: in column 3 the letter is at 104 and both
        // of these are at 114.
        column.empty = makeLabel(0, 13 + x, 27, "-");
        column.letter = makeLabel(0, 8 + x, 27, "C");
        column.sharp = makeLabel(4, 18 + x, 25, "#");
        column.octave = makeLabel(4, 18 + x, 34, "4");
        setHidden(column.letter, true);
        setHidden(column.sharp, true);
        setHidden(column.octave, true);
    }
    for (std::size_t line = 0; line < messageLabels_.size(); ++line) {
        lv_obj_t* label = lv_label_create(screenObject_);
        styleManager_->addStyle(label, 3);
        lv_obj_set_style_text_align(label, LV_TEXT_ALIGN_CENTER, 0);
        // The alignment is stored as a style, so a line stays centred when its text changes.
        lv_obj_align(label, LV_ALIGN_TOP_MID, 0, line == 0 ? 24 : 35);
        lv_label_set_text_static(label, "");
        messageLabels_[line] = label;
    }
    makeSoftButton(0, CONFIRM);
    makeSoftButton(2, CLEAR);
    makeSoftButton(3, CANCEL);
    showStagingView(true);
}

UiScreenChordLearn::~UiScreenChordLearn() = default;

lv_obj_t* UiScreenChordLearn::makeLabel(int style, int x, int y, const char* text) {
    lv_obj_t* label = lv_label_create(screenObject_);
    styleManager_->addStyle(label, style);
    lv_obj_set_pos(label, x, y);
    lv_label_set_text_static(label, text);
    return label;
}

// Leaves current_ unchanged, so the caller chooses the next state. As onHide() and the next
// onShow() both come here, exit() and restoreLedModes() must tolerate being called again on a
// state already left.
void UiScreenChordLearn::leaveState() {
    UiStateChordLearnBase* state = currentState();
    state->exit();
    state->restoreLedModes();
}

void UiScreenChordLearn::onShow() {
    // Every learning starts from an empty chord.
    if (panelState_ != nullptr) trigger(panelState_->chordFlag2);
    leaveState();
    current_ = static_cast<std::size_t>(ChordLearnState::StageNotes);
    currentState()->enter();
    // Comes after enter() so that any soft-button texts the state sets there are the ones shown.
    refreshSoftButtons();
}

void UiScreenChordLearn::onHide() {
    leaveState();
}

void UiScreenChordLearn::trigger(GlobalElement& element) {
    if (panelState_ == nullptr) return;
    // The flag is set before the callback runs, so the receiver already finds the element marked
    // as changed.
    element.changed_.store(1, std::memory_order_release);
    panelState_->changedElementCallback_(&element);
}

const char* UiScreenChordLearn::text(int id) const {
    return localizer_ != nullptr ? localizer_->lookup(static_cast<unsigned>(id)) : "";
}

void UiScreenChordLearn::showHomePage() {
    if (uiMain_ != nullptr) uiMain_->showScreen(homeScreenForMode(uiMain_->currentMode()));
}

// Staging shows all four labels of every column at once, the dash included. showStagedNotes() has
// to follow to leave either the dash or the note visible in each.
void UiScreenChordLearn::showStagingView(bool staging) {
    titleBox_->setHidden(staging);
    setHidden(headerBox_->canvas(), !staging);
    for (auto& box : noteBoxes_) setHidden(box->canvas(), !staging);
    setHidden(headerLabel_, !staging);
    for (Column& column : columns_) {
        for (lv_obj_t* label : {column.empty, column.letter, column.sharp, column.octave}) {
            setHidden(label, !staging);
        }
    }
    for (lv_obj_t* label : messageLabels_) setHidden(label, staging);
}

void UiScreenChordLearn::showEmptyColumn(Column& column) {
    setHidden(column.empty, false);
    setHidden(column.letter, true);
    setHidden(column.sharp, true);
    setHidden(column.octave, true);
}

void UiScreenChordLearn::showStagedNotes() {
    std::array<int32_t, COLUMNS> notes{};
    notes.fill(-1);
    int count = 0;
    if (engine_ != nullptr) {
        const ChordMemory& chords = engine_->voices_.chordManager_;
        notes = chords.stagedKeys();
        count = chords.stagedCount();
    }
    int column = 0;
    // Never more than eight columns, whatever the count says.
    for (; column < count && column < COLUMNS; ++column) {
        const int note = notes[static_cast<std::size_t>(column)];
        // A negative key ends the list even when the count is higher: a count of 3 with 60, -1, 67
        // shows one note, and the loop below turns the other seven columns into dashes. Without an
        // engine the count is 0 and all columns are dashes.
        if (note < 0) break;
        Column& c = columns_[static_cast<std::size_t>(column)];
        const ChordNoteName name = chordNoteName(note);
        setHidden(c.empty, true);
        // The labels keep these pointers after name is gone, so chordNoteName() must give strings
        // that live on, not text held inside the returned value.
        lv_label_set_text_static(c.letter, name.letter);
        lv_label_set_text_static(c.octave, name.octave);
        setHidden(c.letter, false);
        setHidden(c.octave, false);
        setHidden(c.sharp, !name.sharp);
    }
    for (; column < COLUMNS; ++column) showEmptyColumn(columns_[static_cast<std::size_t>(column)]);
}

void UiScreenChordLearn::setHeaderText(const char* text) {
    lv_label_set_text_static(headerLabel_, text);
}

// None of the three texts is copied, so callers must pass literals or strings that outlive their
// display. They become visible only through showStagingView(false).
void UiScreenChordLearn::setAssignTexts(const char* title, const char* line1, const char* line2) {
    lv_label_set_text_static(titleBox_->titleLabel(), title);
    lv_label_set_text_static(messageLabels_[0], line1);
    lv_label_set_text_static(messageLabels_[1], line2);
}

void UiScreenChordLearn::setSoftButtonHidden(int index, bool hidden) {
    setHidden(softButton(index), hidden);
}

// Hidden parts come back as empty strings, so after showStagedNotes() an unused column in the
// staging view reads "-", "", "", "". A column out of range makes at() throw; a negative one
// becomes a huge index and throws too.
UiScreenChordLearn::ColumnTexts UiScreenChordLearn::columnTexts(int column) const {
    const Column& c = columns_.at(static_cast<std::size_t>(column));
    return {shownText(c.empty), shownText(c.letter), shownText(c.sharp), shownText(c.octave)};
}

}  // namespace ui
