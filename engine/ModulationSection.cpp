#include "engine/ModulationSection.h"

ModulationSection::ModulationSection(const ModMapLinks& links) : modMap_(links) {}

void ModulationSection::handOff(const DelayParameters& parameters) {
    handoff_.post([&] {
        modMap_.handOff();
        blockInput_ = delayInput_;
        delayOutput_ = blockOutput_;
        applyDelayParameters(parameters);
    });
}

void ModulationSection::applyDelayParameters(const DelayParameters& p) {
    if (p.timeLeftChanged) delay_.updateTimeLeft(p.timeLeft);
    if (p.timeRightChanged) delay_.updateTimeRight(p.timeRight);
    delay_.feedback_ = p.feedback;
    delay_.diffusion_ = p.diffusion;
    delay_.character_ = p.character;
    delay_.multiTap_ = p.multiTap;
    delay_.setDiffusionDepth(p.diffusionDepth);
    delay_.setDiffusionTimeFactor(p.diffusionTime);
}

void ModulationSection::computeBlock() {
    // A clearing step while the delay empties its diffusers, else one block.
    delay_.process(blockInput_, blockOutput_);
    if (delayClearRequest_.exchange(false)) delay_.clear();
    modMap_.processBlock();
    blocksComputed_.fetch_add(1, std::memory_order_relaxed);
}

bool ModulationSection::serveOne() {
    return handoff_.serve([this] { computeBlock(); });
}

void ModulationSection::stop() {
    handoff_.stop();
}
