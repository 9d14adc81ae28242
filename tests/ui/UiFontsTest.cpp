// The six bitmap fonts: their geometry, the characters they draw, and their glyphs on screen.
#include "ui/UiFonts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Framebuffer.h"
#include "tests/support/ReferenceImage.h"
#include "ui/UiDisplay.h"

namespace {

// One table of expected measures drives all three tests, so a font added to it is checked
// throughout. The first two tests call each font's own LVGL callbacks directly and need no
// display. The last one draws through a label and compares the framebuffer with a reference image
// for each font.
struct Geometry {
    const lv_font_t* font;
    const char* name;
    int boxWidth, boxHeight, advance, lineHeight;
};

// The advance and line height are listed separately because they do not follow from the box:
// font9x16 advances 11 for a box of 9, and font7x11 has a line height of 12.
const Geometry FONTS[] = {
    {&ui::font11x20, "font11x20", 11, 20, 12, 20}, {&ui::font9x16, "font9x16", 9, 16, 11, 16},
    {&ui::font7x11, "font7x11", 7, 11, 8, 12},     {&ui::font7x8a, "font7x8a", 7, 8, 8, 9},
    {&ui::font7x8b, "font7x8b", 7, 8, 8, 9},       {&ui::font4x6, "font4x6", 4, 6, 5, 6},
};

TEST(UiFonts, EveryFontAnswersWithItsBoxAdvanceAndLineHeight) {
    for (const auto& f : FONTS) {
        SCOPED_TRACE(f.name);
        lv_font_glyph_dsc_t dsc{};
        ASSERT_TRUE(f.font->get_glyph_dsc(f.font, &dsc, 'A', 0));
        EXPECT_EQ(dsc.box_w, f.boxWidth);
        EXPECT_EQ(dsc.box_h, f.boxHeight);
        EXPECT_EQ(dsc.adv_w, f.advance);
        EXPECT_EQ(dsc.bpp, 1);
        EXPECT_EQ(dsc.ofs_x, 0);
        EXPECT_EQ(dsc.ofs_y, 0);
        EXPECT_EQ(f.font->line_height, f.lineHeight);
        EXPECT_EQ(f.font->base_line, 0);
        // 32 and 127 are the two ends of the range that has bitmaps, and the codes just beyond
        // them give null.
        EXPECT_NE(f.font->get_glyph_bitmap(f.font, 32), nullptr);
        EXPECT_NE(f.font->get_glyph_bitmap(f.font, 127), nullptr);
        // Outside 32..127 nothing is drawn, but the advance still counts.
        EXPECT_EQ(f.font->get_glyph_bitmap(f.font, 31), nullptr);
        EXPECT_EQ(f.font->get_glyph_bitmap(f.font, 128), nullptr);
        EXPECT_TRUE(f.font->get_glyph_dsc(f.font, &dsc, 200, 0));
        EXPECT_EQ(dsc.adv_w, f.advance);
        // Only the two-line title font gives a line feed no width.
        EXPECT_EQ(f.font->get_glyph_dsc(f.font, &dsc, '\n', 0), f.font != &ui::font7x11);
    }
}

TEST(UiFonts, SpaceIsBlankAndEveryPrintableCharacterHasInk) {
    for (const auto& f : FONTS) {
        SCOPED_TRACE(f.name);
        // One bit per pixel, rounded up to whole bytes: 11 * 20 = 220 bits take 28 bytes, and 7 *
        // 11 = 77 bits take 10.
        const int bytes = (f.boxWidth * f.boxHeight + 7) / 8;
        const uint8_t* space = f.font->get_glyph_bitmap(f.font, ' ');
        for (int i = 0; i < bytes; ++i) EXPECT_EQ(space[i], 0) << i;
        for (uint32_t c = 33; c < 127; ++c) {
            const uint8_t* glyph = f.font->get_glyph_bitmap(f.font, c);
            int ink = 0;
            // Counts bytes that are not zero, not pixels, which is enough to tell a drawn glyph
            // from a blank one.
            for (int i = 0; i < bytes; ++i) ink += glyph[i] != 0;
            EXPECT_GT(ink, 0) << "character " << c;
        }
    }
}

// Each font's characters 32 to 126 in rows as wide as the screen, as far as they fit.
TEST(UiFonts, GlyphsOnScreen) {
    // The display has to be set up before any LVGL object is created.
    ui::initDisplay();
    for (const auto& f : FONTS) {
        SCOPED_TRACE(f.name);
        lv_obj_t* screen = lv_obj_create(nullptr);
        lv_obj_set_style_bg_color(screen, lv_color_black(), 0);
        lv_obj_set_style_pad_all(screen, 0, 0);
        lv_obj_set_scrollbar_mode(screen, LV_SCROLLBAR_MODE_OFF);
        // Whole characters only: an advance of 12 gives 21 to a row, 252 of the 256 pixels.
        const int perRow = 256 / f.advance;
        std::string text;
        for (int c = 32; c < 127; ++c) {
            // The test for c > 32 keeps the text from opening with an empty row, as the remainder
            // is 0 for the first character too.
            if (c > 32 && (c - 32) % perRow == 0) text += '\n';
            text += static_cast<char>(c);
        }
        lv_obj_t* label = lv_label_create(screen);
        lv_obj_set_style_text_font(label, f.font, 0);
        lv_obj_set_style_text_color(label, lv_color_white(), 0);
        lv_label_set_text(label, text.c_str());
        lv_obj_set_pos(label, 0, 0);
        lv_scr_load(screen);
        ui::refreshDisplayNow();
        EXPECT_TRUE(
            testsupport::matchesReference(platform::framebuffer(), std::string("ui/") + f.name));
        lv_obj_del(screen);
    }
}

}  // namespace
