// The engine's delay derivations: times and LED rates, character amounts.
#include <cmath>

#include "engine/PylonSoundengine.h"

void PylonSoundengine::updateDelayTimes() {
    const DelayTimes t = deriveDelayTimes(delayInputs_);
    // A setting that is not a number keeps the last good time for the delay line.
    if (!std::isnan(t.left)) delayTimeLeft_ = t.left;
    if (!std::isnan(t.right)) delayTimeRight_ = t.right;
    tempoState_.delayLeftRate = delayLedRate(delayTimeLeft_);
    tempoState_.delayRightRate = delayLedRate(delayTimeRight_);
}

void PylonSoundengine::updateDelayCharacter() {
    if (std::isnan(delayInputs_.colorSetting_)) return;
    const DelayCharacter c = deriveDelayCharacter(delayInputs_);
    delayDiffusionAmount_ = c.diffusionAmount;
    delayDiffusionModAmount_ = c.diffusionModAmount;
    delayFilterAmount_ = c.filterAmount;
    delayMultiTapAmount_ = c.multiTapAmount;
}
