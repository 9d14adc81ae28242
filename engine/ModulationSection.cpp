/*
 * Passes one period's work between the engine thread and the modulation thread. The hand-off swaps
 * two block pointers instead of copying the blocks, but copies the delay's input and output, so
 * the engine receives the output of the computation before. The modulation thread then runs the
 * delay and the maps on the block it was given.
 */
#include "engine/ModulationSection.h"

#include <utility>

ModulationSection::ModulationSection(const ModMapLinks& links)
    : current_(&blocks_[0]), handoffBlock_(&blocks_[1]), modMap_(links) {
    for (ModBlock& b : blocks_) b.reset();
}

void ModulationSection::handOff(const DelayParameters& parameters) {
    handoff_.post([&] {
        std::swap(current_, handoffBlock_);
        blockInput_ = delayInput_;
        delayOutput_ = blockOutput_;
        applyDelayParameters(parameters);
    });
}

void ModulationSection::applyDelayParameters(const DelayParameters& p) {
    // Times go through their update calls only on a change; the other values are rewritten at
    // every hand-off.
    if (p.timeLeftChanged) delay_.updateTimeLeft(p.timeLeft);
    if (p.timeRightChanged) delay_.updateTimeRight(p.timeRight);
    delay_.feedback_ = p.feedback;
    delay_.diffusion_ = p.diffusion;
    delay_.character_ = p.character;
    delay_.multiTap_ = p.multiTap;
    delay_.setDiffusionDepth(p.diffusionDepth);
    delay_.setDiffusionTimeFactor(p.diffusionTime);
    delay_.characterFilterOn_ = p.characterFilterOn;
    delay_.characterFilterType_ = p.characterFilterType;
    delay_.pingPong_ = p.pingPong;
    delay_.pitchShift_ = p.pitchShift;
    delay_.hpfCutoff_ = p.hpfCutoff;
    delay_.lpfCutoff_ = p.lpfCutoff;
    for (Orvo::BitCrusher* c : {&delay_.crusherLeft_, &delay_.crusherRight_}) {
        c->bits_ = p.crusherBits;
        c->levels_ = p.crusherLevels;
    }
}

void ModulationSection::computeBlock() {
    // A clearing step while the delay empties its diffusers, else one block.
    delay_.process(blockInput_, blockOutput_);
    // The exchange reads and resets the flag in one step, so a request raised just afterwards
    // stays for the next block.
    if (delayClearRequest_.exchange(false)) delay_.clear();
    modMap_.processBlock(*handoffBlock_);
    blocksComputed_.fetch_add(1, std::memory_order_relaxed);
}

bool ModulationSection::serveOne() {
    return handoff_.serve([this] { computeBlock(); });
}

void ModulationSection::stop() {
    handoff_.stop();
}
