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

// The bring-up's first push (the pass it runs with settings reports off) marks every element
// changed only to hand the engine each value once: no one asked for anything.
inline bool firstPush(const PylonSoundengine& engine) {
    return !engine.channels_.reportSettings_;
}

// The frame of an element whose change asks for an action (clear, save, start, panic, a
// screen) instead of carrying a value: the first push takes its flag and runs nothing.
template <class Work>
void onRequest(PylonSoundengine& engine, GlobalElement& element, bool buttonCallback, Work&& work) {
    if (!element.isChanged()) return;
    if (!firstPush(engine)) {
        if (buttonCallback) engine.callbacks_.anyButtonCallback_(&element);
        work();
    }
    element.clearChanged();
}

}  // namespace apply_steps
