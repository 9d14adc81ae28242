/*
 * Keeps one timbre's share of the common voices: which voices it owns, the notes held on it, its
 * mono and unison modes and the detuning of its voices. Ownership lives in the voices themselves,
 * so masks and positions are worked out from their owner_ fields whenever needed. A voice with a
 * pending note can already play for a group that does not own it yet, and releases have to count
 * such voices too. Held notes go into a list, whose newest entry is started again when mono or
 * unison is switched on.
 */
#include "engine/TimbreVoiceGroup.h"

#include <array>
#include <cstdint>
#include <limits>

#include "engine/VoiceControlBlock.h"
#include "engine/VoiceSection.h"

namespace {

// Used without unison. The index is the voice's position among the owned ones, or its voice number
// while it is not owned yet, so eight entries cover every case.
constexpr std::array<float, 8> DETUNE_TABLE{0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f, 0.4f, -0.4f};

// Set bits of an owner mask (eight voices).
constexpr std::array<std::uint8_t, 256> BIT_COUNTS = [] {
    std::array<std::uint8_t, 256> counts{};
    // Each mask is shifted down to zero and its low bits are added up: 5 passes through 5, 2 and 1
    // and gives 1 + 0 + 1 = 2.
    for (unsigned m = 0; m < counts.size(); ++m)
        for (unsigned b = m; b != 0; b >>= 1)
            counts[m] = static_cast<std::uint8_t>(counts[m] + (b & 1u));
    return counts;
}();

int bitCount(unsigned mask) {
    return BIT_COUNTS[mask & 0xffu];
}

// -1/n, +1/n, -3/n, +3/n ... by position.
float unisonSpread(int position, int n) {
    // n must not be 0. With n = 4, positions 0 to 3 give -0.25, 0.25, -0.75 and 0.75; positions
    // below n stay within -1..1.
    const float h = static_cast<float>(position);
    return (position % 2 == 1) ? h / static_cast<float>(n) : -(h + 1.0f) / static_cast<float>(n);
}

}  // namespace

TimbreVoiceGroup::TimbreVoiceGroup(int timbre, VoiceSection& section)
    : panelState_(section.panelState_),
      voices_(section.voices_),
      sharedRates_(section.sharedRates_),
      globalEnvelope1_(section.globalEnv1_),
      globalEnvelope2_(section.globalEnv2_),
      globalLfo1_(section.globalLfo1_),
      globalLfo2_(section.globalLfo2_),
      globalRandom1_(section.globalRandom1_),
      globalRandom2_(section.globalRandom2_),
      timbre_(static_cast<int8_t>(timbre)),
      noteList_(&notePool_),
      lfoRandomSeed_(0x2545F491u + static_cast<unsigned>(timbre)),
      voiceStartStamp_(section.voiceStartStamp_) {
    // NaN compares unequal to everything, itself included, so no value matches an entry before a
    // real one is stored.
    restoreValues_.fill(std::numeric_limits<float>::quiet_NaN());
}

void TimbreVoiceGroup::seedRandom(uint32_t word) {
    if (word >= RANDOM_MODULUS) word = RANDOM_MODULUS;
    // A state of 0 would stay 0 in every later step of nextRandom.
    if (word == 0) word = 1;
    randomState_ = word;
}

float TimbreVoiceGroup::nextRandom() {
    // The product wraps at 32 bits before the modulo.
    randomState_ = (randomState_ * 40014u) % RANDOM_MODULUS;
    return static_cast<float>(randomState_) / 2147483648.0f;
}

// An index out of range, such as the -1 of lowestVoice, is simply not owned, so callers need no
// check of their own.
bool TimbreVoiceGroup::ownsVoice(int voice) const {
    return voice >= 0 && voice < VOICE_COUNT &&
           voices_[static_cast<std::size_t>(voice)].owner_ == timbre_;
}

bool TimbreVoiceGroup::playsForGroup(int voice) const {
    if (voice < 0 || voice >= VOICE_COUNT) return false;
    const VoiceControlBlock& v = voices_[static_cast<std::size_t>(voice)];
    // A pending note that names a timbre outweighs the owner: a voice owned by A and waiting to
    // play a note of B counts for B only.
    if (v.pendingCount_ != 0 && v.pendingNote_.timbre_ != nullptr)
        return v.pendingNote_.timbre_ == &settings_;
    return v.owner_ == timbre_;
}

unsigned TimbreVoiceGroup::ownedMask() const {
    unsigned mask = 0;
    for (int v = 0; v < VOICE_COUNT; ++v)
        mask |= voices_[static_cast<std::size_t>(v)].owner_ == timbre_ ? 1u << v : 0u;
    return mask;
}

int TimbreVoiceGroup::lowestVoice() const {
    for (int v = 0; v < VOICE_COUNT; ++v) {
        if (ownsVoice(v)) return v;
    }
    return -1;
}

// Prefers an owned voice; failing that, it takes one whose pending note belongs to the group. The
// result is -1 if there is neither.
int TimbreVoiceGroup::monoVoice() const {
    const int first = lowestVoice();
    if (first >= 0) return first;
    for (int v = 0; v < VOICE_COUNT; ++v) {
        if (playsForGroup(v)) return v;
    }
    return -1;
}

float TimbreVoiceGroup::detuneFactor(int voice, bool forOscillators) const {
    return detuneFactor(ownedMask(), voice, forOscillators);
}

void TimbreVoiceGroup::refreshOwnedDetune() {
    // Only the detune fields change below, so one owner mask serves every voice; an owned
    // voice's factors depend only on its position among them, counted as the loop goes
    // (the owned-voice branch of detuneFactor, its tests hoisted out of the loop).
    const unsigned owned = ownedMask();
    const int n = bitCount(owned);
    const bool unison = unison_ != 0;
    const bool syncUnison = settings_.oscillatorsSyncMode_ == 3;
    int h = 0;
    for (int v = 0; v < VOICE_COUNT; ++v) {
        if (((owned >> v) & 1u) == 0) continue;
        VoiceControlBlock& voice = voices_[static_cast<std::size_t>(v)];
        if (!unison) {
            const float d = DETUNE_TABLE[static_cast<std::size_t>(h)];
            voice.oscDetune_ = d;
            voice.modOscDetune_ = d;
        } else {
            const float spread = unisonSpread(h, n);
            // With sync and unison the first voice stays undetuned and the others spread 60 times
            // as far: of three voices, the second gets 20 and the third -60. The modulation
            // oscillator keeps the plain spread.
            voice.oscDetune_ = !syncUnison ? spread : h == 0 ? 0.0f : spread * 60.0f;
            voice.modOscDetune_ = spread;
        }
        ++h;
    }
}

float TimbreVoiceGroup::detuneFactor(unsigned owned, int voice, bool forOscillators) const {
    const bool syncUnison = forOscillators && settings_.oscillatorsSyncMode_ == 3;
    int n = bitCount(owned);
    if (voice < 0 || voice >= VOICE_COUNT) return 0.0f;
    if ((owned >> voice) & 1u) {
        // The position is the number of owned voices below this one. If voices 1, 2 and 4 are
        // owned, voice 4 has two below it and takes position 2.
        const int h = bitCount(owned & ((1u << voice) - 1u));
        if (!unison_) return DETUNE_TABLE[h];
        if (syncUnison) return h == 0 ? 0.0f : unisonSpread(h, n) * 60.0f;
        return unisonSpread(h, n);
    }
    // A voice about to join: spread it by its voice number.
    if (n == 0) n = voiceCount_;
    if (!unison_) return (forOscillators && n == 0) ? 0.0f : DETUNE_TABLE[voice];
    // Only voices chosen for unison are spread, and the test of n keeps unisonSpread from dividing
    // by zero when the group has no voices.
    if ((unisonVoices_ & (1u << voice)) == 0 || n <= 0) return 0.0f;
    if (syncUnison) return voice == 0 ? 0.0f : unisonSpread(voice, n) * 60.0f;
    return unisonSpread(voice, n);
}

float TimbreVoiceGroup::oscDetuneFactor(int voice) const {
    return detuneFactor(voice, true);
}

float TimbreVoiceGroup::modOscDetuneFactor(int voice) const {
    return detuneFactor(voice, false);
}

void TimbreVoiceGroup::releaseVoice(int voice) {
    VoiceControlBlock& v = voices_[voice];
    // A waiting note loses its gate as well, or it would still start as a held one. The voice's
    // own gate is dropped only when nothing is waiting.
    v.pendingNote_.gate_ = 0;
    if (v.pendingCount_ == 0) v.setGate(false);
}

void TimbreVoiceGroup::setMono(bool on) {
    const int first = lowestVoice();
    // With no voice owned, with mono already on, or when switching off, only the flag changes and
    // no voice is touched.
    if (first < 0 || settings_.mono_ || !on) {
        settings_.mono_ = on ? 1 : 0;
        return;
    }
    // Voices still fading over from the other timbre count as the group's too.
    for (int v = 0; v < VOICE_COUNT; ++v) {
        if (v != first && playsForGroup(v)) releaseVoice(v);
    }
    // The lowest owned voice carries on with the newest held note; without one it is left as it
    // is.
    if (const NoteEntry* newest = noteList_.newest()) {
        startVoice(first, newest->note_, 0, newest->velocity_, newest->source_);
    }
    settings_.mono_ = 1;
}

void TimbreVoiceGroup::setUnison(bool on) {
    int mode = 1;
    if (unison_ && on) {
        mode = 3;
    } else if (unison_) {
        for (int v = 0; v < VOICE_COUNT; ++v) {
            if (playsForGroup(v)) releaseVoice(v);
        }
        unison_ = 0;
    } else if (on) {
        if (const NoteEntry* newest = noteList_.newest()) {
            // A copy, so the loop does not depend on the list entry staying put while voices are
            // started.
            const NoteEntry held = *newest;
            for (int v = 0; v < VOICE_COUNT; ++v) {
                if (ownsVoice(v)) startVoice(v, held.note_, 0, held.velocity_, held.source_);
            }
        }
        unison_ = 1;
        mode = 3;
    } else {
        unison_ = 0;
    }

    // Mode 0 means sync is off and has to stay 0, since writing 1 or 3 would switch it on.
    if (settings_.oscillatorsSyncMode_ == 0) return;
    settings_.oscillatorsSyncMode_ = mode;
    settings_.oscillator2PitchEffective_ = settings_.oscillator2Pitch_ * 1.8571428f;
    refreshOwnedDetune();
}

void TimbreVoiceGroup::enterNote(uint8_t note, uint8_t velocity, int32_t source) {
    // Tested before the note goes in, as the list is no longer empty afterwards. The arrival
    // counter moves on only when enter reports success.
    if (noteList_.empty()) firstNoteOnEvent_ = 1;
    if (noteList_.enter(arrivalCounter_, note, velocity, source)) ++arrivalCounter_;
}

bool TimbreVoiceGroup::removeNote(uint8_t note, int32_t source, bool* wasNewest) {
    return noteList_.remove(note, source, wasNewest);
}

void TimbreVoiceGroup::forgetVoiceNote(uint32_t voiceMask) {
    for (int v = 0; v < VOICE_COUNT; ++v) {
        if ((voiceMask & (1u << v)) == 0) continue;
        // Only the lowest voice in the mask is handled. Its pitch is cut to a whole note, 60.7 to
        // 60; the range test comes first because converting a negative, NaN or too large float is
        // undefined.
        const float played = voices_[v].playedNote_;
        const uint8_t note = played >= 0.0f && played < 4294967296.0f
                                 ? static_cast<uint8_t>(static_cast<uint32_t>(played))
                                 : 0;
        noteList_.remove(note, voices_[v].sourceTag_);
        return;
    }
}

void TimbreVoiceGroup::removeSourceRange(int32_t low, int32_t high) {
    noteList_.removeSourceRange(low, high);
}

void TimbreVoiceGroup::clearNotes() {
    noteList_.clear();
}

bool TimbreVoiceGroup::voiceBusy(int voice) const {
    // A voice also counts as busy before its envelope moves, while a gate-on request or a pending
    // note is still waiting.
    const VoiceControlBlock& v = voices_[voice];
    return v.vcaEnvelope_.stage_ != Orvo::OnePole::STAGE_IDLE ||
           v.vcaEnvelope_.request_ == Orvo::OnePole::REQUEST_GATE_ON || v.pendingCount_ != 0;
}

int TimbreVoiceGroup::chooseVoice(int mode, float /*note*/) const {
    if (mode == 1) {
        // Quietest released voice; own voices win over the other timbre's however loud.
        int best = -1;
        // The first pass looks at the group's own voices. The second looks at the others, and runs
        // only if the first found nothing and dynamic allocation is on.
        for (int pass = 0; pass < 2 && best < 0; ++pass) {
            if (pass == 1 && !dynamicVoiceAllocation_) break;
            for (int v = 0; v < VOICE_COUNT; ++v) {
                const VoiceControlBlock& voice = voices_[v];
                if (voice.vcaEnvelope_.stage_ != Orvo::OnePole::STAGE_RELEASE || voice.reserved_)
                    continue;
                if ((voice.owner_ == timbre_) != (pass == 0)) continue;
                if (best < 0 || voice.loudness_ < voices_[best].loudness_) best = v;
            }
        }
        return best;
    }
    // Takes the voice with the lowest start stamp, whether it is still sounding or not; on equal
    // stamps the lower voice number wins. Without dynamic allocation only own voices qualify, and
    // a group with none gets -1.
    if (mode == 3) {
        int best = -1;
        for (int v = 0; v < VOICE_COUNT; ++v) {
            if (!dynamicVoiceAllocation_ && voices_[v].owner_ != timbre_) continue;
            if (best < 0 || static_cast<int32_t>(voices_[v].startStamp_) <
                                static_cast<int32_t>(voices_[best].startStamp_)) {
                best = v;
            }
        }
        return best;
    }
    return -1;
}
