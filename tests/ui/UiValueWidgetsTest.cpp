// The value cells: note names over the whole note range, the caches that spare the Note kind a
// redraw, the timbre letter, the empty look, the highlight, and each kind as a picture.
#include <gtest/gtest.h>

#include <string>

#include "platform/Framebuffer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiBlankScreenFixture.h"
#include "ui/UiComponentV9Rect.h"
#include "ui/UiComponentV9Value.h"
#include "ui/UiDisplay.h"
#include "ui/UiStyleManager.h"

namespace {

class UiValueWidgetsTest : public uitest::UiBlankScreenTest {
  protected:
    static std::string text(lv_obj_t* label) { return lv_label_get_text(label); }
    // Looks at the object's own flag only: a child of a hidden parent still counts as shown.
    static bool hidden(lv_obj_t* o) { return lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN); }
    // Counts a style only when it is attached with selector 0, the main part in its default state;
    // the same number attached for another state or part does not match.
    bool has(lv_obj_t* o, int style) const {
        for (const auto& [number, selector] : styles_.attached(o))
            if (number == style && selector == 0) return true;
        return false;
    }
};

// The octave is note / 12 - 1 and the letter comes from note % 12: 61 gives 5 - 1 and 1, so "C#4",
// and 127 gives 10 - 1 and 7, so "G9".
TEST_F(UiValueWidgetsTest, NoteNamesCoverTheWholeRangeWithoutLeavingTheTables) {
    struct Case {
        int note;
        const char* name;
    } cases[] = {
        {60, "C4"},
        {61, "C#4"},
        {71, "B4"},
        {12, "C0"},
        {119, "B8"},
        {127, "G9"},
        {69, "A4"},
        {70, "A#4"},
        {66, "F#4"},
        {68, "G#4"},
        {63, "D#4"},
        // Below 12 the octave table has no digit and below 9 the plain remainder is negative.
        {11, "B"},
        {9, "A"},
        {8, "G#"},
        {0, "C"},
        // Outside the note range: the nearer end.
        {-5, "C"},
        {200, "G9"},
    };
    // The name object is a temporary that lives until the end of this statement, long enough for
    // the comparison but not for a pointer kept afterwards.
    for (const Case& c : cases) EXPECT_STREQ(ui::noteName(c.note).text().data(), c.name) << c.note;
}

TEST_F(UiValueWidgetsTest, NoteKindDrawsPartsAndSkipsWhatItAlreadyShows) {
    ui::UiComponentV9ValueNote w(screen_);
    w.applyStyles(styles_);
    // A new cell starts out empty, with the placeholder visible.
    EXPECT_FALSE(hidden(w.placeholder()));
    w.setNote(61);
    EXPECT_EQ(text(w.letterLabel()), "C");
    EXPECT_EQ(text(w.octaveLabel()), "4");
    EXPECT_FALSE(hidden(w.sharpLabel()));
    EXPECT_TRUE(hidden(w.placeholder()));
    EXPECT_EQ(w.value_, 61);
    // 61 and 60 share letter and octave, so only an explicit hide of the sharp tells them apart.
    w.setNote(60);
    EXPECT_TRUE(hidden(w.sharpLabel()));

    // The cache: a label changed behind the widget's back stays as it is.
    lv_label_set_text(w.letterLabel(), "X");
    // The repeat is detected from the stored note, not from the label, so the "X" survives. Code
    // that alters a label directly can't restore it by setting the same note again.
    w.setNote(60);
    EXPECT_EQ(text(w.letterLabel()), "X");
    w.setTimbre(1);
    lv_label_set_text(w.timbreLabel(), "X");
    w.setTimbre(1);
    EXPECT_EQ(text(w.timbreLabel()), "X");
    // Timbre and Bar redraw every time.
    ui::UiComponentV9ValueBar bar(screen_);
    // Timbre 0 is written as "A" and 1 as "B".
    bar.setTimbre(0);
    lv_label_set_text(bar.timbreLabel(), "X");
    bar.setTimbre(0);
    EXPECT_EQ(text(bar.timbreLabel()), "A");
}

TEST_F(UiValueWidgetsTest, TimbreLetterHidesForAnythingButAOrB) {
    ui::UiComponentV9ValueNote note(screen_);
    ui::UiComponentV9ValueBar bar(screen_);
    ui::UiComponentV9ValueTimbre timbre(screen_);
    // Each invalid timbre is reached twice from a visible letter, so a cached value can't leave
    // the old letter standing. -1 matters in particular because it is also the value an emptied
    // timbre cache holds.
    for (ui::UiComponentV9ValueBase* w :
         std::initializer_list<ui::UiComponentV9ValueBase*>{&note, &bar, &timbre}) {
        w->setTimbre(1);
        for (int other : {2, -1}) {
            w->setTimbre(other);
            w->setTimbre(1);
            w->setTimbre(other);
        }
    }
    for (lv_obj_t* label : {note.timbreLabel(), bar.timbreLabel(), timbre.timbreLabel()}) {
        EXPECT_TRUE(hidden(label));
        // The text is emptied as well as hidden, so clearing the flag alone would not bring an old
        // letter back.
        EXPECT_EQ(text(label), "");
    }
    timbre.setTimbre(1);
    EXPECT_EQ(text(timbre.timbreLabel()), "B");
    // The hidden flag set by the invalid timbres has to be removed again when a valid one arrives.
    EXPECT_FALSE(hidden(timbre.timbreLabel()));
}

TEST_F(UiValueWidgetsTest, ClearShowsTheEmptyLookOnceAndKeepsWhatEachKindKeeps) {
    ui::UiComponentV9ValueBar bar(screen_);
    // The filled state is built by hand: the caches say what clear() believes is shown, the flags
    // set what really is. Both are needed, as clear() does nothing when the caches already say
    // empty.
    bar.value_ = 50;
    bar.level_ = 50;
    bar.setTimbre(1);
    lv_obj_clear_flag(bar.bar(), LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_flag(bar.placeholder(), LV_OBJ_FLAG_HIDDEN);
    bar.clear();
    EXPECT_FALSE(hidden(bar.placeholder()));
    EXPECT_TRUE(hidden(bar.bar()));
    EXPECT_EQ(bar.level_, -1);
    EXPECT_EQ(bar.timbre_, 1);  // the bar keeps its timbre cache
    // Empty already: nothing is touched.
    lv_obj_add_flag(bar.placeholder(), LV_OBJ_FLAG_HIDDEN);
    bar.clear();
    EXPECT_TRUE(hidden(bar.placeholder()));

    // The timbre cell counts as empty only when both caches are.
    ui::UiComponentV9ValueTimbre timbre(screen_);
    // Only the timbre cache is filled here, with no note set. A check of the note value alone
    // would take the cell for empty and leave the letter.
    timbre.setTimbre(0);
    lv_obj_add_flag(timbre.placeholder(), LV_OBJ_FLAG_HIDDEN);
    timbre.clear();
    EXPECT_FALSE(hidden(timbre.placeholder()));
    EXPECT_EQ(timbre.timbre_, -1);

    ui::UiComponentV9ValueTimeOfs time(screen_);
    // As in the other kinds, -1 marks the empty value, so any note from 0 up makes clear() do its
    // work.
    time.value_ = 60;
    lv_obj_clear_flag(time.container(), LV_OBJ_FLAG_HIDDEN);
    time.clear();
    EXPECT_TRUE(hidden(time.container()));
    EXPECT_EQ(time.value_, -1);
}

TEST_F(UiValueWidgetsTest, SelectAndDeselectGiveTheFocusedLookAndTheHighlight) {
    ui::UiComponentV9ValueNote note(screen_);
    note.applyStyles(styles_);
    // The focused look is style 17, and it has to reach the labels as well as the container.
    note.select(styles_);
    EXPECT_TRUE(has(note.container(), 17));
    EXPECT_TRUE(has(note.letterLabel(), 17));
    EXPECT_TRUE(has(note.timbreLabel(), 17));
    // Assigning the flag changes nothing on screen by itself; the following deselect() reads it
    // and adds or removes style 19. That is why each change of the flag below is followed by such
    // a call.
    note.highlighted_ = true;
    note.deselect(styles_);
    EXPECT_TRUE(has(note.container(), 19));
    EXPECT_FALSE(has(note.container(), 17));
    EXPECT_FALSE(has(note.letterLabel(), 17));
    note.highlighted_ = false;
    note.deselect(styles_);
    EXPECT_FALSE(has(note.container(), 19));
    // Style 19 is put back first, so that select() has something to remove. The flag stays true
    // meanwhile: selection wins over it without clearing it.
    note.highlighted_ = true;
    note.deselect(styles_);
    note.select(styles_);
    EXPECT_FALSE(has(note.container(), 19)) << "a selected cell is never dimmed";

    // The highlight target can be another object (the gesture screen's frame).
    ui::UiComponentV9Rect<63, 43> frame(screen_);
    ui::UiComponentV9ValueBar bar(frame.canvas());
    // Once redirected, the highlight goes to the frame alone and the cell's own container stays
    // without it.
    bar.highlightTarget_ = frame.canvas();
    bar.highlighted_ = true;
    bar.deselect(styles_);
    EXPECT_TRUE(has(frame.canvas(), 19));
    EXPECT_FALSE(has(bar.container(), 19));

    ui::UiComponentV9ValueTimeOfs time(screen_);
    time.applyStyles(styles_);
    // This kind shows its selection with a frame and an edit marker that appear and disappear, and
    // its highlight lands on the centre marker.
    time.select(styles_);
    EXPECT_FALSE(hidden(time.frame()));
    EXPECT_FALSE(hidden(time.editMarker()));
    time.highlighted_ = true;
    time.deselect(styles_);
    EXPECT_TRUE(hidden(time.frame()));
    EXPECT_TRUE(hidden(time.editMarker()));
    EXPECT_TRUE(has(time.centreMarker(), 19));
}

TEST_F(UiValueWidgetsTest, TimeFrameRedrawsItsOutlineAtTheNewWidth) {
    ui::UiComponentV9ValueTimeOfs time(screen_);
    time.setFrame(50, 27);
    EXPECT_EQ(time.frameWidth(), 50);
    // LVGL applies a new size lazily, so lv_obj_get_width would return the old width without this
    // update.
    lv_obj_update_layout(screen_);
    EXPECT_EQ(lv_obj_get_width(time.frame()), 50);
    // At width 50 the columns run from 0 to 49, so x = 49 is the right edge. Column 25 is lit in
    // the top row but dark at row 5: an outline, not a filled box.
    EXPECT_EQ(time.framePixel(49, 5), 255);  // the right side moved in
    EXPECT_EQ(time.framePixel(25, 0), 255);
    EXPECT_EQ(time.framePixel(25, 5), 0);
    // A width beyond the limit is cut to FRAME_MAX_WIDTH.
    time.setFrame(500, 0);
    EXPECT_EQ(time.frameWidth(), ui::UiComponentV9ValueTimeOfs::FRAME_MAX_WIDTH);
}

TEST_F(UiValueWidgetsTest, EachKindFilledAndSelectedPixelForPixel) {
    // Four cells in the step page's column boxes, the last two selected, plus a large note
    // and a time marker with its frame.
    ui::UiComponentV9Rect<32, 37> b0(screen_), b1(screen_), b2(screen_), b3(screen_);
    ui::UiComponentV9Rect<63, 43> large(screen_);
    const std::array<lv_obj_t*, 4> boxes = {b0.canvas(), b1.canvas(), b2.canvas(), b3.canvas()};
    // Boxes 32 wide stand edge to edge at 0, 32, 64 and 96 and end at 128, just left of the large
    // cell at 130.
    for (int i = 0; i < 4; ++i) lv_obj_set_pos(boxes[i], 32 * i, 0);
    large.setPos(130, 0);
    ui::UiComponentV9ValueNote note(b0.canvas());
    ui::UiComponentV9ValueBar gate(b1.canvas());
    ui::UiComponentV9ValueTimbre timbre(b2.canvas());
    ui::UiComponentV9ValueNote sharp(b3.canvas());
    ui::UiComponentV9ValueNote big(large.canvas());
    // One loop through the base class gives the four cells the same size, note and timbre, so
    // differences in the picture come from the kinds and the steps below.
    for (ui::UiComponentV9ValueBase* w :
         std::initializer_list<ui::UiComponentV9ValueBase*>{&note, &gate, &timbre, &sharp}) {
        lv_obj_set_size(w->container(), 28, 33);
        lv_obj_align(w->container(), LV_ALIGN_CENTER, 0, 0);
        w->applyStyles(styles_);
        w->setNote(60);
        w->setTimbre(1);
    }
    // 73 is C#5, which brings the sharp sign into a small cell; 66 below is F#4 and does so in the
    // large one.
    sharp.setNote(73);
    lv_obj_set_size(big.container(), 59, 39);
    big.applyLargeStyles(styles_);
    big.setNote(66);
    big.setTimbre(0);
    // The gate and timbre cells get their filled look by hand: the placeholder goes and the parts
    // that belong to the value are shown.
    lv_obj_add_flag(gate.placeholder(), LV_OBJ_FLAG_HIDDEN);
    for (lv_obj_t* o : {gate.bar(), gate.numberLabel(), gate.noteLabel()})
        lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
    // LVGL clamps a bar's value to its range, so the range comes first. 50 of 0 to 100 fills half,
    // and without animation the picture has the final length at once.
    lv_bar_set_range(gate.bar(), 0, 100);
    lv_bar_set_value(gate.bar(), 50, LV_ANIM_OFF);
    lv_label_set_text(gate.numberLabel(), "50");
    lv_obj_add_flag(timbre.placeholder(), LV_OBJ_FLAG_HIDDEN);
    lv_obj_clear_flag(timbre.noteBox(), LV_OBJ_FLAG_HIDDEN);
    lv_obj_clear_flag(timbre.noteLabel(), LV_OBJ_FLAG_HIDDEN);
    timbre.select(styles_);
    sharp.select(styles_);

    lv_obj_t* ruler = lv_obj_create(screen_);
    lv_obj_set_size(ruler, 100, 20);
    lv_obj_set_pos(ruler, 0, 42);
    styles_.addStyle(ruler, 18);
    // The marker's parent is the ruler and not the screen, so its positions are relative to the
    // ruler's box at y = 42.
    ui::UiComponentV9ValueTimeOfs time(ruler);
    time.applyStyles(styles_);
    time.setNote(64);
    lv_label_set_text(time.offsetLabel(), "+4");
    time.setFrame(50, 27);
    lv_obj_align(time.frame(), LV_ALIGN_CENTER, 27, 0);
    time.select(styles_);
    // Drawn only after the last change, so that the comparison sees the finished picture.
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/value_widgets"));
}

}  // namespace
