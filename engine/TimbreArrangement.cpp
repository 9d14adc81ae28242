// The timbre arrangement: single, split or stacked timbres, the voices each timbre gets when
// the arrangement or the displayed timbre changes, and the note router's choice of timbre.
#include <algorithm>

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"

namespace {

// A count written without a changed flag: the engine's counts are set alongside.
void assignQuietly(GlobalVirtualDiscreteRange& count, int n) {
    n = count.limit(n);
    if (n == count.value_) return;
    count.value_ = n;
    count.position_ =
        static_cast<float>(n - count.min_) / static_cast<float>(count.max_ - count.min_);
}

}  // namespace

void PylonSoundengine::giveDisplayedTimbreVoices() {
    GlobalVirtualDiscreteRange& a = panelState_.voiceControlTimbreACount;
    GlobalVirtualDiscreteRange& b = panelState_.voiceControlTimbreBCount;
    const int d = panelState_.displayTimbre_;
    if (d == TIMBRE_A) {
        if (a.value_ == 0) {
            a.setIntValue(ENGINE_VOICES);
            b.setIntValue(0);
        }
        noteRouter().setPanelTimbre(TIMBRE_A);
    } else if (d == TIMBRE_B) {
        if (b.value_ == 0) {
            a.setIntValue(0);
            b.setIntValue(ENGINE_VOICES);
        }
        noteRouter().setPanelTimbre(TIMBRE_B);
    }
}

void PylonSoundengine::followDisplayTimbre(int force) {
    const int d = panelState_.displayTimbre_;
    if (lastDisplayTimbre_ != d) force = 1;
    if (force == 0) return;
    timbreChangePending_.store(1);
    lastDisplayTimbre_ = d;
    if (timbreArrangement_ != 0) return;
    giveDisplayedTimbreVoices();
}

void PylonSoundengine::ensureBothTimbresHaveVoices() {
    GlobalVirtualDiscreteRange& a = panelState_.voiceControlTimbreACount;
    GlobalVirtualDiscreteRange& b = panelState_.voiceControlTimbreBCount;
    if (a.value_ != 0 && b.value_ != 0) return;
    VoiceSection& v = voices_;
    arrangementSavedCountA_ = v.voiceCountA_;
    arrangementSavedCountB_ = v.voiceCountB_;
    // Two reassignments, so the counts never add up to more than 8 on the way.
    const bool keepA = a.value_ != 0;
    const int countA = keepA ? ENGINE_VOICES - 1 : 1;
    const int countB = ENGINE_VOICES - countA;
    assignQuietly(a, countA);
    assignQuietly(b, countB);
    timbreChangePending_.store(1);
    v.voiceCountA_ = countA;
    v.voiceCountB_ = std::min(v.voiceCountB_, countB);
    v.reassignVoices();
    timbreChangePending_.store(1);
    v.voiceCountB_ = countB;
    v.voiceCountA_ = std::min(v.voiceCountA_, countA);
    v.reassignVoices();
    voiceSplitSaved_ = 1;
}

void PylonSoundengine::leaveArrangement() {
    timbreArrangement_ = 0;
    noteRouter().setKeyboardMode(0);
    if (voiceSplitSaved_ != 0) {
        panelState_.voiceControlTimbreACount.setIntValue(arrangementSavedCountA_);
        panelState_.voiceControlTimbreBCount.setIntValue(arrangementSavedCountB_);
        voiceSplitSaved_ = 0;
    }
    timbreChangePending_.store(1);
    lastDisplayTimbre_ = panelState_.displayTimbre_;
    giveDisplayedTimbreVoices();
}
