// Voice start and the release operations of a timbre voice group.
#include "engine/Envelope.h"
#include "engine/GlobalModulators.h"
#include "engine/TimbreVoiceGroup.h"
#include "engine/VelocityCurves.h"
#include "engine/VoiceControlBlock.h"

// Fills the voice's pending note, then either takes it at once or leaves it waiting, depending on
// what the voice is doing now. A voice has one pending slot, so a second start overwrites a note
// still waiting there.
void TimbreVoiceGroup::startVoice(int voice, unsigned note, int interval, unsigned velocity,
                                  int source) {
    if (voice < 0 || voice >= VOICE_COUNT) return;
    VoiceControlBlock& v = voices_[static_cast<std::size_t>(voice)];
    TimbreSettings* const s = &settings_;

    lastStartedVoice_ = static_cast<uint8_t>(voice);

    float p = 0.0f;
    if (vcaPanSpreadFixedVoice_) {
        int m = 0;
        for (int u = 0; u < VOICE_COUNT; ++u) m += (u != voice && ownsVoice(u)) ? 1 : 0;
        const int k = panSpreadIndex_;
        // The index walks from 0 to m and then wraps, also when the group has lost voices since
        // the last start. With three other voices, successive starts get -0.5, -0.17, 0.17 and
        // 0.5; the fifth finds k = 4, uses step 0 and leaves the index at 1.
        const int step = k <= m ? k : 0;
        panSpreadIndex_ = k <= m ? k + 1 : 1;
        // A lone voice sits in the middle instead of at 0/0.
        p = m > 0 ? static_cast<float>(step) / static_cast<float>(m) - 0.5f : 0.0f;
        if (vcaPanSpreadRandomize_) p *= nextRandom();
    } else if (vcaPanSpreadRandomize_) {
        p = nextRandom() - 0.5f;
    } else {
        p = panSpreadToggle_ ? 0.5f : -0.5f;
        panSpreadToggle_ ^= 1;
    }

    const float d1 = oscDetuneFactor(voice);
    const float d2 = modOscDetuneFactor(voice);

    // Set now even if the note has to wait, because noteOff matches voices by these two fields.
    v.playedNote_ = static_cast<float>(note);
    v.sourceTag_ = source;

    // The unlimited factor only helps to choose the kind of start below; the voice itself receives
    // fv.
    const float fvUnlimited = velocity_curves::unlimitedFactor(
        s->vcaEnvelopeVelocityCurve_, velocity, s->vcaEnvelopeVelocityAmount_);
    const float fv = velocity_curves::factor(s->vcaEnvelopeVelocityCurve_, velocity,
                                             s->vcaEnvelopeVelocityAmount_);
    const float ff = velocity_curves::factor(s->filterEnvelopeVelocityCurve_, velocity,
                                             s->filterEnvelopeVelocityAmount_);

    PendingNote& pending = v.pendingNote_;
    // Marks the key as held; noteOff and the phrase check below both read this gate.
    pending.gate_ = 1;
    pending.note_ = static_cast<float>(note);
    pending.interval_ = static_cast<float>(interval);
    pending.velocity_ = static_cast<uint8_t>(velocity);
    pending.vcaVelocity_ = fv;
    pending.filterVelocity_ = ff;
    pending.sourceTag_ = source;
    pending.spreadPosition_ = p;
    pending.oscDetune_ = d1;
    pending.modOscDetune_ = d2;
    pending.timbre_ = s;
    pending.owner_ = timbre_;

    enum class Start { IMMEDIATE, SOFT, STEAL };
    // The first matching test wins, so their order matters. Take a sounding voice of this timbre
    // with no pan spread, note 60 and a velocity slew at 0.8: note 60 again starts at once, note
    // 64 with an unlimited factor of 0.5 starts soft, and with 0.9 it starts at once.
    const Start how = [&] {
        if (v.timbre_ != s) return Start::STEAL;  // the other timbre's, or never played
        if (v.loudness_ <= 0.0f) return Start::IMMEDIATE;
        // A spread voice would jump across the stereo field: fade it instead.
        if ((v.panSpread_ < -0.1f || v.panSpread_ > 0.1f) && p != v.spreadPosition_)
            return Start::STEAL;
        if (static_cast<float>(note) == v.note_) return Start::IMMEDIATE;
        if (fvUnlimited < v.velocitySlew_.value_) return Start::SOFT;
        return Start::IMMEDIATE;
    }();

    if (how == Start::STEAL) {
        // The voice computation fades the old note out before the pending one starts.
        v.stealFade_ = 1;
        v.pendingCount_ = PENDING_START_PERIODS;
    } else if (how == Start::SOFT) {
        v.stealFade_ = 0;
        v.pendingCount_ = PENDING_START_PERIODS;
        // The velocity levels head for the new note's values already, while the note itself stays
        // pending.
        v.velocitySlew_.target_ = fv;
        v.filterVelocity_ = ff;
    } else {
        v.takePendingNote();
        v.setGate(true);
        // Cancels a fade that an earlier steal of this voice may have left set.
        v.stealFade_ = 0;
        v.pendingCount_ = PENDING_START_PERIODS;
    }

    bool busy = false;
    for (int u = 0; u < VOICE_COUNT && !busy; ++u) {
        // The voice being started is left out, since its own pending gate was set to 1 above.
        busy = u != voice && ownsVoice(u) && voiceBusy(u) && voices_[u].pendingNote_.gate_ != 0;
    }
    if (!busy) {
        // First note of a phrase: global-mode LFOs of every voice restart together.
        for (int u = 0; u < VOICE_COUNT; ++u) {
            if (!ownsVoice(u)) continue;
            VoiceControlBlock& w = voices_[u];
            if (s->lfo1KbReset_ && s->lfo1GlobalPerVoice_ == 0) w.lfo1_.resetRequest_ = 1;
            if (s->lfo2KbReset_ && s->lfo2GlobalPerVoice_ == 0) w.lfo2_.resetRequest_ = 1;
            if (s->pitchLfoKbReset_ && s->pitchLfoGlobalPerVoice_ == 0)
                w.pitchLfo_.resetRequest_ = 1;
        }
        // The group's own LFOs restart here in either mode, whereas a note added to a held one
        // restarts them only in mode 1 and leaves the voices' LFOs running.
        if (s->lfo1KbReset_) lfo1_.resetRequest_ = 1;
        if (s->lfo2KbReset_) lfo2_.resetRequest_ = 1;
        if (s->pitchLfoKbReset_) pitchLfo_.resetRequest_ = 1;
    } else {
        if (s->lfo1KbReset_ && s->lfo1GlobalPerVoice_ == 1) lfo1_.resetRequest_ = 1;
        if (s->lfo2KbReset_ && s->lfo2GlobalPerVoice_ == 1) lfo2_.resetRequest_ = 1;
        if (s->pitchLfoKbReset_ && s->pitchLfoGlobalPerVoice_ == 1) pitchLfo_.resetRequest_ = 1;
    }

    v.startStamp_ = voiceStartStamp_++;
    v.reserved_ = 1;

    for (int i = 0; i < 16; ++i) {
        // One draw feeds both arrays, so the pair always agrees: 0.75 gives 0.5 in randomBi_, and
        // 0.25 gives -0.5.
        const float u = nextRandom();
        v.randomUni_[i] = u;
        v.randomBi_[i] = 2.0f * u - 1.0f;
    }
}

// Takes the key off the note list first, since the choices below depend on what is still held.
// Returns a mask of the voices released here, bit v for voice v; voices moved to another note are
// not in it.
unsigned TimbreVoiceGroup::noteOff(int note, int source) {
    bool wasNewest = false;
    // The range check protects the cast: note 300 would otherwise wrap to 44 and remove the wrong
    // key.
    const bool removed =
        note >= 0 && note <= 255 && removeNote(static_cast<uint8_t>(note), source, &wasNewest);

    // anyNote: in mono and unison nothing may sound once no key is held any more.
    auto polyRelease = [&](bool anyNote) {
        unsigned released = 0;
        const float played = static_cast<float>(note);
        for (int v = 0; v < VOICE_COUNT; ++v) {
            if (!playsForGroup(v) || !voiceBusy(v)) continue;
            VoiceControlBlock& voice = voices_[v];
            // A voice whose key is already up is neither released again nor reported.
            if (voice.pendingNote_.gate_ == 0) continue;
            if (!anyNote && (voice.playedNote_ != played || voice.sourceTag_ != source)) continue;
            releaseVoice(v);
            released |= 1u << v;
        }
        return released;
    };

    unsigned result = 0;
    if (!settings_.mono_ && !unison_) {
        // Runs even when the list had no such entry, so a note left out of a full list can still
        // be released.
        result = polyRelease(false);
    } else if (noteList_.empty()) {
        result = polyRelease(true);
    } else if (removed && wasNewest) {
        // Last-note priority: the voices of the released note move to the newest held one.
        const NoteEntry next = *noteList_.newest();
        const float played = static_cast<float>(note);
        for (int v = 0; v < VOICE_COUNT; ++v) {
            if (!playsForGroup(v) || !voiceBusy(v)) continue;
            const VoiceControlBlock& voice = voices_[v];
            if (voice.pendingNote_.gate_ == 0 || voice.playedNote_ != played ||
                voice.sourceTag_ != source)
                continue;
            // The returning note uses the velocity and source stored when its key was pressed, so
            // its own note-off will match the voice later.
            startVoice(v, next.note_, 0, next.velocity_, next.source_);
        }
    }

    // Applies in poly mode too: the global envelopes stay open until the last listed key is up.
    if (noteList_.empty()) {
        if (triggersGlobalEnvelope1_) Orvo::setEnvelopeGate(globalEnvelope1_.envelope_, false);
        if (triggersGlobalEnvelope2_) Orvo::setEnvelopeGate(globalEnvelope2_.envelope_, false);
        lastNoteOffEvent_ = 1;
    }
    return result;
}

// Goes by source tag alone, whatever the note, and leaves the note list to the caller.
void TimbreVoiceGroup::releaseSource(int source) {
    for (int v = 0; v < VOICE_COUNT; ++v) {
        if (playsForGroup(v) && voices_[v].sourceTag_ == source) releaseVoice(v);
    }
}

void TimbreVoiceGroup::releaseInternalSources() {
    for (int source = 34; source <= 41; ++source) releaseSource(source);
    // Must cover the same tags as the loop above, or list entries would outlive their released
    // voices.
    removeSourceRange(34, 41);
}

void TimbreVoiceGroup::releaseExternalSources() {
    // Tag 33 belongs neither to this range nor to the one in releaseInternalSources.
    for (int source = 0; source <= 32; ++source) releaseSource(source);
    clearNotes();
}

void TimbreVoiceGroup::releaseAllVoices() {
    for (int v = 0; v < VOICE_COUNT; ++v) {
        // Asks only for ownership, so neither note nor source spares a voice.
        if (ownsVoice(v)) releaseVoice(v);
    }
    clearNotes();
}

void TimbreVoiceGroup::releaseSustainedVoices() {
    for (int v = 0; v < VOICE_COUNT; ++v) {
        // Reads the voice's own gate, not the pending one; voices with an open gate keep sounding.
        if (!ownsVoice(v) || voices_[v].gate_ != 0) continue;
        voices_[v].closeEnvelopesAndGate();
    }
}
