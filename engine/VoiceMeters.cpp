// The voice meters the patch page draws: how loud each voice sounds, published each period.
#include <algorithm>

#include "engine/PylonSoundengine.h"

void PylonSoundengine::publishVoiceMeters() {
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        const VoiceControlBlock& voice = voices_.voices_[static_cast<std::size_t>(v)];
        const Orvo::OnePole& envelope = voice.vcaEnvelope_;
        // Sounding, opening or with a start still pending.
        const bool active = envelope.stage_ != Orvo::OnePole::STAGE_IDLE ||
                            envelope.request_ == Orvo::OnePole::REQUEST_GATE_ON ||
                            voice.pendingCount_ != 0;
        std::uint8_t grey = 0;
        if (active) {
            const float x = std::clamp(envelope.y_, 0.0f, 1.0f);
            grey = static_cast<std::uint8_t>(255.0f * x + 32.0f * (1.0f - x));
        }
        voiceMeterGreys_[static_cast<std::size_t>(v)].store(grey, std::memory_order_relaxed);
    }
}

std::uint8_t PylonSoundengine::voiceMeterGrey(int voice) const {
    if (voice < 0 || voice >= ENGINE_VOICES) return 0;
    return voiceMeterGreys_[static_cast<std::size_t>(voice)].load(std::memory_order_relaxed);
}
