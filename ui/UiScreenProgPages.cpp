#include "ui/UiScreenProgPages.h"

namespace ui {
UiScreenProgOrganizeBase::UiScreenProgOrganizeBase(
    const ui_screen_construction_args_t& args, int titleTextId,
    std::array<std::unique_ptr<UiStateOrganizeBase>, 8> states)
    : UiScreenProgBase(args), titleTextId_(titleTextId) {
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i]) states[i]->setScreen(this);
        setState(static_cast<OrganizeState>(i), std::move(states[i]));
    }
}

std::array<std::unique_ptr<UiStateOrganizeBase>, 8> organizeStates() {
    std::array<std::unique_ptr<UiStateOrganizeBase>, 8> states;
    for (auto& state : states) state = std::make_unique<UiStateOrganizeBase>(nullptr);
    return states;
}

}  // namespace ui
