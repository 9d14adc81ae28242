// The frame every global apply step keeps: nothing while the flag is down; otherwise the
// button callback (toggles, selectors, buttons), the work, and the flag cleared last.
#pragma once

#include "elements/BaseElement.h"
#include "engine/PylonSoundengine.h"

namespace apply_steps {

template <class Work>
void onChange(PylonSoundengine& engine, GlobalElement& element, bool buttonCallback, Work&& work) {
    if (!element.isChanged()) return;
    if (buttonCallback) engine.callbacks_.anyButtonCallback_(&element);
    work();
    element.clearChanged();
}

}  // namespace apply_steps
