// The modulation map wired as the engine holds it (panel state, both voice groups), one exchange
// block owned as the voices split it (0-3 timbre A, 4-7 B), and the eight voice records of the
// real voice computation.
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
    ModMapPool pool{ModMapLinks{*panel, a, b}};
    std::unique_ptr<ModBlock> block = std::make_unique<ModBlock>();
    std::vector<BaseElement*> notified;

    Rig() {
        for (int v = 0; v < ENGINE_VOICES; ++v) {
            block->voiceTimbre[static_cast<std::size_t>(v)] =
                voiceRig.voices[static_cast<std::size_t>(v)].owner_;
        }
        notified.reserve(64);
        panel->changedElementCallback_ = [this](BaseElement* e) { notified.push_back(e); };
    }

    TimbreVoiceGroup& group(int timbre) { return timbre == 0 ? a : b; }

    // The modulation thread's work on the block whose sources are written.
    ModBlock& compute() {
        pool.processBlock(*block);
        return *block;
    }
};

inline std::unique_ptr<Rig> makeRig() {
    return std::make_unique<Rig>();
}

}  // namespace modmaprig
