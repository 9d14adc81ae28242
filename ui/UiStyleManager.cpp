// The style table is data: one row per property a style sets; a property not listed stays unset.
#include "ui/UiStyleManager.h"

#include <algorithm>

#include "ui/UiFonts.h"

namespace ui {
namespace {

// One row of the table. The value is a union, so the member that is filled must be the one LVGL
// reads for that property: num, color or ptr.
struct StyleProperty {
    int style;  // 0 is the default style
    lv_style_prop_t property;
    lv_style_value_t value;
};

constexpr lv_style_value_t num(std::int32_t v) {
    return lv_style_value_t{.num = v};
}
// Takes the raw display byte: three bits red, three green, two blue.
constexpr lv_style_value_t colour(std::uint8_t v) {
    return lv_style_value_t{.color = lv_color_t{.full = v}};
}
// Only the font's address is kept, so the font must outlive every style that uses it.
lv_style_value_t font(const lv_font_t& f) {
    return lv_style_value_t{.ptr = &f};
}

constexpr std::uint8_t BLACK = 0x00;
constexpr std::uint8_t WHITE = 0xFF;
// As bits 100 100 10: red 4 of 7, green 4 of 7, blue 2 of 3.
constexpr std::uint8_t MID_GREY = 0x92;
// As bits 001 001 00: red 1 of 7, green 1 of 7 and no blue.
constexpr std::uint8_t DARK_GREY = 0x24;

// The style number indexes styles_ unchecked in initStyles(), so it must stay within 0 to
// STYLE_COUNT. Rows are applied from top to bottom, and a repeated property would take the later
// value. Leaving a property out is meaningful: style 7 sets just three, so an object that also
// carries style 6 keeps 6's font and padding.
const StyleProperty STYLE_TABLE[] = {
    {0, LV_STYLE_TEXT_FONT, font(font9x16)},
    {0, LV_STYLE_TEXT_COLOR, colour(WHITE)},
    {1, LV_STYLE_TEXT_FONT, font(font11x20)},
    {1, LV_STYLE_TEXT_COLOR, colour(WHITE)},
    {2, LV_STYLE_TEXT_FONT, font(font4x6)},
    {2, LV_STYLE_TEXT_COLOR, colour(WHITE)},
    {3, LV_STYLE_TEXT_FONT, font(font7x8a)},
    {3, LV_STYLE_TEXT_COLOR, colour(WHITE)},
    {4, LV_STYLE_TEXT_FONT, font(font7x8b)},
    {4, LV_STYLE_TEXT_COLOR, colour(WHITE)},
    {5, LV_STYLE_TEXT_FONT, font(font7x11)},
    {5, LV_STYLE_TEXT_COLOR, colour(WHITE)},
    // 6 and 7: the soft buttons, released and pressed.
    {6, LV_STYLE_BG_COLOR, colour(BLACK)},
    {6, LV_STYLE_BG_OPA, num(255)},
    {6, LV_STYLE_RADIUS, num(0)},
    {6, LV_STYLE_OUTLINE_WIDTH, num(0)},
    {6, LV_STYLE_OUTLINE_PAD, num(0)},
    {6, LV_STYLE_BORDER_COLOR, colour(WHITE)},
    {6, LV_STYLE_BORDER_WIDTH, num(1)},
    {6, LV_STYLE_BORDER_OPA, num(255)},
    {6, LV_STYLE_BORDER_SIDE, num(LV_BORDER_SIDE_BOTTOM)},
    {6, LV_STYLE_TEXT_FONT, font(font4x6)},
    {6, LV_STYLE_TEXT_COLOR, colour(WHITE)},
    {6, LV_STYLE_PAD_TOP, num(0)},
    {6, LV_STYLE_PAD_BOTTOM, num(0)},
    {6, LV_STYLE_PAD_LEFT, num(0)},
    {6, LV_STYLE_PAD_RIGHT, num(0)},
    {7, LV_STYLE_BG_COLOR, colour(WHITE)},
    {7, LV_STYLE_TEXT_COLOR, colour(BLACK)},
    {7, LV_STYLE_BORDER_WIDTH, num(0)},
    // 8: lists and their rows; 9: the row the encoder focuses.
    {8, LV_STYLE_BG_COLOR, colour(BLACK)},
    {8, LV_STYLE_BORDER_SIDE, num(LV_BORDER_SIDE_NONE)},
    {8, LV_STYLE_BORDER_WIDTH, num(0)},
    {8, LV_STYLE_RADIUS, num(0)},
    {8, LV_STYLE_TEXT_FONT, font(font7x8a)},
    {8, LV_STYLE_TEXT_COLOR, colour(MID_GREY)},
    {8, LV_STYLE_PAD_TOP, num(1)},
    {8, LV_STYLE_PAD_BOTTOM, num(2)},
    {8, LV_STYLE_PAD_LEFT, num(1)},
    {8, LV_STYLE_PAD_RIGHT, num(1)},
    {9, LV_STYLE_BG_COLOR, colour(WHITE)},
    {9, LV_STYLE_TEXT_FONT, font(font7x8b)},
    {9, LV_STYLE_TEXT_COLOR, colour(BLACK)},
    {10, LV_STYLE_BG_COLOR, colour(BLACK)},
    {10, LV_STYLE_RADIUS, num(0)},
    {11, LV_STYLE_BG_COLOR, colour(WHITE)},
    {11, LV_STYLE_RADIUS, num(0)},
    {12, LV_STYLE_BG_COLOR, colour(BLACK)},
    {12, LV_STYLE_BORDER_WIDTH, num(0)},
    {12, LV_STYLE_RADIUS, num(0)},
    {13, LV_STYLE_TEXT_COLOR, colour(BLACK)},
    {14, LV_STYLE_LINE_WIDTH, num(1)},
    {14, LV_STYLE_LINE_COLOR, colour(WHITE)},
    {14, LV_STYLE_LINE_ROUNDED, num(0)},
    {14, LV_STYLE_PAD_TOP, num(0)},
    {14, LV_STYLE_PAD_BOTTOM, num(0)},
    {14, LV_STYLE_PAD_LEFT, num(0)},
    {14, LV_STYLE_PAD_RIGHT, num(0)},
    {15, LV_STYLE_LINE_WIDTH, num(1)},
    {15, LV_STYLE_LINE_COLOR, colour(BLACK)},
    {15, LV_STYLE_LINE_ROUNDED, num(0)},
    {15, LV_STYLE_PAD_TOP, num(0)},
    {15, LV_STYLE_PAD_BOTTOM, num(0)},
    {15, LV_STYLE_PAD_LEFT, num(0)},
    {15, LV_STYLE_PAD_RIGHT, num(0)},
    {16, LV_STYLE_LINE_WIDTH, num(1)},
    {16, LV_STYLE_LINE_COLOR, colour(DARK_GREY)},
    {16, LV_STYLE_LINE_ROUNDED, num(0)},
    {16, LV_STYLE_LINE_DASH_WIDTH, num(2)},
    {16, LV_STYLE_LINE_DASH_GAP, num(1)},
    {17, LV_STYLE_TEXT_COLOR, colour(BLACK)},
    {17, LV_STYLE_BG_OPA, num(255)},
    {17, LV_STYLE_BG_COLOR, colour(WHITE)},
    {17, LV_STYLE_OUTLINE_WIDTH, num(0)},
    {18, LV_STYLE_BG_COLOR, colour(BLACK)},
    {18, LV_STYLE_RADIUS, num(0)},
    {18, LV_STYLE_BORDER_OPA, num(0)},
    {18, LV_STYLE_PAD_TOP, num(0)},
    {18, LV_STYLE_PAD_BOTTOM, num(0)},
    {18, LV_STYLE_PAD_LEFT, num(0)},
    {18, LV_STYLE_PAD_RIGHT, num(0)},
    {19, LV_STYLE_OPA, num(76)},  // dims an object to 30 %
    {20, LV_STYLE_BORDER_COLOR, colour(WHITE)},
    {20, LV_STYLE_BORDER_WIDTH, num(1)},
    {20, LV_STYLE_PAD_TOP, num(2)},
    {20, LV_STYLE_PAD_BOTTOM, num(2)},
    {20, LV_STYLE_PAD_LEFT, num(2)},
    {20, LV_STYLE_PAD_RIGHT, num(2)},
    {20, LV_STYLE_RADIUS, num(2)},
    {20, LV_STYLE_ANIM_TIME, num(1000)},
    {21, LV_STYLE_BG_OPA, num(255)},
    {21, LV_STYLE_BG_COLOR, colour(WHITE)},
    {21, LV_STYLE_RADIUS, num(0)},
    {22, LV_STYLE_RADIUS, num(0)},
    {22, LV_STYLE_BG_OPA, num(0)},
    {22, LV_STYLE_BORDER_OPA, num(0)},
    {23, LV_STYLE_RADIUS, num(0)},
    {23, LV_STYLE_BORDER_OPA, num(255)},
    {23, LV_STYLE_BORDER_COLOR, colour(WHITE)},
    {23, LV_STYLE_BORDER_WIDTH, num(1)},
    {24, LV_STYLE_BG_COLOR, colour(BLACK)},
    {24, LV_STYLE_TEXT_FONT, font(font4x6)},
    {24, LV_STYLE_TEXT_COLOR, colour(WHITE)},
    {25, LV_STYLE_TEXT_LINE_SPACE, num(2)},
};

}  // namespace

// Gives each style a valid empty state, which LVGL needs before a reset or a property can be
// applied. The looks come later, from initStyles().
UiStyleManager::UiStyleManager() {
    for (auto& s : styles_) lv_style_init(&s);
}

// The styles' properties live in the graphics library's memory: give them back, or every UI
// object built and destroyed (as each test does) leaves them behind.
UiStyleManager::~UiStyleManager() {
    // Resetting returns memory to the library's pool, so it is skipped when the library is not
    // initialised and there is no pool to return it to.
    if (!lv_is_initialized()) return;
    for (auto& s : styles_) lv_style_reset(&s);
}

void UiStyleManager::initStyles() {
    // Emptying the styles first means a repeated call rebuilds them from the table alone, with no
    // property left from before. Objects already using a style are not notified here; LVGL wants
    // lv_obj_report_style_change() for that.
    for (auto& s : styles_) lv_style_reset(&s);
    for (const auto& row : STYLE_TABLE)
        lv_style_set_prop(&styles_[row.style], row.property, row.value);
}

lv_style_t* UiStyleManager::style(int number) {
    // 0, -1 and 26 all give the default style. The pointer leads into this manager's own array,
    // and LVGL keeps it in the object, so the manager must outlive the objects it styles.
    return (number >= 1 && number <= STYLE_COUNT) ? &styles_[number] : &styles_[0];
}

void UiStyleManager::addStyle(lv_obj_t* object, int number) {
    addStyleForSelector(object, number, SELECTOR_DEFAULT);
}

// Attaches a style for one selector and records the pair. The record is what makes repeated calls
// harmless and later removal possible, so styles attached directly through LVGL are unknown to the
// remove methods.
void UiStyleManager::addStyleForSelector(lv_obj_t* object, int number, std::uint32_t selector) {
    auto& pairs = attached_[object];
    // Holds the number as requested, not the style it resolves to, so a removal has to name the
    // same number and selector.
    const std::pair<int, std::uint32_t> entry{number, selector};
    // LVGL would list the same style twice on the object; a pair already recorded is therefore
    // dropped. The same number with another selector is a separate pair and goes through.
    if (std::find(pairs.begin(), pairs.end(), entry) != pairs.end()) return;
    pairs.push_back(entry);
    lv_obj_add_style(object, style(number), selector);
}

// Undoes one addStyleForSelector(). An unknown object or a pair that was not recorded is left
// alone, so callers need not check first.
void UiStyleManager::removeStyleForSelector(lv_obj_t* object, int number, std::uint32_t selector) {
    // Looked up with find, since operator[] would create an empty record for an object that was
    // never styled.
    const auto found = attached_.find(object);
    if (found == attached_.end()) return;
    auto& pairs = found->second;
    const auto it =
        std::find(pairs.begin(), pairs.end(), std::pair<int, std::uint32_t>{number, selector});
    if (it == pairs.end()) return;
    pairs.erase(it);
    // LVGL takes a null style here as a wildcard for everything under the selector. style() always
    // returns a real style, so just this one comes off.
    lv_obj_remove_style(object, style(number), selector);
}

void UiStyleManager::removeStyle17(lv_obj_t* object, std::uint32_t selector) {
    removeStyleForSelector(object, 17, selector);
}

// Undoes an addStyle(object, 19), which uses the default selector, and so ends the dimming. A
// style 19 attached under another selector stays.
void UiStyleManager::removeStyle19(lv_obj_t* object) {
    removeStyleForSelector(object, 19, SELECTOR_DEFAULT);
}

std::vector<std::pair<int, std::uint32_t>> UiStyleManager::attached(lv_obj_t* object) const {
    const auto found = attached_.find(object);
    // The result is a copy, so a caller may add or remove styles while walking through it.
    return found == attached_.end() ? std::vector<std::pair<int, std::uint32_t>>{} : found->second;
}

}  // namespace ui
