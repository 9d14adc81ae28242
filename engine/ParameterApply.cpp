/*
 * Clears the pending flag by exchange, so several split changes before one pass yield a single
 * finish notice.
 */
#include "engine/ParameterApply.h"

#include "engine/ApplySteps.h"
#include "engine/PylonSoundengine.h"

namespace apply_steps {

void finishTimbreChange(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    if (e.timbreChangePending_.exchange(0) != 0) e.callbacks_.finishTimbreChangeCallback_();
}

}  // namespace apply_steps
