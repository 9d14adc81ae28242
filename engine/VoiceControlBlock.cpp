/*
 * Runs one voice, period by period: computeControls turns the timbre's settings and the modulation
 * destinations into switch bits, sync words, modulation source rows and output frames. Envelopes,
 * LFOs, slews and glide carry their state from one period to the next, so each may advance only
 * once per call. A new note waits in pendingNote_ until the slew it depends on has settled;
 * startPendingNote, the last step of a period, then takes it over and sets the gate. Settings are
 * read through timbre_, which such a takeover can point at another timbre. The hardware words and
 * switch bytes are shared by the voices, so writes there are masked to this voice's bits.
 */
#include "engine/VoiceControlBlock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "dsp/Lanes.h"
#include "engine/Envelope.h"
#include "engine/GlideFrames.h"
#include "engine/LfoRates.h"
#include "engine/LfoStep.h"
#include "engine/UserWaves.h"
#include "engine/VoiceDac.h"
#include "engine/VoiceFrame.h"
#include "engine/VoiceSection.h"

namespace {

// Just below 1, so that the pitch LFO's shape never reaches 1.0 itself.
constexpr float MAX_SHAPE = 0.99999988f;

// Holds a time to 0.001..10 seconds. The negated comparison is also true for NaN, which therefore
// becomes 0.001 instead of passing through.
float clampTime(float seconds) {
    if (!(seconds > 0.001f)) return 0.001f;
    return std::min(seconds, 10.0f);
}

// Negative rates and NaN become 0, for the same reason as in clampTime.
float clampRate(float hz) {
    if (!(hz > 0.0f)) return 0.0f;
    return std::min(hz, MAX_LFO_RATE_HZ);
}

// Each byte carries one bit per voice, so the other bits must survive: switching voice 2 off turns
// 0b0111 into 0b0011.
void setBit(std::uint8_t& byte, int voice, bool on) {
    const auto bit = static_cast<std::uint8_t>(1u << voice);
    byte = on ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
}

}  // namespace

// Every voice begins on timbre A's settings and keeps them until a pending note brings another
// timbre pointer.
VoiceControlBlock::VoiceControlBlock(int voiceNumber, VoiceSection& section)
    : hardware_(section.hardware_),
      voiceCalibration_(section.calibration_.voices[static_cast<std::size_t>(voiceNumber)]),
      voices_(section.voices_),
      timbre_(&section.timbreA_.settings_),
      voiceNumber_(static_cast<std::int8_t>(voiceNumber)),
      tuning_(section.tuning_),
      tuningOffsets_(section.tuningOffsets_),
      dacWriter_(writeVoiceDac) {
    // computeControls runs the pitch LFO's block before it stores a new rate and shape, so the
    // starting values matter for the first block.
    pitchLfo_.rate_ = 440.0f;
    pitchLfo_.pulseWidth_ = 0.5f;
    pitchLfo_.newSample_ = 1;
    pitchLfo_.shape_ = 0.0f;
    Orvo::settleEnvelope(vcaEnvelope_);
    Orvo::settleEnvelope(filterEnvelope_);
    velocitySlew_.step_ = VOICE_SLEW_STEP;
    fadeSlew_.step_ = VOICE_SLEW_STEP;
    // The odd multiplier gives each voice a different seed, so their random LFO steps do not run
    // alike; the added 1 keeps voice 0 from a zero seed.
    randomSeed_ = static_cast<unsigned>(voiceNumber) * 2654435761u + 1u;
}

// Calibration channel n is channel 8 + n for the writer. A channel out of range, or a non-zero
// result from the writer, returns false and leaves the stored trim unchanged.
bool VoiceControlBlock::writeCalDac(int channel, int value) {
    if (channel < 0 || channel >= static_cast<int>(CAL_DAC_CHANNELS)) return false;
    // Only a value that reached the DAC may end up in the calibration that gets saved.
    if (dacWriter_(voiceNumber_, 8 + channel, value) != 0) return false;
    // The manual-calibration screen reads the trim while the engine thread writes it.
    std::atomic_ref<std::uint8_t>(voiceCalibration_.calDac[static_cast<std::size_t>(channel)])
        .store(static_cast<std::uint8_t>(value & 0xff), std::memory_order_relaxed);
    return true;
}

// Leaves gate_ alone, so the key state and the running envelopes can differ, as they do while the
// sustain pedal holds a released note.
void VoiceControlBlock::closeEnvelopesAndGate() {
    Orvo::setEnvelopeGate(vcaEnvelope_, false);
    Orvo::setEnvelopeGate(filterEnvelope_, false);
    hardware_.words_.gateWord_ &= ~voiceGateWordBits(voiceNumber_);
}

void VoiceControlBlock::setGate(bool on) {
    // The gate value and the trigger count change even when the pedal then keeps the envelopes
    // open, so the Gate and Trig source rows follow the key and not the envelopes. Both edges
    // restart the trigger count.
    gate_ = on ? 1 : 0;
    triggerCount_ = TRIGGER_PERIODS;
    const int v = voiceNumber_;
    const TimbreSettings& s = *timbre_;
    if (!on) {
        // A held sustain pedal keeps the envelopes running.
        if (s.sustainPedalDown_ != 0 && s.sustainOn_ != 0) return;
        closeEnvelopesAndGate();
        return;
    }
    Orvo::setEnvelopeGate(vcaEnvelope_, true);
    Orvo::setEnvelopeGate(filterEnvelope_, true);
    // Opening the gate also clears this voice's bits in the shared word first; the keyboard-reset
    // bit is then put back only if the modulation oscillator is to restart with the key.
    std::uint32_t& gateWord = hardware_.words_.gateWord_;
    gateWord = (gateWord & ~voiceGateWordBits(v)) |
               (s.modulationOscillatorKbReset_ != 0 ? voiceKbResetBit(v) : 0u);
    // A one-shot LFO restarts on every gate-on, a repeating one only with key reset on and in
    // per-voice mode. A timbre-wide LFO is not restarted here, since that would pull this voice
    // out of phase with the timbre's other voices. The same rule holds for the two LFOs below.
    if (s.lfo1Env_ != 0 || (s.lfo1KbReset_ != 0 && s.lfo1GlobalPerVoice_ == 1)) {
        lfo1_.resetRequest_ = 1;
    }
    if (s.lfo2Env_ != 0 || (s.lfo2KbReset_ != 0 && s.lfo2GlobalPerVoice_ == 1)) {
        lfo2_.resetRequest_ = 1;
    }
    if (s.pitchLfoEnvelope_ != 0 || (s.pitchLfoKbReset_ != 0 && s.pitchLfoGlobalPerVoice_ == 1)) {
        pitchLfo_.resetRequest_ = 1;
    }
}

// Copied afresh every period, ahead of the envelope and LFO blocks, so an edited setting or a
// changed timbre_ takes effect without any further notice.
void VoiceControlBlock::transferSettings(const TimbreSettings& s) {
    vcaEnvelope_.attackCurve_ = s.vcaEnvelopeAttackCurve_;
    vcaEnvelope_.decayCurve_ = s.vcaEnvelopeDecayCurve_;
    vcaEnvelope_.releaseCurve_ = s.vcaEnvelopeReleaseCurve_;
    vcaEnvelope_.loop_ = s.vcaEnvelopeLoop_;
    vcaEnvelope_.startFromCurrentLevel_ = s.vcaEnvelopeVoiceStealingMode_;
    vcaEnvelope_.multiTrigger_ = s.vcaEnvelopeMultiTrig_;
    filterEnvelope_.attackCurve_ = s.filterEnvelopeAttackCurve_;
    filterEnvelope_.decayCurve_ = s.filterEnvelopeDecayCurve_;
    filterEnvelope_.releaseCurve_ = s.filterEnvelopeReleaseCurve_;
    filterEnvelope_.loop_ = s.filterEnvelopeLoop_;
    filterEnvelope_.startFromCurrentLevel_ = s.filterEnvelopeVoiceStealingMode_;
    filterEnvelope_.multiTrigger_ = s.filterEnvelopeMultiTrig_;
    lfo1_.waveform_ = s.lfo1Waveshape_;
    // userWave limits the index to its table of eleven waves: -1 plays wave 0, and 11 or more
    // plays wave 10.
    lfo1_.userWave_ = userWave(s.lfo1UserWaveform_);
    lfo2_.waveform_ = s.lfo2Waveshape_;
    lfo2_.userWave_ = userWave(s.lfo2UserWaveform_);
    glide_.type_ = s.glideType_;
    lfo1_.oneShot_ = s.lfo1Env_;
    lfo2_.oneShot_ = s.lfo2Env_;
    pitchLfo_.oneShot_ = s.pitchLfoEnvelope_;
    // The note limits of the modulation oscillator depend on its range switch: the audio range
    // spans about 92 notes, the other about 144 and starts far below note 0.
    if (s.modulationOscillatorAudio_ != 0) {
        modOscLowNote_ = 15.487f;
        modOscHighNote_ = 107.21f;
    } else {
        modOscLowNote_ = -60.3763f;
        modOscHighNote_ = 83.213f;
    }
}

// Each byte stands for one switch across the voices, and voice v owns bit v in it. Byte 12 is not
// written here but in computeControls.
void VoiceControlBlock::writeSwitchBits(const TimbreSettings& s) {
    const int v = voiceNumber_;
    std::uint8_t* b = hardware_.switchBytes_.data();
    setBit(b[0], v, s.fmSwitch2_ != 0);
    setBit(b[1], v, s.fmSwitch1_ != 0);
    setBit(b[2], v, s.modulationOscillatorFilter2_ != 0);
    setBit(b[3], v, s.modulationOscillatorVcaPan_ != 0);
    setBit(b[4], v, s.modulationOscillatorFilter1_ != 0);
    setBit(b[5], v, s.modulationOscillatorPwmOsc2_ != 0);
    setBit(b[6], v, s.modulationOscillatorPwmOsc1_ != 0);
    setBit(b[7], v, s.modulationOscillatorPitchOsc2_ != 0);
    setBit(b[8], v, s.modulationOscillatorPitchOsc1_ != 0);
    // Inverted: the bit is set while the unipolar setting is off. Bytes 15 and 16 below are
    // inverted in the same way.
    setBit(b[9], v, s.modulationOscillatorUnipolar_ == 0);
    setBit(b[10], v, s.filtersOrder_ != 0);
    setBit(b[11], v, s.filtersOrderSwitch2_ != 0);
    // Wave switches 0 and 1 are crossed on their way to the hardware: switch 1 goes to byte 13 and
    // switch 0 to byte 14.
    setBit(b[13], v, s.modOscWaveSwitches_[1] != 0);
    setBit(b[14], v, s.modOscWaveSwitches_[0] != 0);
    setBit(b[15], v, s.modOscWaveSwitches_[2] == 0);
    setBit(b[16], v, s.modOscWaveSwitches_[3] == 0);
    setBit(b[18], v, false);
}

// Finds the lowest voice with the same owner. If voices 0 and 1 belong to one timbre and 2 and 3
// to the other, voice 3 gets 2 and voice 2 gets itself.
int VoiceControlBlock::firstVoiceOfOwner() const {
    for (int i = 0; i < ENGINE_VOICES; ++i) {
        if (voices_[static_cast<std::size_t>(i)].owner_ == owner_) return i;
    }
    return voiceNumber_;
}

void VoiceControlBlock::writeSyncWords(const TimbreSettings& s) {
    ControlWords& words = hardware_.words_;
    const auto v = static_cast<std::size_t>(voiceNumber_);
    const auto own = static_cast<std::uint16_t>(1u << v);
    // Read back first, because a mode without a case below must leave both words as they are.
    std::uint16_t a = words.syncA_[v];
    std::uint16_t b = words.syncB_[v];
    switch (s.oscillatorsSyncMode_) {
        case 0:
            a = 0;
            b = 0;
            break;
        case 1:
            a = 0;
            b = own;
            break;
        case 3: {
            // The unison source is the timbre's own first voice, which need not be voice 0.
            const int source = firstVoiceOfOwner();
            if (source == voiceNumber_) {
                a = 0;
                b = own;
            } else {
                // A follower names the source voice in both words, whereas the source itself has
                // only its own bit in B. With source 2, voice 3 gets 0b100 in A and B, and voice 2
                // gets 0 in A and 0b100 in B.
                a = static_cast<std::uint16_t>(1u << source);
                b = a;
            }
            break;
        }
        default:
            break;
    }
    words.syncA_[v] = a;
    words.syncB_[v] = b;
}

// Waits for silence before changing the note: a steal until the fade is at 0, any other start
// until the velocity slew has reached its target. The exact comparisons rely on slews that land on
// their end value and do not merely approach it.
void VoiceControlBlock::startPendingNote() {
    if (stealFade_ != 0) {
        if (fadeSlew_.value_ != 0.0f) return;
    } else if (velocitySlew_.value_ != velocitySlew_.target_) {
        return;
    }
    if (pendingCount_ <= 0) return;
    // In a steal this repeats every period while the count runs down, and the gate follows only at
    // the end: a count of 3 takes the note in three periods and sets the gate in the third.
    // Meanwhile the pending count keeps the fade's target at 0.
    takePendingNote();
    if (stealFade_ == 0) {
        pendingCount_ = 0;
        setGate(pendingNote_.gate_ != 0);
    } else if (--pendingCount_ == 0) {
        setGate(pendingNote_.gate_ != 0);
    }
}

void VoiceControlBlock::takePendingNote() {
    const PendingNote& p = pendingNote_;
    // Kept because owner_ is overwritten below, and only a real change of owner may move the LFO
    // phases. When a steal takes the same note again in the next period, the owners match and the
    // phases are left alone.
    const std::int8_t previousOwner = owner_;
    // The filter velocity jumps to its new value, while the VCA velocity is only a new target that
    // the slew moves towards in later periods.
    filterVelocity_ = p.filterVelocity_;
    velocitySlew_.target_ = p.vcaVelocity_;
    note_ = p.note_ + p.interval_;
    spreadPosition_ = p.spreadPosition_;
    oscDetune_ = p.oscDetune_;
    modOscDetune_ = p.modOscDetune_;
    // Must come before the phase copy below, which asks the new timbre's settings which LFOs are
    // global. A null pointer keeps the present timbre.
    if (p.timbre_ != nullptr) timbre_ = p.timbre_;
    owner_ = p.owner_;
    if (owner_ != previousOwner) {
        // Join the phase of the new timbre's global LFOs.
        for (int i = 0; i < ENGINE_VOICES; ++i) {
            const VoiceControlBlock& other = voices_[static_cast<std::size_t>(i)];
            // The first other voice with the new owner is enough, as voices of one timbre share
            // the phase of its global LFOs. If there is none, this voice keeps its own phases.
            if (i == voiceNumber_ || other.owner_ != owner_) continue;
            if (timbre_->lfo1GlobalPerVoice_ == 0) {
                lfo1_.phaseAccumulator_ = other.lfo1_.phaseAccumulator_;
            }
            if (timbre_->lfo2GlobalPerVoice_ == 0) {
                lfo2_.phaseAccumulator_ = other.lfo2_.phaseAccumulator_;
            }
            if (timbre_->pitchLfoGlobalPerVoice_ == 0) {
                pitchLfo_.phaseAccumulator_ = other.pitchLfo_.phaseAccumulator_;
            }
            break;
        }
    }
}

void VoiceControlBlock::computeControls(
    std::span<std::uint8_t, board::VOICE_OUTPUT_BYTES> outputFrames,
    std::span<float, MOD_SOURCE_FLOATS> sources,
    std::span<const float, MOD_DEST_FLOATS> destinations, std::uint8_t& gateOn,
    std::uint8_t& gateOff) {
    // Stays bound to the settings valid at the start of the period, even though startPendingNote
    // may repoint timbre_ at the end.
    const TimbreSettings& s = *timbre_;
    const auto& dest = destinations;

    transferSettings(s);
    writeSwitchBits(s);
    writeSyncWords(s);

    // Compares with the gate of the previous period, so a note restarted while the gate is already
    // 1 reports no edge. The two flags are only raised here, never cleared; that is left to the
    // caller.
    if (gate_ != lastGate_) {
        (gate_ != 0 ? gateOn : gateOff) = 1;
        lastGate_ = gate_;
    }

    std::array<float, FRAMES_PER_PERIOD> vcaBlock{};
    std::array<float, FRAMES_PER_PERIOD> filterBlock{};
    Orvo::processEnvelope(vcaEnvelope_, vcaBlock);
    Orvo::processEnvelope(filterEnvelope_, filterBlock);

    // With nothing pending the fade heads back to full level, and a steal sends it to 0; a pending
    // note without a steal leaves the target as it was.
    if (pendingCount_ == 0) {
        fadeSlew_.target_ = 1.0f;
        // A voice stays reserved as long as its note is pending or a multi-voice start is still
        // running.
        if (startInProgress_ == 0) reserved_ = 0;
    } else if (stealFade_ != 0) {
        fadeSlew_.target_ = 0.0f;
    }
    setBit(hardware_.switchBytes_[12], voiceNumber_, s.filter1HighPass_ != 0);

    // Not zeroed first: the block writes every sample of the span it is given.
    std::array<float, FRAMES_PER_PERIOD> pitchBlock;
    pitchLfo_.processBlock(pitchBlock);

    // Times, rates and shape act on the generators' next block (the envelopes and the pitch
    // LFO have already run); the LFO 1 and 2 rates act in this period's frames.
    Orvo::setEnvelopeTimes(
        vcaEnvelope_,
        clampTime(s.vcaEnvelopeAttack_ + 10.0f * destRow(dest, ModMapDest::VcaEnvAttack, 0)),
        clampTime(s.vcaEnvelopeDecay_ + 10.0f * destRow(dest, ModMapDest::VcaEnvDecay, 0)),
        clampUnit(s.vcaEnvelopeSustain_ + destRow(dest, ModMapDest::VcaEnvSustain, 0)),
        clampTime(s.vcaEnvelopeRelease_ + 10.0f * destRow(dest, ModMapDest::VcaEnvRelease, 0)));
    // As with the VCA envelope, only the period's first modulation value counts. A destination
    // value of 1 adds 10 seconds to a time: an attack of 0.5 s becomes 2.5 s at 0.2, and at -0.2
    // the sum of -1.5 is raised to 0.001 s. Sustain is a level, so its modulation is added
    // unscaled.
    Orvo::setEnvelopeTimes(
        filterEnvelope_,
        clampTime(s.filterEnvelopeAttack_ + 10.0f * destRow(dest, ModMapDest::FilterEnvAttack, 0)),
        clampTime(s.filterEnvelopeDecay_ + 10.0f * destRow(dest, ModMapDest::FilterEnvDecay, 0)),
        clampUnit(s.filterEnvelopeSustain_ + destRow(dest, ModMapDest::FilterEnvSustain, 0)),
        clampTime(s.filterEnvelopeRelease_ +
                  10.0f * destRow(dest, ModMapDest::FilterEnvRelease, 0)));

    // Modulation is added to the knob value and not to the rate in Hz, so it goes through the same
    // limits and sync conversion as a turn of the knob.
    const float lfo1Knob = s.lfo1Rate_ + destRow(dest, ModMapDest::Lfo1Rate, 0);
    const float lfo2Knob = s.lfo2Rate_ + destRow(dest, ModMapDest::Lfo2Rate, 0);
    lfo1RateHz_ =
        randomWaveRate(lfo1_, s.lfo1RandomRateKnob_, lfo1Knob,
                       clampRate(lfoRateHz(s.lfo1Sync_ != 0, s.lfo1SyncType_, lfo1Knob,
                                           s.lfo1RateLowLimit_, s.lfo1RateHighLimit_, s.tempo_)));
    lfo2RateHz_ =
        randomWaveRate(lfo2_, s.lfo2RandomRateKnob_, lfo2Knob,
                       clampRate(lfoRateHz(s.lfo2Sync_ != 0, s.lfo2SyncType_, lfo2Knob,
                                           s.lfo2RateLowLimit_, s.lfo2RateHighLimit_, s.tempo_)));
    pitchLfoRateHz_ =
        clampRate(lfoRateHz(s.pitchLfoSync_ != 0, s.pitchLfoSyncType_,
                            s.pitchLfoRate_ + destRow(dest, ModMapDest::PitchLfoRate, 0),
                            s.pitchLfoRateLowLimit_, s.pitchLfoRateHighLimit_, s.tempo_));
    lfo1_.rate_ = lfo1RateHz_;
    lfo2_.rate_ = lfo2RateHz_;
    pitchLfo_.rate_ = pitchLfoRateHz_;
    const float shape = s.pitchLfoWaveshape_ + destRow(dest, ModMapDest::PitchLfoShape, 0);
    // A negative or NaN shape becomes 0.
    pitchLfo_.shape_ = shape > 0.0f ? std::min(shape, MAX_SHAPE) : 0.0f;

    const PeriodWords periodWords = computePeriodWords(s, dest, periodDecibels_);

    float trigger = 0.0f;
    // The row reads 1 for as many periods as setGate counted: a count of 2 gives two periods of 1
    // and then 0.
    if (triggerCount_ > 0) {
        --triggerCount_;
        trigger = 1.0f;
    }

    const FilterLink link = linkFilters(s);
    const int v = voiceNumber_;
    const auto& offsets = tuningOffsets_[static_cast<std::size_t>(v)];
    // In notes, as it is added to the glided note further down: wheel at -0.5 with a range of 2
    // lowers the pitch by one note.
    const float bend = s.pitchWheel_ * s.pitchWheelRange_;
    FrameInputs in;
    in.bend = bend;
    in.globalTune = globalTune_;
    in.offsets = offsets;

    // Rows that hold one value for the whole period are filled once, not frame by frame.
    {
        float* src = sources.data();
        // The source rows lie one after another, each FRAMES_PER_PERIOD floats long, and offset
        // counts whole rows.
        auto fill = [src](ModMapSourceRow r, int offset, float value) {
            float* row = src + (static_cast<int>(r) + offset) * FRAMES_PER_PERIOD;
            // Unrolled lane stores: the compiler leaves the plain fill one float at a time.
            const Orvo::FloatLanes lanes = Orvo::broadcastLanes(value);
#pragma GCC unroll 6
            // Stores whole vectors only, so the period length must be a multiple of LANES or the
            // last store would run past the row.
            for (int f = 0; f < FRAMES_PER_PERIOD; f += Orvo::LANES) {
                std::memcpy(row + f, &lanes, sizeof lanes);
            }
        };
        using enum ModMapSourceRow;
        // Each slot has its own random-trigger pair of rows (unrolled: the loop steps cost a
        // fifth of the stores).
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            // Unipolar and bipolar rows alternate, hence the factor 2: slot 3 has its unipolar row
            // six rows after the first one.
            fill(RandomTrig01Uni, 2 * i, randomUni_[static_cast<std::size_t>(i)]);
            fill(RandomTrig01Bi, 2 * i, randomBi_[static_cast<std::size_t>(i)]);
        }
        fill(MacroUni, 0, s.macro_);
        fill(MacroBi, 0, 2.0f * s.macro_ - 1.0f);
        fill(ModWheelUni, 0, s.modWheel_);
        fill(ModWheelBi, 0, 2.0f * s.modWheel_ - 1.0f);
        fill(Gate, 0, static_cast<float>(gate_));
        fill(Trig, 0, trigger);
    }

    // Frame f's LFO steps use the phase offsets that frame f - 1 left, and nothing else in a
    // frame reads the fade or the offsets: the frames' states run first, then the LFOs frame
    // by frame for their phases and four frames at a time for their waves.
    constexpr std::size_t F = FRAMES_PER_PERIOD;
    // One entry more than there are frames, because each frame reads the offset left by the one
    // before it and the last frame leaves one as well.
    std::array<float, F + 1> offsets1;
    std::array<float, F + 1> offsets2;
    stepFrameStates(*this, s, dest, offsets1.data(), offsets2.data(), in.fade.data());
    {
        std::array<float, F> wave1;
        std::array<float, F> wave2;
        stepLfoPair(lfo1_, lfo2_, offsets1.data(), offsets2.data(), wave1.data(), wave2.data(),
                    randomSeed_);
        using enum ModMapSourceRow;
        float* src = sources.data();
        const auto row = [src](ModMapSourceRow r) {
            return src + static_cast<int>(r) * FRAMES_PER_PERIOD;
        };
        // Copying with memcpy allows loads from plain float arrays without demanding vector
        // alignment; the store lambda does the same in the other direction.
        const auto lanes = [](const float* x) {
            Orvo::FloatLanes v;
            std::memcpy(&v, x, sizeof v);
            return v;
        };
        const auto store = [](float* x, Orvo::FloatLanes v) { std::memcpy(x, &v, sizeof v); };
        const float* amp1 = dest.data() + static_cast<int>(ModMapDest::Lfo1Amp) * FRAMES_PER_PERIOD;
        const float* amp2 = dest.data() + static_cast<int>(ModMapDest::Lfo2Amp) * FRAMES_PER_PERIOD;
        const float sign1 = lfoPolarity(s.lfo1Invert_);
        const float sign2 = lfoPolarity(s.lfo2Invert_);
        for (int f = 0; f < FRAMES_PER_PERIOD; f += Orvo::LANES) {
            const Orvo::FloatLanes b1 = sign1 * lanes(wave1.data() + f);
            const Orvo::FloatLanes b2 = sign2 * lanes(wave2.data() + f);
            const Orvo::FloatLanes a1 = s.lfo1Amount_ + lanes(amp1 + f);
            const Orvo::FloatLanes a2 = s.lfo2Amount_ + lanes(amp2 + f);
            // The sign is applied to the bipolar wave beforehand, so inverting mirrors the
            // unipolar row within 0..amount instead of making it negative. With amount 0.8 and a
            // wave value of -0.5 the row reads 0.2, and with the sign at -1 it reads 0.6.
            store(row(Lfo1Uni) + f, a1 * (b1 + 1.0f) / 2.0f);
            store(row(Lfo1Bi) + f, a1 * b1);
            store(row(Lfo2Uni) + f, a2 * (b2 + 1.0f) / 2.0f);
            store(row(Lfo2Bi) + f, a2 * b2);
        }
        const float* pitchAmounts =
            dest.data() + static_cast<int>(ModMapDest::PitchLfoAmount) * FRAMES_PER_PERIOD;
        for (int f = 0; f < FRAMES_PER_PERIOD; f += Orvo::LANES) {
            const Orvo::FloatLanes l = lanes(pitchBlock.data() + f);
            // Only the value used for pitch and detune is scaled by the amount; the two source
            // rows carry the wave at full depth.
            store(in.pitchLfo.data() + f, (s.pitchLfoAmount_ + lanes(pitchAmounts + f)) * l);
            store(row(PitchLfoUni) + f, 0.5f + 0.5f * l);
            store(row(PitchLfoBi) + f, l);
        }
    }

    // The frames' targets, glide times and detunes four frames at a time; then the glide and
    // the velocity slew, each frame after the one before; then the rows that need them.
    {
        using Orvo::FloatLanes;
        const auto lanes = [](const float* x) {
            FloatLanes v;
            std::memcpy(&v, x, sizeof v);
            return v;
        };
        const auto store = [](float* x, FloatLanes v) { std::memcpy(x, &v, sizeof v); };
        const auto destRowData = [&dest](ModMapDest d) {
            return dest.data() + static_cast<int>(d) * FRAMES_PER_PERIOD;
        };
        const float* glideRow = destRowData(ModMapDest::Glide);
        const float* detuneRow = destRowData(ModMapDest::Detune);
        const float* kbRow = destRowData(ModMapDest::Kb);
        const bool mono = s.mono_ != 0;
        std::array<float, F> glideTimes;
        for (int f = 0; f < FRAMES_PER_PERIOD; f += Orvo::LANES) {
            const FloatLanes time = s.glideTime_ + 10.0f * lanes(glideRow + f);
            // Negatives and NaN to 0, then at most 10 s.
            store(glideTimes.data() + f,
                  Orvo::minLanes(Orvo::maxLanes(time, FloatLanes{}), Orvo::broadcastLanes(10.0f)));
            FloatLanes detune = s.voiceControlDetune_ + lanes(detuneRow + f);
            // Reads in.pitchLfo, which the loop above has filled, so the two blocks cannot change
            // places.
            if (s.pitchLfoDetune_ != 0) detune += lanes(in.pitchLfo.data() + f);
            store(in.detune.data() + f, detune);
            // A Kb destination value of 1 moves the target by 12 notes. It is part of the target,
            // so the glide smooths this modulation too.
            store(in.target.data() + f, note_ + 12.0f * lanes(kbRow + f));
            // The factors belong to the single voice, so mono drops the spread to 0 while
            // in.detune keeps its value. Otherwise a factor of -0.5 with a detune of 0.2 shifts
            // the oscillators by -0.1 note.
            store(in.d1.data() + f, mono ? FloatLanes{} : oscDetune_ * detune);
            store(in.d2.data() + f, mono ? FloatLanes{} : modOscDetune_ * detune);
        }
        glideFrames(glide_, in.target, glideTimes, in.glided);
        std::array<float, F> velocities;
        // Runs even if neither envelope uses velocity, since the Velocity row reads it and
        // startPendingNote waits for it to settle.
        velocitySlew_.processBlock(velocities.data(), FRAMES_PER_PERIOD);

        using enum ModMapSourceRow;
        float* src = sources.data();
        const auto row = [src](ModMapSourceRow r) {
            return src + static_cast<int>(r) * FRAMES_PER_PERIOD;
        };
        const bool vcaVelocity = s.vcaEnvelopeVelocity_ != 0;
        const bool filterVelocity = s.filterEnvelopeVelocity_ != 0;
        for (int f = 0; f < FRAMES_PER_PERIOD; f += Orvo::LANES) {
            const FloatLanes velocity = lanes(velocities.data() + f);
            FloatLanes e = lanes(vcaBlock.data() + f);
            // The VCA envelope is scaled by the slewed velocity frame by frame, the filter
            // envelope by a value that is constant over the period.
            if (vcaVelocity) e *= velocity;
            FloatLanes fe = lanes(filterBlock.data() + f);
            if (filterVelocity) fe *= filterVelocity_;
            const FloatLanes k = lanes(in.d1.data() + f) + bend + lanes(in.glided.data() + f);
            store(row(FilterEnv) + f, fe);
            store(row(VcaEnv) + f, e);
            // Centres the keyboard row on note 60: note 18 gives -0.5, 60 gives 0 and 102 gives
            // 0.5. Notes outside that span go beyond these values, as nothing is limited here.
            store(row(Kb) + f, (k - 18.0f) / 84.0f - 0.5f);
            store(row(Velocity) + f, velocity);
            store(in.ev.data() + f, e);
            store(in.ef.data() + f, fe);
        }
    }

    // The frames' words, from what the frames above left.
    writeVoiceFrames(*this, s, dest, link, in, periodWords, outputFrames);
    // Takes the last frame, so the value is the voice's level at the end of the period, with
    // velocity included if it is switched on.
    loudness_ = (s.timbreVolume_ + destRow(dest, ModMapDest::TimbreVol, FRAMES_PER_PERIOD - 1)) *
                in.ev[F - 1];
    // Comes last so that all frames of this period still belong to the old note; the new one first
    // shows in the next call.
    startPendingNote();
}
