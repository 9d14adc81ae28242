/*
 * Implements the value cells of a grid: time offset, timbre, level bar and note name, all built on
 * a base with a container and a "-" placeholder. Constructors create the parts, mostly hidden, and
 * applyStyles gives them their look afterwards. Select and deselect swap style 17 or an edit frame
 * against the highlight style 19, while the setters and clear change texts and visibility. A
 * value_ of -1 marks an empty cell, which lets clear return early.
 */
#include "ui/UiComponentV9Value.h"

#include <algorithm>

#include "ui/UiComponentV9Rect.h"
#include "ui/UiStyleManager.h"

namespace ui {
namespace {

// Both tables start at A, not C, so index 3 is C and index 4 is C sharp. They must stay in the
// same order.
constexpr std::array<const char*, 12> NOTE_LETTERS = {"A", "A", "B", "C", "C", "D",
                                                      "D", "E", "F", "F", "G", "G"};
constexpr std::array<bool, 12> NOTE_SHARP = {false, true,  false, false, true,  false,
                                             true,  false, false, true,  false, true};
// Ten digits are enough, since the highest note, 127, lies in octave 127 / 12 - 1 = 9.
constexpr std::array<const char*, 10> OCTAVE_DIGITS = {"0", "1", "2", "3", "4",
                                                       "5", "6", "7", "8", "9"};

void show(lv_obj_t* o, bool visible) {
    if (visible) {
        lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
    } else {
        lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
    }
}

// Labels start hidden, so a new cell shows its placeholder until a value arrives.
lv_obj_t* makeLabel(lv_obj_t* parent, const char* text, lv_align_t align, int x, int y) {
    lv_obj_t* label = lv_label_create(parent);
    lv_label_set_text(label, text);
    lv_obj_align(label, align, static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y));
    lv_obj_add_flag(label, LV_OBJ_FLAG_HIDDEN);
    return label;
}

lv_obj_t* makePlain(lv_obj_t* parent, int w, int h, lv_align_t align, int x, int y) {
    lv_obj_t* o = lv_obj_create(parent);
    lv_obj_clear_flag(o, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_scrollbar_mode(o, LV_SCROLLBAR_MODE_OFF);
    lv_obj_set_size(o, static_cast<lv_coord_t>(w), static_cast<lv_coord_t>(h));
    lv_obj_align(o, align, static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y));
    lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
    return o;
}

void setNoteText(lv_obj_t* label, int note) {
    const auto text = noteName(note).text();
    // The text is a local array, so the copying call is needed; the static one would leave the
    // label pointing at a dead buffer.
    lv_label_set_text(label, text.data());
}

// 0 "A", 1 "B"; anything else empties and hides the letter.
void setTimbreLetter(lv_obj_t* label, int timbre) {
    if (timbre == 0 || timbre == 1) {
        lv_label_set_text(label, timbre == 0 ? "A" : "B");
        show(label, true);
    } else {
        lv_label_set_text(label, "");
        show(label, false);
    }
}

// Pair each call with removeFocusedLook on the same objects, or some keep style 17 after the cell
// is left.
void addFocusedLook(UiStyleManager& styles, std::initializer_list<lv_obj_t*> objects) {
    for (lv_obj_t* o : objects) styles.addStyle(o, 17);
}

void removeFocusedLook(UiStyleManager& styles, std::initializer_list<lv_obj_t*> objects) {
    for (lv_obj_t* o : objects) styles.removeStyle17(o, 0);
}

template <class F>
void forEachChild(lv_obj_t* parent, F f) {
    // The count is read once, so f must not add or delete children of parent.
    const std::uint32_t n = lv_obj_get_child_cnt(parent);
    for (std::uint32_t i = 0; i < n; ++i) f(lv_obj_get_child(parent, static_cast<std::int32_t>(i)));
}

}  // namespace

// The array starts zeroed and at most three characters are written, as in "C#4", so the last byte
// always ends the string.
std::array<char, 4> NoteName::text() const {
    std::array<char, 4> out{};
    std::size_t i = 0;
    out[i++] = letter[0];
    if (sharp) out[i++] = '#';
    if (octave[0] != '\0') out[i] = octave[0];
    return out;
}

// Note 60 gives index 51 % 12 = 3 and octave 60 / 12 - 1 = 4, so "C4"; 61 gives "C#4". Note 5
// gives index 8 and octave -1, so just "F". Values outside 0 to 127 are named like the nearest
// end, 130 as "G9".
NoteName noteName(int note) {
    const int n = std::clamp(note, 0, 127);
    // The remainder is taken non-negative, so a note below 9 still names its letter.
    const int index = ((n - 9) % 12 + 12) % 12;
    const int octave = n / 12 - 1;
    NoteName name;
    name.letter = NOTE_LETTERS[static_cast<std::size_t>(index)];
    name.sharp = NOTE_SHARP[static_cast<std::size_t>(index)];
    name.octave = octave >= 0 ? OCTAVE_DIGITS[static_cast<std::size_t>(octave)] : "";
    return name;
}

// --- Base ---

UiComponentV9ValueBase::UiComponentV9ValueBase(lv_obj_t* parent) {
    container_ = lv_obj_create(parent);
    lv_obj_clear_flag(container_, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_scrollbar_mode(container_, LV_SCROLLBAR_MODE_OFF);
    lv_obj_align(container_, LV_ALIGN_CENTER, 0, 0);
    highlightTarget_ = container_;
    placeholder_ = lv_label_create(container_);
    lv_label_set_text(placeholder_, "-");
    lv_obj_align(placeholder_, LV_ALIGN_CENTER, 0, 0);
}

// Brings style 19 in line with highlighted_. Deselecting calls this because selecting takes the
// style off without touching the flag.
void UiComponentV9ValueBase::showHighlight(UiStyleManager& styles) {
    if (highlighted_) {
        styles.addStyle(highlightTarget_, 19);
    } else {
        styles.removeStyle19(highlightTarget_);
    }
}

// --- Time offset ---

UiComponentV9ValueTimeOfs::UiComponentV9ValueTimeOfs(lv_obj_t* parent)
    : UiComponentV9ValueBase(parent) {
    // This cell marks its place with a small block instead of the "-".
    lv_obj_add_flag(placeholder_, LV_OBJ_FLAG_HIDDEN);
    // The frame and the texts reach outside the marker-sized container.
    lv_obj_add_flag(container_, LV_OBJ_FLAG_OVERFLOW_VISIBLE);
    lv_obj_set_size(container_, 9, 7);
    centreMarker_ = makePlain(container_, 5, 3, LV_ALIGN_CENTER, 0, 0);
    // The marker is the cell's only mark while it is not being edited.
    lv_obj_clear_flag(centreMarker_, LV_OBJ_FLAG_HIDDEN);
    editMarker_ = makePlain(container_, 9, 7, LV_ALIGN_CENTER, 0, 0);
    // The buffer is sized for the widest frame, so setFrame can narrow the canvas later without
    // allocating.
    frame_ = makeFrameCanvas(container_, frameBuffer_.data(), FRAME_MAX_WIDTH, FRAME_HEIGHT,
                             LV_IMG_CF_TRUE_COLOR_ALPHA);
    drawSmallRectFrame(frame_, FRAME_MAX_WIDTH, FRAME_HEIGHT);
    lv_obj_add_flag(frame_, LV_OBJ_FLAG_HIDDEN);
    noteLabel_ = makeLabel(frame_, "C4", LV_ALIGN_LEFT_MID, 2, -1);
    offsetLabel_ = makeLabel(frame_, "ON BEAT", LV_ALIGN_RIGHT_MID, -2, 0);
    // The labels are children of the frame, so they can stay visible themselves and appear or
    // vanish with it.
    show(noteLabel_, true);
    show(offsetLabel_, true);
}

void UiComponentV9ValueTimeOfs::applyStyles(UiStyleManager& styles) {
    styles.addStyle(container_, 22);
    styles.addStyle(editMarker_, 18);
    styles.addStyle(editMarker_, 23);
    styles.addStyle(centreMarker_, 18);
    styles.addStyle(centreMarker_, 17);
    styles.addStyle(noteLabel_, 4);
    styles.addStyle(offsetLabel_, 2);
    lv_obj_align(container_, LV_ALIGN_CENTER, 0, 0);
    // The edit marker was created after the centre marker and is larger, 9 x 7 against 5 x 3, so
    // it would cover it if left in front.
    lv_obj_move_background(editMarker_);
    lv_obj_add_flag(editMarker_, LV_OBJ_FLAG_HIDDEN);
    lv_obj_move_foreground(frame_);
    lv_obj_add_flag(frame_, LV_OBJ_FLAG_HIDDEN);
    // With centre alignment, x is an offset: the cell sits two pixels right of the middle.
    lv_obj_set_x(container_, 2);
}

void UiComponentV9ValueTimeOfs::select(UiStyleManager& styles) {
    show(frame_, true);
    // The frame reaches beyond the container, so the cell must lie above its siblings or they
    // would paint over it.
    lv_obj_move_foreground(container_);
    styles.removeStyle19(centreMarker_);
    show(editMarker_, true);
}

// The highlight goes on the centre marker here, not on highlightTarget_, so showHighlight is not
// used.
void UiComponentV9ValueTimeOfs::deselect(UiStyleManager& styles) {
    show(frame_, false);
    show(editMarker_, false);
    if (highlighted_) {
        styles.addStyle(centreMarker_, 19);
    } else {
        styles.removeStyle19(centreMarker_);
    }
}

void UiComponentV9ValueTimeOfs::setNote(int note) {
    setNoteText(noteLabel_, note);
}

void UiComponentV9ValueTimeOfs::clear() {
    if (value_ == -1) return;
    // Hides the whole cell, marker included, as there is no placeholder to fall back on.
    show(container_, false);
    value_ = -1;
}

// The same buffer is used again with a new row length, so pixels drawn for the old width no longer
// line up and the frame has to be redrawn after the buffer is set. The width is held between 4 and
// FRAME_MAX_WIDTH, which keeps it within the buffer.
void UiComponentV9ValueTimeOfs::setFrame(int w, int x) {
    frameWidth_ = std::clamp(w, 4, FRAME_MAX_WIDTH);
    lv_canvas_set_buffer(frame_, frameBuffer_.data(), static_cast<lv_coord_t>(frameWidth_),
                         FRAME_HEIGHT, LV_IMG_CF_TRUE_COLOR_ALPHA);
    lv_obj_set_size(frame_, static_cast<lv_coord_t>(frameWidth_), FRAME_HEIGHT);
    drawSmallRectFrame(frame_, frameWidth_, FRAME_HEIGHT);
    lv_obj_set_x(frame_, static_cast<lv_coord_t>(x));
}

// --- Timbre ---

UiComponentV9ValueTimbre::UiComponentV9ValueTimbre(lv_obj_t* parent)
    : UiComponentV9ValueBase(parent) {
    timbreLabel_ = makeLabel(container_, "A", LV_ALIGN_CENTER, 0, 4);
    noteBox_ = makePlain(container_, 10, 7, LV_ALIGN_TOP_LEFT, -2, -2);
    // A child of the note box, so both must be unhidden before the note can be seen.
    noteLabel_ = makeLabel(noteBox_, "C4", LV_ALIGN_TOP_LEFT, -2, -2);
}

void UiComponentV9ValueTimbre::applyStyles(UiStyleManager& styles) {
    styles.addStyle(container_, 18);
    styles.addStyle(placeholder_, 0);
    styles.addStyle(timbreLabel_, 0);
    styles.addStyle(noteLabel_, 2);
    styles.addStyle(noteBox_, 18);
    // LVGL works out sizes lazily. Without this call the width read next could be the one from
    // before the styles were added.
    lv_obj_update_layout(container_);
    lv_obj_set_size(noteBox_, lv_obj_get_width(container_), 7);
}

void UiComponentV9ValueTimbre::select(UiStyleManager& styles) {
    styles.removeStyle19(highlightTarget_);
    addFocusedLook(styles, {container_, placeholder_, timbreLabel_});
}

void UiComponentV9ValueTimbre::deselect(UiStyleManager& styles) {
    showHighlight(styles);
    removeFocusedLook(styles, {container_, placeholder_, timbreLabel_});
}

// Changes the text only; value_ and the visibility of the label and its box stay as they are.
void UiComponentV9ValueTimbre::setNote(int note) {
    setNoteText(noteLabel_, note);
}

void UiComponentV9ValueTimbre::setTimbre(int timbre) {
    timbre_ = timbre;
    setTimbreLetter(timbreLabel_, timbre);
}

void UiComponentV9ValueTimbre::clear() {
    // Both are checked because setTimbre can show a letter while value_ is still -1.
    if (value_ == -1 && timbre_ == -1) return;
    show(placeholder_, true);
    show(noteBox_, false);
    show(noteLabel_, false);
    show(timbreLabel_, false);
    value_ = -1;
    timbre_ = -1;
}

// --- Bar ---

UiComponentV9ValueBar::UiComponentV9ValueBar(lv_obj_t* parent) : UiComponentV9ValueBase(parent) {
    bar_ = lv_bar_create(container_);
    // Drops the theme's look, so that the bar is drawn with just the styles 20 for the track and
    // 21 for the filled part.
    lv_obj_remove_style_all(bar_);
    lv_obj_set_size(bar_, 28, 16);
    lv_obj_align(bar_, LV_ALIGN_CENTER, 0, -1);
    lv_obj_add_flag(bar_, LV_OBJ_FLAG_HIDDEN);
    numberLabel_ = makeLabel(container_, "50", LV_ALIGN_CENTER, 0, 11);
    noteLabel_ = makeLabel(container_, "C4", LV_ALIGN_TOP_LEFT, -2, -2);
    timbreLabel_ = makeLabel(container_, "A", LV_ALIGN_CENTER, 12, -13);
}

void UiComponentV9ValueBar::applyStyles(UiStyleManager& styles) {
    styles.addStyle(container_, 18);
    styles.addStyle(placeholder_, 0);
    styles.addStyle(noteLabel_, 2);
    styles.addStyleForSelector(bar_, 20, LV_PART_MAIN);
    styles.addStyleForSelector(bar_, 21, LV_PART_INDICATOR);
    styles.addStyle(numberLabel_, 4);
    styles.addStyle(timbreLabel_, 2);
}

// The bar cell gets no focused style; being selected only takes its highlight away.
void UiComponentV9ValueBar::select(UiStyleManager& styles) {
    styles.removeStyle19(highlightTarget_);
}

void UiComponentV9ValueBar::deselect(UiStyleManager& styles) {
    showHighlight(styles);
}

void UiComponentV9ValueBar::setNote(int note) {
    setNoteText(noteLabel_, note);
}

void UiComponentV9ValueBar::setTimbre(int timbre) {
    timbre_ = timbre;
    setTimbreLetter(timbreLabel_, timbre);
}

void UiComponentV9ValueBar::clear() {
    if (value_ == -1) return;
    show(placeholder_, true);
    for (lv_obj_t* o : {bar_, numberLabel_, noteLabel_, timbreLabel_}) show(o, false);
    value_ = -1;
    level_ = -1;
}

// --- Note ---

UiComponentV9ValueNote::UiComponentV9ValueNote(lv_obj_t* parent) : UiComponentV9ValueBase(parent) {
    letterLabel_ = makeLabel(container_, "C", LV_ALIGN_CENTER, -5, 0);
    sharpLabel_ = makeLabel(container_, "#", LV_ALIGN_CENTER, 5, -2);
    octaveLabel_ = makeLabel(container_, "4", LV_ALIGN_CENTER, 5, 7);
    timbreLabel_ = makeLabel(container_, "A", LV_ALIGN_CENTER, 12, -13);
}

void UiComponentV9ValueNote::applyStyles(UiStyleManager& styles) {
    styles.addStyle(container_, 18);
    styles.addStyle(placeholder_, 0);
    styles.addStyle(letterLabel_, 0);
    styles.addStyle(sharpLabel_, 4);
    styles.addStyle(octaveLabel_, 4);
    styles.addStyle(timbreLabel_, 2);
}

// Used in place of applyStyles for a bigger cell. The labels are aligned again because the larger
// letter needs more room: the sharp moves up from -2 to -8 and the octave from 7 to 4.
void UiComponentV9ValueNote::applyLargeStyles(UiStyleManager& styles) {
    styles.addStyle(container_, 18);
    styles.addStyle(placeholder_, 1);
    styles.addStyle(letterLabel_, 1);
    styles.addStyle(sharpLabel_, 4);
    styles.addStyle(octaveLabel_, 5);
    styles.addStyle(timbreLabel_, 2);
    lv_obj_align(letterLabel_, LV_ALIGN_CENTER, -6, 0);
    lv_obj_align(sharpLabel_, LV_ALIGN_CENTER, 6, -8);
    lv_obj_align(octaveLabel_, LV_ALIGN_CENTER, 6, 4);
}

void UiComponentV9ValueNote::select(UiStyleManager& styles) {
    styles.removeStyle19(highlightTarget_);
    styles.addStyle(container_, 17);
    // Hidden children get the style too, so a sharp or timbre letter that appears while the cell
    // is selected already matches. Deselect walks the same children to undo it.
    forEachChild(container_, [&](lv_obj_t* c) { styles.addStyle(c, 17); });
}

void UiComponentV9ValueNote::deselect(UiStyleManager& styles) {
    showHighlight(styles);
    styles.removeStyle17(container_, 0);
    forEachChild(container_, [&](lv_obj_t* c) { styles.removeStyle17(c, 0); });
}

void UiComponentV9ValueNote::setNote(int note) {
    // Skips the redraw for a repeated note. As clear sets value_ to -1, the same note is drawn
    // again after the cell has been emptied.
    if (note == value_) return;
    const NoteName name = noteName(note);
    // The pointers lead into the constant tables, not into name, so they remain valid after this
    // method returns.
    lv_label_set_text_static(letterLabel_, name.letter);
    lv_label_set_text_static(octaveLabel_, name.octave);
    show(letterLabel_, true);
    show(octaveLabel_, true);
    show(placeholder_, false);
    show(sharpLabel_, name.sharp);
    value_ = note;
}

void UiComponentV9ValueNote::setTimbre(int timbre) {
    if (timbre == timbre_) return;
    timbre_ = timbre;
    setTimbreLetter(timbreLabel_, timbre);
}

void UiComponentV9ValueNote::clear() {
    if (value_ == -1) return;
    show(placeholder_, true);
    for (lv_obj_t* o : {letterLabel_, sharpLabel_, octaveLabel_, timbreLabel_}) show(o, false);
    value_ = -1;
    // Resetting this lets the next setTimbre pass its equality check: after a clear, setting 0
    // again shows the "A" once more.
    timbre_ = -1;
}

}  // namespace ui
