/*
 * Fills the engine's routing pointers for calibration and test; the test slots are loaded from
 * r.start, so that pointer has to be set before the last loop.
 */
#include "calibration/ServiceRoutings.h"

#include "calibration/VoiceTestRouting.h"
#include "engine/PylonSoundengine.h"

namespace calibration {

void installServiceRoutings(PylonSoundengine& engine) {
    ServiceRoutings& r = engine.service_.routings_;
    for (int kind = 0; kind < CAL_KINDS; ++kind)
        r.byCalKind[static_cast<std::size_t>(kind)] = &calRoutingForKind(kind);
    r.initVoice = &voiceTestRoutings[INIT_VOICE_ROUTING];
    r.start = &voiceTestRoutings[START_ROUTING];
    for (auto& routing : engine.service_.testRoutings_) routing.store(r.start);
}

}  // namespace calibration
