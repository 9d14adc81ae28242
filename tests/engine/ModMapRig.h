// The modulation map wired as the engine holds it: panel state, both voice groups and the eight
// voice records of the real voice computation.
#pragma once

#include <memory>
#include <vector>

#include "dsp/LookupTables.h"
#include "elements/PanelState.h"
#include "engine/ModMapPool.h"
#include "engine/TimbreVoiceGroup.h"
#include "tests/engine/VoiceRig.h"

namespace modmaprig {

struct Rig {
    std::unique_ptr<PanelState> panel = std::make_unique<PanelState>();
    voicerig::Rig voiceRig{{.voicesOfA = 4, .plainSound = true, .panel = panel.get()}};
    TimbreVoiceGroup& a = voiceRig.a;
    TimbreVoiceGroup& b = voiceRig.b;
    ModMapPool pool{ModMapLinks{*panel, a, b, voiceRig.voices}};
    std::vector<BaseElement*> notified;

    Rig() {
        for (TimbreVoiceGroup* g : {&a, &b}) {
            g->modMapPool_ = &pool;
            g->modMapSlots_ = &pool.slotTable(g->timbre_);
        }
        notified.reserve(64);
        panel->changedElementCallback_ = [this](BaseElement* e) { notified.push_back(e); };
    }

    TimbreVoiceGroup& group(int timbre) { return timbre == 0 ? a : b; }

    // Hands the engine's block (sources already written there) to the map and computes it.
    ModBlock& compute() {
        pool.handOff();
        pool.processBlock();
        return pool.modulationBlock();
    }
};

inline std::unique_ptr<Rig> makeRig() {
    return std::make_unique<Rig>();
}

}  // namespace modmaprig
