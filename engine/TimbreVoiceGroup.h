// One timbre's half of the voice side: settings, held notes, timbre LFOs and voice starts.
#pragma once

#include <array>
#include <cstdint>

#include "contracts/SystemConstants.h"
#include "dsp/ChangeableLFO.h"
#include "dsp/VariableWaveshapeLfoV9.h"
#include "engine/ModMapRows.h"
#include "engine/NoteList.h"
#include "engine/TimbreSettings.h"

class PanelState;
class VoiceControlBlock;
class VoiceSection;
class ModMapPool;
struct ModMapSlotTable;
struct SharedRates;
struct GlobalEnvelope;
struct GlobalLfo;

// {unipolar 0..1, bipolar -1..1}, one per global random trigger.
using GlobalRandom = std::array<float, 2>;

class TimbreVoiceGroup {
  public:
    static constexpr int VOICE_COUNT = ENGINE_VOICES;
    static constexpr uint32_t RANDOM_MODULUS = 2147483563u;

    // Timbre 0 (A) or 1 (B) of the section: its panel state, voices and global modulators.
    TimbreVoiceGroup(int timbre, VoiceSection& section);
    TimbreVoiceGroup(const TimbreVoiceGroup&) = delete;
    TimbreVoiceGroup& operator=(const TimbreVoiceGroup&) = delete;

    // Seed from the bring-up: any word, clamped to 1..RANDOM_MODULUS.
    void seedRandom(uint32_t word);
    // One step of the group's generator; returns u in 0..1.
    float nextRandom();

    // Voice membership, read from the owner bytes every time.
    bool ownsVoice(int voice) const;
    int lowestVoice() const;  // -1 when the group has none
    // Bit v set while the group owns voice v.
    unsigned ownedMask() const;
    // The group's lowest voice, else a voice already on its way over from the other timbre.
    int monoVoice() const;

    float oscDetuneFactor(int voice) const;
    float modOscDetuneFactor(int voice) const;
    // Both detune factors of every voice the group owns, from one read of the owner bytes.
    void refreshOwnedDetune();
    // After a change of the voice split: the group's voice count becomes `count` and, unless
    // dynamic allocation is on without unison, voices first .. first + count - 1 become the
    // group's (those coming from the other timbre are released and join the phase of this
    // timbre's global LFOs) and every voice of the group gets its detune factors.
    void takeSplitVoices(int first, int count);
    void setMono(bool on);
    void setUnison(bool on);

    // Note list.
    void enterNote(uint8_t note, uint8_t velocity, int32_t source);
    bool removeNote(uint8_t note, int32_t source, bool* wasNewest = nullptr);
    void forgetVoiceNote(uint32_t voiceMask);
    void removeSourceRange(int32_t low, int32_t high);
    void clearNotes();

    // Voice choice by allocation mode 1 (quietest released) or 3 (oldest).
    int chooseVoice(int mode, float note) const;

    void startVoice(int voice, unsigned note, int interval, unsigned velocity, int source);
    unsigned noteOff(int note, int source);
    void releaseSource(int source);
    void releaseInternalSources();
    void releaseExternalSources();
    void releaseSustainedVoices();
    // Releases every voice the group owns, whatever its source, and empties the note list.
    void releaseAllVoices();

    // The voice sounds, or is about to sound, a note of this timbre: its owner, unless a steal
    // start already hands it to the other timbre (or to this one).
    bool playsForGroup(int voice) const;

    // Busy: VCA envelope running, a gate-on pending or a pending note counting down.
    bool voiceBusy(int voice) const;

    // Rates in Hz of the three timbre LFOs from their stored knobs, limits, sync settings and
    // the group's tempo, without modulation; the rate handlers store them in lfo1RateHz_ etc.
    float lfo1RateHz() const;
    float lfo2RateHz() const;
    float pitchLfoRateHz() const;

    // The per-timbre LFO step, once per normal period: advances the three timbre LFOs at the
    // rates of the most recently started voice (while the timbre still owns it), else at the
    // stored rates, and leaves their outputs in lfo1Value_, lfo2Value_ and pitchLfoValue_.
    void stepLfos();

    // Quick assign (engine thread). A turn of the knob of a destination while this group has a
    // quick-assign slot moves the slot's destination there and sets its depth to the knob's
    // normalised value; the knob of the destination it leaves gets its restore value back.
    void quickAssignDestination(int destination, float knobValue);
    // Puts a destination's knob back to restoreValues_ (nothing recorded: left as it is).
    void restoreModDestination(int destination);
    // Abandons the pending quick assign: empties the slot and restores its former destination.
    void clearModMapSlot();
    // The timbres (0 A, 1 B, 2 both) whose copy of the waiting slot a quick assign through
    // this group writes.
    int assignTimbres(int slot) const;

    // Set by the modulation map when it is built over the group; null before.
    ModMapPool* modMapPool_ = nullptr;
    ModMapSlotTable* modMapSlots_ = nullptr;
    PanelState& panelState_;
    std::array<VoiceControlBlock, ENGINE_VOICES>& voices_;
    SharedRates& sharedRates_;
    GlobalEnvelope& globalEnvelope1_;
    GlobalEnvelope& globalEnvelope2_;
    GlobalLfo& globalLfo1_;
    GlobalLfo& globalLfo2_;
    GlobalRandom& globalRandom1_;
    GlobalRandom& globalRandom2_;
    uint32_t randomState_ = 12345u;
    int32_t voiceCount_ = 0;  // voices the split gives this timbre
    int32_t voiceMode_ = 0;   // the engine mode, copied by every mode switch
    int8_t timbre_ = 0;       // 0 A, 1 B
    int8_t editMode_ = 0;     // timbres the panel edits: 0 A, 1 B, 2 both (engine thread)
    // Per destination the value (in knob units) last applied from the panel, written by the
    // parameter handlers in the engine thread; NaN until one is applied.
    std::array<float, MOD_DEST_ROWS> restoreValues_;
    uint8_t lastStartedVoice_ = 0;
    uint8_t unisonVoices_ = 0;
    TimbreSettings settings_;
    uint8_t dynamicVoiceAllocation_ = 0;
    uint8_t vcaPanSpreadRandomize_ = 0;
    uint8_t vcaPanSpreadFixedVoice_ = 0;  // 0 "L/R", 1 "EVEN"
    int32_t panSpreadIndex_ = 0;
    uint8_t panSpreadToggle_ = 0;
    uint8_t triggersGlobalRandom1_ = 0;
    uint8_t triggersGlobalRandom2_ = 0;
    uint8_t triggersGlobalEnvelope1_ = 0;
    uint8_t triggersGlobalEnvelope2_ = 0;
    // "DELAY TIMBRE A"/"DELAY TIMBRE B": whether this timbre is routed into the delay (engine
    // thread writes and reads).
    uint8_t delayOn_ = 0;
    int32_t delayOnFlag_ = 0;  // 1 while delayOn_ is set
    uint8_t unison_ = 0;       // kept by setUnison
    NoteList noteList_;
    NotePool notePool_;
    uint32_t arrivalCounter_ = 0;
    uint8_t firstNoteOnEvent_ = 0;
    uint8_t lastNoteOffEvent_ = 0;
    uint8_t chordOn_ = 0;
    // Timbre-wide LFOs, one step per engine period; resetRequest_ is the restart request.
    Orvo::ChangeableLFO lfo1_{1000, 1};
    Orvo::ChangeableLFO lfo2_{1000, 1};
    Orvo::VariableWaveshapeLfoV9 pitchLfo_{1000, 1};
    float lfo1Value_ = 0.0f;  // indicator outputs of the timbre LFO step
    float lfo2Value_ = 0.0f;
    float pitchLfoValue_ = 0.0f;
    float lfo1RateHz_ = 0.0f;
    float lfo2RateHz_ = 0.0f;
    float pitchLfoRateHz_ = 0.0f;
    // Bits 1 << TimbreLfo of the rates above that the apply pass recomputes at its end.
    uint8_t lfoRatesDue_ = 0;
    unsigned lfoRandomSeed_;  // random waveform steps of the timbre LFOs, without a library lock

    uint32_t& voiceStartStamp_;  // the engine's voice-start counter

  private:
    void releaseVoice(int voice);
    float detuneFactor(int voice, bool forOscillators) const;
    float detuneFactor(unsigned owned, int voice, bool forOscillators) const;
};
