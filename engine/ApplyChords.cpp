/*
 * Passes chord switches and requests on to the voices' chord manager. The chord key and key map
 * carry values, so they use onChange and also run in the first push. Accepting and clearing use
 * onRequest, so the first push drops their flags without altering any chords.
 */
#include "engine/ApplyChords.h"

#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"

namespace apply_steps {

void chordKey(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    GlobalPanelToggle& button = e.panelState_.chordKeyButton;
    onChange(e, button, true, [&] {
        const bool on = button.state_ != 0;
        // The chord manager has the new state before the callback runs.
        e.voices_.chordManager_.setChordKey(on);
        e.callbacks_.chordKeyPressCallback_(on);
    });
}

void keyMap(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    GlobalVirtualIncDec& map = e.panelState_.chordKeyMap;
    onChange(e, map, true, [&] {
        e.channels_.sendUi(EngineUiMessage::setting(UserSettingId::KeyMap, map.index_));
        e.voices_.chordManager_.selectKeyMap(map.index_);
    });
}

void chordStagingAccept(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    onRequest(e, e.panelState_.chordFlag3, true,
              [&] { e.voices_.chordManager_.acceptStagedKeys(); });
}

void chordKeyMapClear(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    onRequest(e, e.panelState_.chordFlag6, true,
              [&] { e.voices_.chordManager_.clearCurrentKeyMap(); });
}

}  // namespace apply_steps
