/*
 * Turns a note-on into voice starts and global triggers. noteOn first enters the note in the
 * group's list, because unison and mono starts play only the list's newest note, then takes one of
 * the unison, mono, chord or single paths. Each path hands its voices to the group's startVoice
 * and reports them as a bit mask. A non-zero voiceMask dictates the voices; zero leaves the choice
 * to ownership and allocateVoice.
 */
#include "engine/VoiceAllocator.h"

#include <bit>

#include "contracts/ChordTypes.h"
#include "engine/Envelope.h"
#include "engine/GlobalModulators.h"
#include "engine/TimbreVoiceGroup.h"
#include "engine/VelocityCurves.h"
#include "engine/VoiceControlBlock.h"

namespace {

constexpr int VOICES = TimbreVoiceGroup::VOICE_COUNT;
constexpr unsigned VOICE_BITS = (1u << VOICES) - 1u;

// Bits beyond the last voice are dropped first, so a mask without a valid voice gives -1 instead
// of an index outside the voice array; 0b0110 gives 1.
int lowestBit(unsigned mask) {
    mask &= VOICE_BITS;
    return mask == 0 ? -1 : std::countr_zero(mask);
}

// Note and source must both match, as the same key held from another source is a different entry.
// An empty list gives false.
bool isNewest(const TimbreVoiceGroup& group, unsigned note, int source) {
    const NoteEntry* newest = group.noteList_.newest();
    return newest != nullptr && newest->note_ == note && newest->source_ == source;
}

// Marks a multi-voice start on all eight records so no voice is un-reserved half way.
class StartInProgress {
  public:
    // The flags fall again in the destructor, so each way out of the scope clears them; until then
    // computeControls keeps reserved_ set.
    explicit StartInProgress(VoiceControlBlock* voices) : voices_(voices) { set(1); }
    ~StartInProgress() { set(0); }
    StartInProgress(const StartInProgress&) = delete;
    StartInProgress& operator=(const StartInProgress&) = delete;

  private:
    void set(uint8_t value) {
        for (int v = 0; v < VOICES; ++v) voices_[v].startInProgress_ = value;
    }
    VoiceControlBlock* voices_;
};

}  // namespace

// One pass returns the group's own lowest free voice at once and remembers the lowest free foreign
// voice as second choice. Only when both are lacking does it steal, by firstMode_ and then, if
// that finds nothing, by fallbackMode_.
int VoiceAllocator::allocateVoice(TimbreVoiceGroup& group, unsigned note) {
    int other = -1;
    for (int v = 0; v < VOICES; ++v) {
        const VoiceControlBlock& voice = group.voices_[v];
        // An idle envelope alone is not enough: a gate-on that is requested but not yet processed,
        // or a pending note still counting down, means that the voice is already taken.
        const bool free = voice.vcaEnvelope_.stage_ == Orvo::OnePole::STAGE_IDLE &&
                          voice.vcaEnvelope_.request_ != Orvo::OnePole::REQUEST_GATE_ON &&
                          voice.pendingCount_ == 0;
        if (!free) continue;
        if (voice.owner_ == group.timbre_) return v;
        if (other < 0 && group.dynamicVoiceAllocation_) other = v;
    }
    if (other >= 0) return other;
    const int first = group.chooseVoice(firstMode_, static_cast<float>(note));
    if (first >= 0) return first;
    return group.chooseVoice(fallbackMode_, static_cast<float>(note));
}

// Starts the same note on up to voiceCount_ voices. With voiceMask 0 and a count of 4, a group
// owning two voices starts those, then asks allocateVoice for two more if the allocator's dynamic
// allocation is on.
unsigned VoiceAllocator::startUnison(unsigned note, unsigned velocity, int source,
                                     TimbreVoiceGroup& group, unsigned voiceMask) {
    if (!isNewest(group, note, source) || group.voiceCount_ <= 0) return 0;
    const int wanted = group.voiceCount_;
    int count = 0;
    unsigned started = 0;
    group.unisonVoices_ = 0;
    StartInProgress marker(group.voices_.data());

    for (int v = 0; v < VOICES && count < wanted; ++v) {
        const bool use = voiceMask != 0 ? (voiceMask & (1u << v)) != 0 : group.ownsVoice(v);
        if (!use) continue;
        group.startVoice(v, note, 0, velocity, source);
        started |= 1u << v;
        ++count;
    }
    while (voiceMask == 0 && count < wanted && dynamicVoiceAllocation_) {
        const int v = allocateVoice(group, note);
        // A voice this start already took cannot count twice.
        if (v < 0 || (started & (1u << v)) != 0) break;
        // Stored before startVoice runs, so the group's unison mask already includes v while v is
        // being started.
        group.unisonVoices_ = static_cast<uint8_t>(started | (1u << v));
        group.startVoice(v, note, 0, velocity, source);
        started |= 1u << v;
        ++count;
    }
    group.unisonVoices_ = static_cast<uint8_t>(started);
    return started;
}

// Gives each interval its own voice. A mask is used up from its lowest bit and surplus intervals
// are dropped: mask 0b101 with a three-note chord starts voices 0 and 2 for the first two
// intervals.
unsigned VoiceAllocator::startChord(unsigned note, unsigned velocity, int source,
                                    TimbreVoiceGroup& group, unsigned voiceMask) {
    const ChordEntry& chord = chords_.chordFor(static_cast<uint8_t>(note));
    // A stored count may be anything; never read past the eight intervals.
    const int count = chord.usableCount();
    // Remembered separately because remaining shrinks to 0 as the mask is used up, which must end
    // the chord rather than switch to free allocation.
    const bool hadMask = voiceMask != 0;
    unsigned remaining = voiceMask & VOICE_BITS;
    unsigned result = 0;
    StartInProgress marker(group.voices_.data());

    for (int i = 0; i < count; ++i) {
        const int interval = chord.intervals_[i];
        const int voice = hadMask ? lowestBit(remaining) : allocateVoice(group, note);
        if (voice >= 0) {
            result |= 1u << voice;
            group.startVoice(voice, note, interval, velocity, source);
        }
        remaining &= ~result;
        if (hadMask && remaining == 0) break;
    }
    return result;
}

// Runs once per noteOn, even when no voice was started.
void VoiceAllocator::triggerGlobals(unsigned velocity, TimbreVoiceGroup& group) {
    GlobalEnvelope* envelopes[2] = {
        group.triggersGlobalEnvelope1_ ? &group.globalEnvelope1_ : nullptr,
        group.triggersGlobalEnvelope2_ ? &group.globalEnvelope2_ : nullptr};
    for (GlobalEnvelope* env : envelopes) {
        if (env == nullptr) continue;
        Orvo::setEnvelopeGate(env->envelope_, true);
        env->velocityFactor_ =
            env->velocity_
                ? velocity_curves::factor(env->velocityCurve_, velocity, env->velocityAmount_)
                : 1.0f;
    }

    GlobalRandom* randoms[2] = {group.triggersGlobalRandom1_ ? &group.globalRandom1_ : nullptr,
                                group.triggersGlobalRandom2_ ? &group.globalRandom2_ : nullptr};
    for (GlobalRandom* random : randoms) {
        if (random == nullptr) continue;
        // One draw feeds both values, so they always agree: u = 0.25 gives 0.25 unipolar and -0.5
        // bipolar.
        const float u = group.nextRandom();
        (*random)[0] = u;
        (*random)[1] = 2.0f * u - 1.0f;
    }

    for (GlobalLfo* lfo : {&group.globalLfo1_, &group.globalLfo2_}) {
        if ((lfo->kbReset_ || lfo->lfo_.oneShot_)) lfo->lfo_.resetRequest_ = 1;
    }
}

unsigned VoiceAllocator::noteOn(unsigned note, unsigned velocity, int source,
                                TimbreVoiceGroup& group, unsigned voiceMask) {
    group.enterNote(static_cast<uint8_t>(note), static_cast<uint8_t>(velocity), source);

    unsigned result = 0;
    if (group.unison_) {
        result = startUnison(note, velocity, source, group, voiceMask);
    } else if (group.settings_.mono_) {
        // An older note stays in the list but starts no voice here.
        if (isNewest(group, note, source)) {
            // Reusing a voice that is still joining keeps mono to one voice.
            int voice = voiceMask != 0 ? lowestBit(voiceMask) : group.monoVoice();
            if (voiceMask == 0 && voice < 0 && dynamicVoiceAllocation_)
                voice = allocateVoice(group, note);
            if (voice >= 0) {
                group.startVoice(voice, note, 0, velocity, source);
                result = 1u << voice;
            }
        }
    } else if (chords_.learnArmed()) {
        // Sources above 32 do not teach the chord, but their note still sounds through startChord
        // below.
        if (source <= 32) chords_.learnKey(static_cast<uint8_t>(note));
        result = startChord(note, velocity, source, group, voiceMask);
    } else if (group.chordOn_) {
        result = startChord(note, velocity, source, group, voiceMask);
    } else {
        const int voice = voiceMask != 0 ? lowestBit(voiceMask) : allocateVoice(group, note);
        if (voice >= 0) {
            group.startVoice(voice, note, 0, velocity, source);
            result = 1u << voice;
        }
    }

    triggerGlobals(velocity, group);
    return result;
}
