#include "ui/UiScreenMoreBase.h"

namespace ui {

UiScreenMoreBase::UiScreenMoreBase(const ui_screen_construction_args_t& args, int titleTextId)
    : UiScreenBase(args), titleTextId_(titleTextId) {}

}  // namespace ui
