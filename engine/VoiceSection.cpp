/*
 * Builds the voice section and keeps the two timbres' voice counts within the eight voices. The
 * count setters only change the stored split; reassignVoices() must follow before the groups and
 * voices take it over. copyMode() acts on the voices each group owns at that moment, so it depends
 * on the last reassignment.
 */
#include "engine/VoiceSection.h"

#include <utility>

namespace {

template <std::size_t... V>
std::array<VoiceControlBlock, ENGINE_VOICES> buildVoices(VoiceSection& section,
                                                         std::index_sequence<V...>) {
    // Expands to one initialiser per voice, numbered from 0, so the array is filled without
    // default-constructed voices.
    return {VoiceControlBlock{static_cast<int>(V), section}...};
}

}  // namespace

VoiceSection::VoiceSection(PanelState& panelState, SharedRates& sharedRates,
                           HardwareControlBlock& hardware, ChordMemory& chords,
                           const TuningData& tuning, const TuningOffsets& tuningOffsets)
    : hardware_(hardware),
      panelState_(panelState),
      sharedRates_(sharedRates),
      tuning_(tuning),
      tuningOffsets_(tuningOffsets),
      chordManager_(chords),
      timbreA_(0, *this),
      timbreB_(1, *this),
      voices_(buildVoices(*this, std::make_index_sequence<ENGINE_VOICES>{})),
      voiceAllocator_(chords) {
    // Done in the body because the counts are declared after the groups and have no value yet
    // while the groups are constructed.
    timbreA_.voiceCount_ = voiceCountA_;
    timbreB_.voiceCount_ = voiceCountB_;
}

void VoiceSection::setVoiceCountA(int count) {
    voiceCountA_ = std::clamp(count, 0, ENGINE_VOICES);
    // The count just set wins: from 8 and 0, setting B to 3 lowers A to 5. A sum below eight is
    // left as it is.
    if (voiceCountA_ + voiceCountB_ > ENGINE_VOICES) voiceCountB_ = ENGINE_VOICES - voiceCountA_;
}

void VoiceSection::setVoiceCountB(int count) {
    voiceCountB_ = std::clamp(count, 0, ENGINE_VOICES);
    if (voiceCountA_ + voiceCountB_ > ENGINE_VOICES) voiceCountA_ = ENGINE_VOICES - voiceCountB_;
}

void VoiceSection::copyMode(int mode) {
    for (TimbreVoiceGroup* g : {&timbreA_, &timbreB_}) {
        g->voiceMode_ = mode;
        for (int v = 0; v < ENGINE_VOICES; ++v) {
            if (!g->ownsVoice(v)) continue;
            voices_[static_cast<std::size_t>(v)].voiceMode_ = mode;
            if (mode != 0) {
                hardware_.words_.syncA_[static_cast<std::size_t>(v)] = 0;
                hardware_.words_.syncB_[static_cast<std::size_t>(v)] = 0;
            }
        }
    }
}

void VoiceSection::reassignVoices() {
    timbreA_.takeSplitVoices(0, voiceCountA_);
    // B starts right after A's last voice: counts 5 and 3 give A voices 0 to 4 and B voices 5 to
    // 7.
    timbreB_.takeSplitVoices(voiceCountA_, voiceCountB_);
}
