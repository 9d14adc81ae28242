// Every font answers from its own geometry record; the glyphs are the generated tables.
#include "ui/UiFonts.h"

#include <cstdint>
#include <span>

#include "ui/UiFontTables.h"

namespace ui {
namespace {

struct FontGeometry {
    std::uint8_t boxWidth;
    std::uint8_t boxHeight;
    std::uint8_t advance;
    bool lineFeedHasNoGlyph;  // two-line titles centre each line, so a line feed takes no width
    std::span<const std::uint8_t> glyphs;
};

// Rounds the glyph's bits up to whole bytes, with no padding between rows: 7 x 11 is 77 bits, so
// 10 bytes. The result must equal the table's bytes per glyph.
int recordSize(const FontGeometry& g) {
    return (g.boxWidth * g.boxHeight + 7) / 8;
}

// Apart from that line feed, a character outside 32..127 also gets the full box and advance,
// though glyphBitmap has no bitmap for it.
bool glyphDescriptor(const lv_font_t* font, lv_font_glyph_dsc_t* dsc, uint32_t letter,
                     uint32_t /*next*/) {
    const auto& g = *static_cast<const FontGeometry*>(font->dsc);
    if (g.lineFeedHasNoGlyph && letter == '\n') return false;
    dsc->adv_w = g.advance;
    dsc->box_w = g.boxWidth;
    dsc->box_h = g.boxHeight;
    dsc->ofs_x = 0;
    dsc->ofs_y = 0;
    dsc->bpp = 1;
    dsc->is_placeholder = 0;  // the caller's record is not cleared; a stale bit hides the glyph
    return true;
}

const uint8_t* glyphBitmap(const lv_font_t* font, uint32_t letter) {
    const auto& g = *static_cast<const FontGeometry*>(font->dsc);
    // Must precede the subtraction, which is unsigned and would wrap for letters below 32. In the
    // 11 x 20 font 'A' (65) starts at byte 33 * 28 = 924.
    if (letter < GLYPH_FIRST || letter > GLYPH_LAST) return nullptr;
    return g.glyphs.data() + (letter - GLYPH_FIRST) * recordSize(g);
}

const FontGeometry GEOMETRY_11X20{11, 20, 12, false, FONT11X20_GLYPHS};
const FontGeometry GEOMETRY_9X16{9, 16, 11, false, FONT9X16_GLYPHS};
const FontGeometry GEOMETRY_7X11{7, 11, 8, true, FONT7X11_GLYPHS};
const FontGeometry GEOMETRY_7X8A{7, 8, 8, false, FONT7X8A_GLYPHS};
const FontGeometry GEOMETRY_7X8B{7, 8, 8, false, FONT7X8B_GLYPHS};
const FontGeometry GEOMETRY_4X6{4, 6, 5, false, FONT4X6_GLYPHS};

// Keeps the address of the geometry, so the record must live as long as the font; a temporary
// would leave dsc dangling.
constexpr lv_font_t makeFont(const FontGeometry& geometry, lv_coord_t lineHeight) {
    lv_font_t font{};
    font.get_glyph_dsc = glyphDescriptor;
    font.get_glyph_bitmap = glyphBitmap;
    font.line_height = lineHeight;
    font.base_line = 0;
    font.subpx = LV_FONT_SUBPX_NONE;
    font.dsc = &geometry;
    return font;
}

}  // namespace

const lv_font_t font11x20 = makeFont(GEOMETRY_11X20, 20);
const lv_font_t font9x16 = makeFont(GEOMETRY_9X16, 16);
// A line of 12 over an 11-pixel box leaves one spare row, which falls above the glyph because base
// line and offset are 0. The 7 x 8 fonts do the same with 9 over 8.
const lv_font_t font7x11 = makeFont(GEOMETRY_7X11, 12);
const lv_font_t font7x8a = makeFont(GEOMETRY_7X8A, 9);
const lv_font_t font7x8b = makeFont(GEOMETRY_7X8B, 9);
const lv_font_t font4x6 = makeFont(GEOMETRY_4X6, 6);

}  // namespace ui
