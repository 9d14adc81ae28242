// Glyph tables of the display's six bitmap fonts, characters 32 to 127 (generated).
#pragma once

#include <array>
#include <cstdint>

namespace ui {

constexpr int GLYPH_FIRST = 32;
constexpr int GLYPH_LAST = 127;
constexpr int GLYPH_COUNT = GLYPH_LAST - GLYPH_FIRST + 1;

extern const std::array<std::uint8_t, 28 * GLYPH_COUNT> FONT11X20_GLYPHS;
extern const std::array<std::uint8_t, 18 * GLYPH_COUNT> FONT9X16_GLYPHS;
extern const std::array<std::uint8_t, 10 * GLYPH_COUNT> FONT7X11_GLYPHS;
extern const std::array<std::uint8_t, 7 * GLYPH_COUNT> FONT7X8A_GLYPHS;
extern const std::array<std::uint8_t, 7 * GLYPH_COUNT> FONT7X8B_GLYPHS;
extern const std::array<std::uint8_t, 3 * GLYPH_COUNT> FONT4X6_GLYPHS;

}  // namespace ui
