// A global toggle or selector whose state or index goes to the user interface under a setting
// id, and the apply step every such row shares.
#pragma once

#include <cstdint>

#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"

namespace apply_steps {

struct UiSettingRow {
    UserSettingId id;
    GlobalVirtualToggle PanelState::*toggle;
    GlobalVirtualIncDec PanelState::*selector;
};

constexpr UiSettingRow toggleRow(UserSettingId id, GlobalVirtualToggle PanelState::*t) {
    return {id, t, nullptr};
}
constexpr UiSettingRow selectorRow(UserSettingId id, GlobalVirtualIncDec PanelState::*s) {
    return {id, nullptr, s};
}

// Applies a row with the button callback; `then` gets the value after the message went out.
template <class Then>
void uiSetting(PylonSoundengine& e, const UiSettingRow& row, Then&& then) {
    PanelState& p = e.panelState_;
    GlobalElement& element =
        row.toggle != nullptr ? static_cast<GlobalElement&>(p.*row.toggle) : p.*row.selector;
    onChange(e, element, true, [&] {
        const std::int32_t v =
            row.toggle != nullptr ? (p.*row.toggle).state_ : (p.*row.selector).index_;
        e.channels_.sendUi(EngineUiMessage::setting(row.id, v));
        then(v);
    });
}

}  // namespace apply_steps
