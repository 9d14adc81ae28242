#include "engine/ParameterApply.h"

#include "engine/ApplySteps.h"
#include "engine/PylonSoundengine.h"

void ParameterApply::applyChangedParameters(PylonSoundengine& engine) const {
    ApplyContext context{engine};
    for (ApplyStep step : steps()) {
        context.index = 0;
        step(context);
    }
}

namespace apply_steps {

void finishTimbreChange(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    if (e.timbreChangePending_.exchange(0) != 0) e.callbacks_.finishTimbreChangeCallback_();
}

}  // namespace apply_steps
