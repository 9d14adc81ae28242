// The step page's objects, what it shows every cycle, the chase light and its lifecycle.
#include "ui/UiScreenProgStep.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "platform/MessageQueue.h"
#include "sequencer/LiveWords.h"
#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"
#include "ui/UiPatchActions.h"
#include "ui/UiScreenProgSaveSeq.h"
#include "ui/UiScreenSeqParamRec.h"
#include "ui/UiScreenSeqProb.h"
#include "ui/UiStateStep.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int STEP_TEXT = 94;
// Index 0 repeats STEP_TEXT, but redraw starts at index 1: the first cell carries the step number
// as well, so selectStep writes it.
constexpr std::array<int, UiScreenProgStep::FIELDS> HEADER_TEXTS = {94, 557, 553, 554, 555, 556};
// Each cell starts one pixel after the previous one ends: 59 + 37 + 1 = 97, 97 + 37 + 1 = 135. The
// last ends at 203 + 53 = 256, so changing one width means moving every cell to its right.
constexpr std::array<int, UiScreenProgStep::FIELDS> HEADER_X = {0, 59, 97, 135, 165, 203};
constexpr std::array<int, UiScreenProgStep::FIELDS> HEADER_W = {58, 37, 37, 29, 37, 53};
constexpr int TIE_TEXT = 562;
constexpr int STEP_BUTTONS = 16;
constexpr int TICK_W = 2;
constexpr int TICK_H = 26;

void setHidden(lv_obj_t* o, bool hidden) {
    if (hidden) {
        lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
    } else {
        lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
    }
}

// Takes a whole lane by reference; updatePage passes it a copy from liveCopyOf, so all eight flags
// are read from that copy and not from the sequence.
bool anyActive(const std::array<SeqNote, 8>& lane) {
    return std::any_of(lane.begin(), lane.end(), [](const SeqNote& n) { return n.Active; });
}

}  // namespace

// The build order matters. buildColumns puts the time widgets on the ruler, so buildRuler runs
// first, and both build steps that fill groups need the groups to exist. Event binding comes after
// them because LVGL focuses the first object added to an empty group, and that must not call the
// page's handlers during construction.
UiScreenProgStep::UiScreenProgStep(const ui_screen_construction_args_t& args,
                                   UiScreenProgSaveSeq& save)
    : UiScreenProgBase(args),
      saveSeqScreen_(save),
      headerFrame0_(screenObject_),
      headerFrame1_(screenObject_),
      headerFrame2_(screenObject_),
      headerFrame3_(screenObject_),
      headerFrame4_(screenObject_),
      headerFrame5_(screenObject_) {
    installStepStates(*this);
    // The base's own group serves as group 0, the header cells. useGroup later points group_ at
    // any of the six, which is why the destructor compares against group_ rather than skipping
    // index 0.
    fieldGroups_[0] = group_;
    for (int k = 1; k < FIELDS; ++k) fieldGroups_[k] = lv_group_create();
    buildHeader();
    makeSoftButton(0, 549);
    makeSoftButton(1, 551);
    makeSoftButton(2, 550);
    makeSoftButton(3, 552);
    buildRuler();
    buildColumns();
    bindFocusEvents();
    defaultFocus_ = headerCells_[0];
}

UiScreenProgStep::~UiScreenProgStep() {
    // Deleting a group defocuses its object: no handler may reach the page being destroyed.
    for (lv_obj_t* cell : headerCells_) {
        lv_obj_remove_event_cb(cell, focusEvent);
        lv_obj_remove_event_cb(cell, defocusEvent);
    }
    // Slot widgets were bound for focus only, so there is no defocus callback to remove from them.
    for (int i = 0; i < SLOTS; ++i) {
        const auto n = static_cast<std::size_t>(i);
        for (UiComponentV9ValueBase* w : std::initializer_list<UiComponentV9ValueBase*>{
                 noteWidgets_[n].get(), gateWidgets_[n].get(), velocityWidgets_[n].get(),
                 timeWidgets_[n].get(), timbreWidgets_[n].get()})
            lv_obj_remove_event_cb(w->container(), focusEvent);
    }
    // The base deletes the group in use; the page deletes the others.
    for (lv_group_t* g : fieldGroups_)
        if (g != group_) lv_group_del(g);
}

void UiScreenProgStep::buildHeader() {
    const std::array<lv_obj_t*, FIELDS> boxes = {headerFrame0_.canvas(), headerFrame1_.canvas(),
                                                 headerFrame2_.canvas(), headerFrame3_.canvas(),
                                                 headerFrame4_.canvas(), headerFrame5_.canvas()};
    for (int k = 0; k < FIELDS; ++k) {
        lv_obj_set_pos(boxes[k], static_cast<lv_coord_t>(HEADER_X[k]), 0);
        lv_obj_t* cell = lv_obj_create(screenObject_);
        lv_obj_clear_flag(cell, LV_OBJ_FLAG_SCROLLABLE);
        lv_obj_set_size(cell, static_cast<lv_coord_t>(HEADER_W[k] - 4), 12);
        lv_obj_set_pos(cell, static_cast<lv_coord_t>(HEADER_X[k] + 2), 2);
        styleManager_->addStyle(cell, 18);
        lv_obj_t* label = lv_label_create(cell);
        lv_obj_set_width(label, 59);
        lv_obj_set_style_text_align(label, LV_TEXT_ALIGN_CENTER, 0);
        // An odd cell width shifts the label one pixel right: width 37 gives offset 1, width 58
        // gives 0. The label is wider than its cell and relies on centring to put the text in the
        // middle.
        lv_obj_align(label, LV_ALIGN_CENTER, static_cast<lv_coord_t>(HEADER_W[k] & 1), 0);
        styleManager_->addStyle(label, k == 0 ? 4 : 3);
        headerCells_[k] = cell;
        headerLabels_[k] = label;
        // Slot -1 marks a header cell. LVGL keeps the address of this record as user data, so the
        // array must stay in place for as long as the callbacks are bound.
        headerRecords_[k] = FocusRecord{this, k, -1};
        lv_group_add_obj(fieldGroups_[0], cell);
    }
    // Needs headerLabels_[0] from the loop above; it gives the first cell its initial text, while
    // redraw fills the other five.
    selectStep(0);
    redraw();
}

// Draws 49 positions five pixels apart, from x = -120 to 120, with position 24 on the centre.
// Every fourth one is a solid line and the others are dotted ticks. drawTime uses the same five
// pixels per unit of offset, so the two must change together.
void UiScreenProgStep::buildRuler() {
    timeRuler_ = lv_obj_create(screenObject_);
    lv_obj_clear_flag(timeRuler_, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_size(timeRuler_, 241, 38);
    lv_obj_align(timeRuler_, LV_ALIGN_CENTER, -2, 4);
    styleManager_->addStyle(timeRuler_, 18);
    // A dotted grey column, every other pixel.
    for (int y = 0; y < TICK_H; ++y) {
        const bool dot = y % 2 == 0;
        for (int x = 0; x < TICK_W; ++x) {
            // Two bytes per pixel, colour then alpha, which fits this image format only at 8-bit
            // colour depth. Row 1, column 1 lands on bytes 6 and 7; the last pixel ends at byte
            // 103, so the buffer needs 104 bytes.
            const std::size_t i = static_cast<std::size_t>((y * TICK_W + x) * 2);
            tickImageData_[i] = 0x49;
            tickImageData_[i + 1] = dot && x == 0 ? 255 : 0;
        }
    }
    tickImage_.header.cf = LV_IMG_CF_TRUE_COLOR_ALPHA;
    tickImage_.header.w = TICK_W;
    tickImage_.header.h = TICK_H;
    tickImage_.data_size = static_cast<std::uint32_t>(tickImageData_.size());
    tickImage_.data = tickImageData_.data();
    // Static because lv_line_set_points keeps the pointer and does not copy the points. The tick
    // image is a member for the same reason, as lv_img_set_src keeps its address.
    static const lv_point_t LINE[2] = {{0, 0}, {0, 37}};
    for (int t = 0; t <= 48; ++t) {
        const int x = -120 + 5 * t;
        if (t % 4 == 0) {
            lv_obj_t* line = lv_line_create(timeRuler_);
            lv_line_set_points(line, LINE, 2);
            styleManager_->addStyle(line, 14);
            lv_obj_align(line, LV_ALIGN_CENTER, static_cast<lv_coord_t>(x), 0);
        } else {
            // Two 26-pixel images, nine pixels apart and partly overlapping, together cover 35
            // rows of the ruler's height.
            for (int y : {-5, 4}) {
                lv_obj_t* img = lv_img_create(timeRuler_);
                lv_img_set_src(img, &tickImage_);
                lv_obj_align(img, LV_ALIGN_CENTER, static_cast<lv_coord_t>(x + 1),
                             static_cast<lv_coord_t>(y));
            }
        }
    }
    // The time widgets are children of the ruler, so while this flag is set they stay invisible
    // even after drawTime clears their own hidden flags.
    lv_obj_add_flag(timeRuler_, LV_OBJ_FLAG_HIDDEN);
}

// The note, gate, velocity and timbre widgets of a slot lie on top of each other in one column
// frame, and showFieldWidgets leaves one of them visible. Time widgets sit on the shared ruler
// instead, because their horizontal position is the value they show.
void UiScreenProgStep::buildColumns() {
    for (int i = 0; i < SLOTS; ++i) {
        columnFrames_[i] = std::make_unique<UiComponentV9Rect<32, 37>>(screenObject_);
        columnFrames_[i]->setPos(32 * i, 17);
        lv_obj_t* box = columnFrames_[i]->canvas();
        noteWidgets_[i] = std::make_unique<UiComponentV9ValueNote>(box);
        gateWidgets_[i] = std::make_unique<UiComponentV9ValueBar>(box);
        velocityWidgets_[i] = std::make_unique<UiComponentV9ValueBar>(box);
        timeWidgets_[i] = std::make_unique<UiComponentV9ValueTimeOfs>(timeRuler_);
        timbreWidgets_[i] = std::make_unique<UiComponentV9ValueTimbre>(box);
        for (UiComponentV9ValueBase* w : std::initializer_list<UiComponentV9ValueBase*>{
                 noteWidgets_[i].get(), gateWidgets_[i].get(), velocityWidgets_[i].get(),
                 timbreWidgets_[i].get()}) {
            lv_obj_set_size(w->container(), 28, 33);
            lv_obj_align(w->container(), LV_ALIGN_CENTER, 0, 0);
            w->applyStyles(*styleManager_);
            setHidden(w->container(), true);
        }
        timeWidgets_[i]->applyStyles(*styleManager_);
        // Each slot sits four pixels above the one before, from 13 for slot 0 to -15 for slot 7,
        // so that notes with equal offsets do not cover each other completely.
        lv_obj_set_y(timeWidgets_[i]->container(), static_cast<lv_coord_t>(13 - 4 * i));
        lv_obj_align(timeWidgets_[i]->frame(), LV_ALIGN_CENTER, 37, i >= 4 ? 8 : -7);
        setHidden(timeWidgets_[i]->container(), true);
        // Gate bars count percent of a step and velocity bars the MIDI range; drawColumn clamps
        // its values to these same limits.
        lv_bar_set_range(gateWidgets_[i]->bar(), 0, 100);
        UiComponentV9ValueBar& vel = *velocityWidgets_[i];
        lv_bar_set_range(vel.bar(), 0, 127);
        lv_obj_set_size(vel.bar(), 16, 25);
        lv_obj_align(vel.bar(), LV_ALIGN_CENTER, -6, 3);
        lv_obj_set_width(vel.numberLabel(), 8);
        lv_obj_align(vel.numberLabel(), LV_ALIGN_CENTER, 8, 2);

        // Indexed by field. Entry 0 is null because STEP has no slot widget of its own, so loops
        // over this array start at 1.
        const std::array<lv_obj_t*, FIELDS> containers = {nullptr,
                                                          noteWidgets_[i]->container(),
                                                          gateWidgets_[i]->container(),
                                                          velocityWidgets_[i]->container(),
                                                          timeWidgets_[i]->container(),
                                                          timbreWidgets_[i]->container()};
        for (int k = 1; k < FIELDS; ++k) {
            slotRecords_[k][i] = FocusRecord{this, k, i};
            // Groups 1 to 5 each receive one field's containers in slot order, so turning the
            // encoder walks through the slots from left to right.
            lv_group_add_obj(fieldGroups_[k], containers[k]);
        }
    }
    // Makes the first update set the visibility of the widgets and draw each active column,
    // whatever the cached values hold.
    redrawAll_ = true;
}

void UiScreenProgStep::bindFocusEvents() {
    for (int k = 0; k < FIELDS; ++k) {
        lv_obj_add_event_cb(headerCells_[k], focusEvent, LV_EVENT_FOCUSED, &headerRecords_[k]);
        lv_obj_add_event_cb(headerCells_[k], defocusEvent, LV_EVENT_DEFOCUSED, &headerRecords_[k]);
    }
    for (int i = 0; i < SLOTS; ++i) {
        const auto n = static_cast<std::size_t>(i);
        const std::array<lv_obj_t*, FIELDS> containers = {nullptr,
                                                          noteWidgets_[n]->container(),
                                                          gateWidgets_[n]->container(),
                                                          velocityWidgets_[n]->container(),
                                                          timeWidgets_[n]->container(),
                                                          timbreWidgets_[n]->container()};
        for (int k = 1; k < FIELDS; ++k)
            lv_obj_add_event_cb(containers[k], focusEvent, LV_EVENT_FOCUSED, &slotRecords_[k][n]);
    }
}

// One handler serves header cells and slot widgets; the record passed as user data tells which
// page, field and slot the event belongs to.
void UiScreenProgStep::focusEvent(lv_event_t* e) {
    const auto* r = static_cast<const FocusRecord*>(lv_event_get_user_data(e));
    if (r->slot < 0) {
        r->page->onFieldFocused(r->field);
    } else {
        r->page->onSlotFocused(r->field, r->slot);
    }
}

// Bound to header cells only, so the record's slot is always -1 here and needs no check.
void UiScreenProgStep::defocusEvent(lv_event_t* e) {
    const auto* r = static_cast<const FocusRecord*>(lv_event_get_user_data(e));
    r->page->onFieldDefocused(r->field);
}

// --- Neighbours ---

Sequencer* UiScreenProgStep::sequencer() const {
    return uiMain_ != nullptr ? uiMain_->sequencer_ : nullptr;
}

// Null when there is no main UI or no sequencer, so callers test the result before using it.
Sequence* UiScreenProgStep::sequence() const {
    Sequencer* s = sequencer();
    return s != nullptr ? &s->currentSequence() : nullptr;
}

// Returns a pointer into the sequence itself, not a copy, so the display code reads through
// liveCopyOf. Null means no sequence or a step outside it.
std::array<SeqNote, 8>* UiScreenProgStep::lane(int step) const {
    Sequence* s = sequence();
    if (s == nullptr || step < 0 || step >= SEQ_STEP_COUNT) return nullptr;
    SeqStep& st = s->steps[static_cast<std::size_t>(step)];
    // The shown lane is chosen here alone, so the drawing and LED code that calls this follows the
    // coin-toss lane without knowing about it.
    return coinTossShown() ? &st.coinTossNotes : &st.notes;
}

// Length holds the index of the last step, not a count: 15 means sixteen steps. The clamp keeps
// the result usable as an index, and without a sequence the answer is one full page of buttons.
int UiScreenProgStep::lastStep() const {
    const Sequence* s = sequence();
    return s != nullptr ? std::clamp<int>(liveLoad(s->Length), 0, SEQ_STEP_COUNT - 1) : 15;
}

void UiScreenProgStep::noteStepEdited() {
    if (Sequencer* s = sequencer()) s->markStepEdited();
}

void UiScreenProgStep::sendLengthEdit(int kind) {
    if (uiMain_ == nullptr || uiMain_->uiToRouterQueue_ < 0) return;
    // The message is three bytes with the kind in the last one. Without a main UI or an open queue
    // the edit is dropped silently.
    const std::array<char, 3> m = {0, 0, static_cast<char>(kind)};
    platform::mqSend(uiMain_->uiToRouterQueue_, m.data(), m.size(), 0);
}

GlobalVirtualEndlessKnob* UiScreenProgStep::fieldKnob(int field) const {
    if (panelState_ == nullptr) return nullptr;
    // The order must match the field constants, since the field number is used directly as the
    // index. A field out of range gives null.
    const std::array<GlobalVirtualEndlessKnob*, FIELDS> knobs = {
        &panelState_->stepEncoderStep, &panelState_->stepEncoderNote,
        &panelState_->stepEncoderGate, &panelState_->stepEncoderVelocity,
        &panelState_->stepEncoderTime, &panelState_->stepEncoderTimbre};
    return field >= 0 && field < FIELDS ? knobs[static_cast<std::size_t>(field)] : nullptr;
}

// Chooses the widget by the current edit field, so the same slot number reaches a different widget
// once editField_ changes. STEP and NOTE both end in the default case and share the note widget.
// Slots out of range are clamped, so a reference can always be returned.
UiComponentV9ValueBase& UiScreenProgStep::slotWidget(int slot) {
    const auto i = static_cast<std::size_t>(std::clamp(slot, 0, SLOTS - 1));
    switch (editField_) {
        case GATE:
            return *gateWidgets_[i];
        case VEL:
            return *velocityWidgets_[i];
        case TIME:
            return *timeWidgets_[i];
        case TIMBRE:
            return *timbreWidgets_[i];
        default:
            return *noteWidgets_[i];
    }
}

// --- Operations ---

void UiScreenProgStep::selectStep(int step) {
    // Step and page are stored together: step 17 gives page 1, and the label reads 18 because it
    // counts from one. The step is not checked here; callers must pass one inside the sequence, as
    // updatePage does by clamping to lastStep.
    selectedStep_.store(step);
    stepPage_.store(step / 16);
    char text[24];
    const char* word = localizer_ != nullptr ? localizer_->lookup(STEP_TEXT) : "STEP";
    std::snprintf(text, sizeof text, "%s%d", word, step + 1);
    lv_label_set_text(headerLabels_[0], text);
    // The probability screen shows values of the step, so it must reload them at once; the
    // parameter recording screen only needs the new number. Either pointer may still be null.
    if (probScreen_ != nullptr) {
        probScreen_->step_ = step;
        probScreen_->refreshValues();
        probScreen_->setStepLabel(step);
    }
    if (paramRecScreen_ != nullptr) paramRecScreen_->step_ = step;
}

void UiScreenProgStep::focusSlotWidget(int slot) {
    // In the STEP field the header cell has the focus, so no slot widget may look selected.
    if (editField_ == STEP) return;
    slotWidget(slot).select(*styleManager_);
}

void UiScreenProgStep::markSlotWidget(int slot, bool marked) {
    UiComponentV9ValueBase& w = slotWidget(slot);
    // Set before deselect so that the call already sees the new highlight state.
    w.highlighted_ = marked;
    w.deselect(*styleManager_);
}

// Brings the page back to plain header navigation: step input and lane recording off, all slots
// chosen, the encoder on the header group and every widget of the current field unmarked. The
// selected step is kept.
void UiScreenProgStep::resetSlotSelection() {
    slotSelectMode_ = false;
    if (Sequencer* s = sequencer()) {
        s->settings().stepInputMode.store(0);
        s->settings().recordLane.store(false);
    }
    selectStep(selectedStep_.load());
    // Bit i stands for slot i, as update tests it, so 0xff selects all eight.
    selectedSlots_ = 0xff;
    focusedSlot_ = 0;
    useGroup(0);
    for (int i = 0; i < SLOTS; ++i) {
        UiComponentV9ValueBase& w = slotWidget(i);
        w.highlighted_ = false;
        styleManager_->removeStyle19(w.highlightTarget_);
        w.deselect(*styleManager_);
    }
}

void UiScreenProgStep::useGroup(int k) {
    // group_ changes even when there is no encoder device, so refocus and the destructor can
    // always rely on it being one of the six groups.
    group_ = fieldGroups_[static_cast<std::size_t>(std::clamp(k, 0, FIELDS - 1))];
    if (uiMain_ == nullptr || uiMain_->encoderIndev_ == nullptr) return;
    // LVGL groups only take effect on encoder and keypad devices; a device of another type is left
    // alone.
    const lv_indev_type_t type = lv_indev_get_type(uiMain_->encoderIndev_);
    if (type == LV_INDEV_TYPE_ENCODER || type == LV_INDEV_TYPE_KEYPAD)
        lv_indev_set_group(uiMain_->encoderIndev_, group_);
}

// Sends FOCUSED again to the object that already has the focus, because the group sends none when
// its focus does not move. The event is handled before lv_event_send returns, so refocusing_ holds
// the caller's value exactly while the handlers run and is false afterwards.
void UiScreenProgStep::refocus(bool refocusing) {
    refocusing_ = refocusing;
    // Leaves editing mode first, so the next encoder turn moves the focus instead of changing the
    // focused object.
    lv_group_set_editing(group_, false);
    if (lv_obj_t* focused = lv_group_get_focused(group_))
        lv_event_send(focused, LV_EVENT_FOCUSED, nullptr);
    refocusing_ = false;
}

void UiScreenProgStep::setTimeGrid() {
    const Sequence* s = sequence();
    const int mode = s != nullptr ? liveLoad(s->PostTimeQtzMode) : 0;
    static constexpr std::array<int, 5> GRIDS = {1, 6, 12, 24, 48};
    // Modes 1 to 4 give grids of 6, 12, 24 and 48. Mode 0 and unknown values give 1, which means
    // no rounding. The grid only moves the marker in drawTime; the label there shows the exact
    // offset.
    const int grid = mode >= 1 && mode <= 4 ? GRIDS[static_cast<std::size_t>(mode)] : 1;
    for (auto& w : timeWidgets_) w->quantGrid_ = grid;
}

void UiScreenProgStep::showSubScreen(int subPage, int screen) {
    // Stored before the screen changes, because onShow uses it to decide whether to reopen a
    // sub-page and updatePage to decide what it may do meanwhile.
    subPage_ = subPage;
    if (uiMain_ != nullptr) uiMain_->showScreen(screen);
}

// --- Display ---

void UiScreenProgStep::redraw() {
    if (localizer_ == nullptr) return;
    for (int k = 1; k < FIELDS; ++k)
        lv_label_set_text(headerLabels_[k], localizer_->lookup(HEADER_TEXTS[k]));
}

void UiScreenProgStep::showFieldWidgets() {
    for (int i = 0; i < SLOTS; ++i) {
        setHidden(timbreWidgets_[i]->container(), editField_ != TIMBRE);
        setHidden(noteWidgets_[i]->container(), editField_ != STEP && editField_ != NOTE);
        setHidden(gateWidgets_[i]->container(), editField_ != GATE);
        setHidden(velocityWidgets_[i]->container(), editField_ != VEL);
        // Hidden even for the TIME field: drawTime places the widget first and then shows it, and
        // it takes a hidden container as a sign that it must redraw.
        setHidden(timeWidgets_[i]->container(), true);
    }
}

void UiScreenProgStep::update() {
    const bool shift = panelState_ != nullptr && panelState_->shiftButton.state_ != 0;
    // The soft buttons have a second set of labels under SHIFT; comparing with the last state
    // relabels them only when the button changes.
    if (shift != shiftLabels_) {
        shiftLabels_ = shift;
        relabelSoftButtons();
    }
    const std::array<SeqNote, 8>* notes = lane(selectedStep_.load());
    // Must come before the columns are drawn, or it would hide the time widgets that drawTime has
    // just shown.
    if (redrawAll_) showFieldWidgets();
    for (int i = 0; i < SLOTS; ++i) {
        // Each note is copied once, so everything drawn in a column comes from the same copy.
        // Without a lane the columns get a default note.
        const SeqNote n =
            notes != nullptr ? liveCopyOf((*notes)[static_cast<std::size_t>(i)]) : SeqNote{};
        drawColumn(i, n);
    }
    Sequencer* seq = sequencer();
    if (seq != nullptr && seq->settings().stepInputMode.load() == 2) {
        // Counts updates, not time: every fifth one switches the look of the chosen slots, so a
        // full blink takes ten. It runs after the columns are drawn so that its styling comes
        // last.
        if (++blinkCount_ >= 5) {
            for (int i = 0; i < SLOTS; ++i) {
                if ((selectedSlots_ & (1u << i)) == 0) continue;
                if (blinkOn_) {
                    focusSlotWidget(i);
                } else {
                    markSlotWidget(i, true);
                }
            }
            blinkCount_ = 0;
            blinkOn_ = !blinkOn_;
        }
    }
    // Cleared only at the end, since showFieldWidgets, drawColumn and drawTime all depend on it
    // during this pass.
    redrawAll_ = false;
}

// Redraws one slot for the current field. Most fields compare the note with the values stored in
// the widget and stop early when nothing changed, which spares LVGL needless redrawing on each
// cycle; redrawAll_ overrides that.
void UiScreenProgStep::drawColumn(int slot, const SeqNote& n) {
    const auto i = static_cast<std::size_t>(slot);
    if (!n.Active) {
        slotWidget(slot).clear();
        return;
    }
    char text[16];
    auto showBarParts = [](UiComponentV9ValueBar& w) {
        setHidden(w.placeholder(), true);
        for (lv_obj_t* o : {w.bar(), w.numberLabel(), w.noteLabel()}) setHidden(o, false);
    };
    switch (editField_) {
        case STEP:
        case NOTE: {
            UiComponentV9ValueNote& w = *noteWidgets_[i];
            // Resets the stored pitch, and below the stored timbre, so that old values do not
            // count as already shown.
            if (redrawAll_) w.value_ = -1;
            w.setNote(n.Pitch);
            if (redrawAll_) w.timbre_ = -1;
            w.setTimbre(n.Timbre);
            break;
        }
        case GATE: {
            UiComponentV9ValueBar& w = *gateWidgets_[i];
            // A gate length of 1.0 is one whole step. Below that the level is the percentage: 0.5
            // gives 50. From there on it is the whole steps plus 100: 2.5 gives 102 and the text
            // "2S", or "2T" when tied. The two ranges cannot collide, and 2.25 and 2.75 count as
            // the same level because they show the same text.
            const int g = static_cast<int>(n.GateLength * 100.0f);
            const int whole = static_cast<int>(n.GateLength);
            const int level = g < 100 ? g : whole + 100;
            if (!redrawAll_ && w.value_ == n.Pitch && w.timbre_ == n.Timbre && w.level_ == level)
                break;
            w.setNote(n.Pitch);
            w.setTimbre(n.Timbre);
            if (g < 100) {
                lv_bar_set_value(w.bar(), std::clamp(g, 0, 100), LV_ANIM_OFF);
                if (n.IsTie) {
                    std::snprintf(text, sizeof text, "%s",
                                  localizer_ != nullptr ? localizer_->lookup(TIE_TEXT) : "TIE");
                } else {
                    std::snprintf(text, sizeof text, "%d", g);
                }
            } else {
                lv_bar_set_value(w.bar(), 100, LV_ANIM_OFF);
                std::snprintf(text, sizeof text, "%d%s", whole, n.IsTie ? "T" : "S");
            }
            lv_label_set_text(w.numberLabel(), text);
            showBarParts(w);
            w.value_ = n.Pitch;
            w.level_ = level;
            break;
        }
        case VEL: {
            UiComponentV9ValueBar& w = *velocityWidgets_[i];
            if (!redrawAll_ && w.value_ == n.Pitch && w.timbre_ == n.Timbre &&
                w.level_ == n.Velocity)
                break;
            w.setNote(n.Pitch);
            w.setTimbre(n.Timbre);
            // Only the bar is clamped; the number below prints the velocity as stored.
            lv_bar_set_value(w.bar(), std::clamp(n.Velocity, 0, 127), LV_ANIM_OFF);
            std::snprintf(text, sizeof text, "%d", n.Velocity);
            lv_label_set_text(w.numberLabel(), text);
            showBarParts(w);
            w.value_ = n.Pitch;
            w.level_ = n.Velocity;
            break;
        }
        case TIME:
            drawTime(slot, n);
            break;
        case TIMBRE: {
            UiComponentV9ValueTimbre& w = *timbreWidgets_[i];
            if (!redrawAll_ && w.value_ == n.Pitch && w.timbre_ == n.Timbre) break;
            w.setNote(n.Pitch);
            w.setTimbre(n.Timbre);
            setHidden(w.placeholder(), true);
            setHidden(w.noteBox(), false);
            setHidden(w.noteLabel(), false);
            w.value_ = n.Pitch;
            break;
        }
        default:
            break;
    }
}

void UiScreenProgStep::drawTime(int slot, const SeqNote& n) {
    UiComponentV9ValueTimeOfs& w = *timeWidgets_[static_cast<std::size_t>(slot)];
    const int t = n.TimeOffset;
    // The hidden test is needed as well as the values: after showFieldWidgets an unchanged note
    // would otherwise stay invisible.
    if (!redrawAll_ && w.value_ == n.Pitch && w.shownOffset_ == t &&
        !lv_obj_has_flag(w.container(), LV_OBJ_FLAG_HIDDEN))
        return;
    w.setNote(n.Pitch);
    // Rounds the distance from the beat to the nearest grid line, with exact halves going towards
    // the beat. With grid 12, an offset of -20 has remainder 8, goes from 12 up to 24 and ends at
    // x = -118, while 18 has remainder 6 and stays at 12, x = 62. The lower limit of 1 prevents a
    // division by zero.
    const int q = std::max(1, w.quantGrid_);
    const int magnitude = std::abs(t);
    const int r = magnitude % q;
    int a = magnitude - r;
    if (r > q / 2) a += q;
    if (t < 1) a = -a;
    const int x = 5 * a + 2;
    lv_obj_set_x(w.container(), static_cast<lv_coord_t>(x));
    char text[16];
    if (t == 0) {
        std::snprintf(text, sizeof text, "ON BEAT");
        w.setFrame(70, 37);
    } else {
        std::snprintf(text, sizeof text, t < 0 ? "%d" : "+%d", t);
        // The second argument changes sign at x = 14: with grid 1, an offset of 2 gives x = 12 and
        // takes 27, while 3 gives x = 17 and takes -26.
        w.setFrame(50, x < 14 ? 27 : -26);
    }
    lv_label_set_text(w.offsetLabel(), text);
    setHidden(w.container(), false);
    w.value_ = n.Pitch;
    w.shownOffset_ = t;
}

// Sets the step button LEDs, then lets the knob, the playhead and the sequence length act on the
// selected step. LEDs are set first, so a step changed further down shows on the next call.
void UiScreenProgStep::updatePage() {
    Sequence* s = sequence();
    const int n = lastStep() + 1;
    const int page = stepPage_.load();
    const int selected = selectedStep_.load();
    if (panelState_ != nullptr) {
        // A page exists if its first step does: with 20 steps page 1 starts at 16 and is valid,
        // with 16 steps it is not. In that case the page goes back by one per call and the buttons
        // keep their levels until a valid page is reached.
        if (page * 16 < n) {
            for (int b = 0; b < STEP_BUTTONS; ++b) {
                const int step = page * 16 + b;
                std::uint8_t level = 0;
                // The selected step is tested first and gets full level; other steps get 60 if the
                // shown lane has an active note, and steps past the end stay dark.
                if (step == selected) {
                    level = 127;
                } else if (step < n && s != nullptr) {
                    const auto* l = lane(step);
                    level = l != nullptr && anyActive(liveCopyOf(*l)) ? 60 : 0;
                }
                panelState_->stepButton[static_cast<std::size_t>(b)].ledLevel_ = level;
            }
        } else {
            stepPage_.store(page - 1);
        }
        GlobalPanelIncDec& programmer = panelState_->programmerPage;
        // Read again because the page may just have gone back. The programmer control is only
        // moved to an index it has, and only when it differs.
        const int now = stepPage_.load();
        if (now < programmer.count_ && now != programmer.index_) programmer.setIndex(now);
    }
    turnKnob();
    Sequencer* seq = sequencer();
    // Follows the playhead on the step page and the coin-toss lane only, so an open sub-page keeps
    // its step. A negative play step leaves the selection alone.
    if ((subPage_ == 0 || subPage_ == COIN_TOSS_LANE) && seq != nullptr && panelState_ != nullptr &&
        panelState_->seqFollow.state_ != 0 && seq->playStep() != selectedStep_.load() &&
        seq->playStep() >= 0) {
        selectStep(seq->playStep());
    }
    if (subPage_ == 3 && probScreen_ != nullptr) probScreen_->applyProbabilityKnobs();
    // Comes last so that it also covers a step chosen by the calls above, and pulls the selection
    // back when the sequence has become shorter.
    if (selectedStep_.load() > lastStep()) selectStep(lastStep());
}

void UiScreenProgStep::onSeqChaseLight() {
    if (!chaseLightOn_.load() || panelState_ == nullptr) return;
    auto& buttons = panelState_->stepButton;
    // Both buttons lit last time return to mode 2 before new ones are chosen, otherwise the light
    // would leave a trail. Doing so again for a button that has already been reset does no harm.
    buttons[static_cast<std::size_t>(chaseLed_.load(std::memory_order_relaxed))].ledMode_ = 2;
    buttons[static_cast<std::size_t>(selectedLed_.load(std::memory_order_relaxed))].ledMode_ = 2;
    const int page = stepPage_.load();
    Sequencer* seq = sequencer();
    const int play = seq != nullptr ? seq->playStep() : -1;
    // The unsigned cast turns one comparison into a test of both ends: on page 1, step 20 gives 4,
    // while step 5 gives -11, which wraps to a huge number and lights nothing. The same happens
    // with -1 when there is no sequencer.
    const auto c = static_cast<unsigned>(play - 16 * page);
    if (c <= 15) {
        buttons[c].ledMode_ = 6;
        chaseLed_.store(static_cast<int>(c), std::memory_order_relaxed);
    }
    const auto d = static_cast<unsigned>(selectedStep_.load() - 16 * page);
    if (d <= 15) {
        // Written after the playhead, so the selected step's mode wins when both fall on the same
        // button.
        buttons[d].ledMode_ = 7;
        selectedLed_.store(static_cast<int>(d), std::memory_order_relaxed);
    }
}

// --- Lifecycle ---

void UiScreenProgStep::onShow() {
    changeState(ProgStepMode::Normal);
    selectStep(selectedStep_.load());
    const int previous = uiMain_ != nullptr ? uiMain_->previousScreen() : 0;
    // Indexed by subPage_; entry 0 is never read because the test below starts at 1.
    static constexpr std::array<int, 6> SUB_SCREENS = {0, 53, 55, 50, 51, 52};
    if (subPage_ >= 1 && subPage_ <= 5) {
        const int target = SUB_SCREENS[static_cast<std::size_t>(subPage_)];
        // Coming from any other screen reopens the sub-page that was left open. Coming from the
        // sub-page itself means the user went back, so the code goes on to show the step page and
        // forgets it.
        if (previous != target) {
            if (subPage_ == 3 && probScreen_ == nullptr) return;
            if (uiMain_ != nullptr) uiMain_->showScreen(target);
            return;
        }
    }
    if (subPage_ != COIN_TOSS_LANE) subPage_ = 0;
    refocus(true);
    setTimeGrid();
    // Reached only when the step page itself stays on show; the returns above leave the armed
    // state as it is for the sub-page.
    if (Sequencer* s = sequencer()) s->settings().paramRecordArmed.store(false);
}

void UiScreenProgStep::onCompare(bool pressed) {
    if (uiMain_ != nullptr) holdSequenceCompare(*uiMain_, pressed);
}

void UiScreenProgStep::enterPage() {
    if (uiMain_ != nullptr) endCompareKeepingEdit(*uiMain_);
    if (panelState_ != nullptr) panelState_->programmerPage.ledLevel_ = 127;
    changeState(ProgStepMode::Normal);
}

void UiScreenProgStep::leavePage() {
    // The state undoes its own LED changes first. The chase and selection buttons are then set to
    // mode 2, so that result stands even if the state restored something else.
    if (UiStateStepBase* state = currentState()) {
        state->exit();
        state->restoreLedModes();
    }
    if (panelState_ != nullptr) {
        auto& buttons = panelState_->stepButton;
        buttons[static_cast<std::size_t>(chaseLed_.load(std::memory_order_relaxed))].ledMode_ = 2;
        buttons[static_cast<std::size_t>(selectedLed_.load(std::memory_order_relaxed))].ledMode_ =
            2;
    }
    // These settings belong to the sequencer and would outlive the page. eraseHeld matters most:
    // if the page is left while INIT is held, its release may not arrive here, and erasing would
    // go on.
    if (Sequencer* s = sequencer()) {
        SequencerSettings& st = s->settings();
        st.stepInputMode.store(0);
        st.recordLane.store(false);
        st.paramRecordArmed.store(false);
        st.eraseHeld.store(false);
    }
    subPage_ = 0;
    if (slotSelectMode_) resetSlotSelection();
}

// --- Inputs the page forwards to its mode ---

void UiScreenProgStep::onProgStepPress() {
    const int button = uiMain_ != nullptr ? uiMain_->requests_.progStepPressIndex_.get() : 0;
    // Stored before the state is called, so the state finds the current button there.
    pressedButton_ = button;
    currentState()->onProgStepPress(button);
}

void UiScreenProgStep::onProgStepRelease() {
    const int button = uiMain_ != nullptr ? uiMain_->requests_.progStepReleaseIndex_.get() : 0;
    currentState()->onProgStepRelease(button);
}

// While INIT is held the router erases the recording sequence's notes as they come up, and a
// moved parameter loses its lane.
void UiScreenProgStep::onInitPress() {
    changeState(ProgStepMode::InitHeldDown);
    if (Sequencer* s = sequencer()) s->settings().eraseHeld.store(true);
}

void UiScreenProgStep::onInitRelease() {
    // The state handles the release first, then erasing ends whichever state was active.
    currentState()->onInitRelease();
    if (Sequencer* s = sequencer()) s->settings().eraseHeld.store(false);
}

void UiScreenProgStep::onEnterRelease() {
    currentState()->onEnterRelease();
}

void UiScreenProgStep::onBack() {
    currentState()->onBack();
}

}  // namespace ui

namespace ui {

void UiScreenProgStep::onSavePress() {
    // Does not go through the current state, so saving works the same in every mode.
    saveSeqScreen_.open();
}

}  // namespace ui
