/*
 * Steps a label through four string literals, which outlive it and so can be set without copying.
 */
#include "ui/UiComponentSpinner.h"

#include <array>

#include "ui/UiStyleManager.h"

namespace ui {
namespace {

constexpr std::array<const char*, UiComponentSpinner::STEP_COUNT> GLYPHS = {"-", "\\", "|", "/"};

}  // namespace

UiComponentSpinner::UiComponentSpinner(UiStyleManager* styleManager, lv_obj_t* parent,
                                       int styleNumber, int period)
    : label_(lv_label_create(parent)), period_(period) {
    styleManager->addStyle(label_, styleNumber);
    lv_label_set_text_static(label_, GLYPHS[0]);
}

void UiComponentSpinner::update() {
    // With a period of 3, two calls return here and the third moves on; a period of 1 or less
    // moves on at every call.
    if (++calls_ < period_) return;
    calls_ = 0;
    step_ = (step_ + 1) % STEP_COUNT;
    lv_label_set_text_static(label_, GLYPHS[step_]);
}

const char* UiComponentSpinner::text() const {
    return GLYPHS[step_];
}

}  // namespace ui
