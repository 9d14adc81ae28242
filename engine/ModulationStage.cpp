// The normal cycle's modulation and output stage: the sources the engine computes itself, the
// global LFOs and envelopes, the voice computations, the delay parameters and the global and
// codec output frames.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "contracts/BoardLayout.h"
#include "dsp/Lanes.h"
#include "elements/GlobalKnob.h"
#include "elements/GlobalToggle.h"
#include "elements/IncDec.h"
#include "elements/Knob.h"
#include "elements/PanelState.h"
#include "engine/CodecFrames.h"
#include "engine/Envelope.h"
#include "engine/LfoRates.h"
#include "engine/LfoStep.h"
#include "engine/ModMapRows.h"
#include "engine/PylonSoundengine.h"
#include "engine/VelocityCurves.h"

namespace pb = board;

namespace {

using R = ModMapSourceRow;
using D = ModMapDest;

constexpr std::size_t LOW_CUT_SLEW = 1;
constexpr std::size_t DRY_SLEW = 2;
// One single-precision step below the float nearest 0.2.
constexpr float MIX_SLOPE = 0.19999999f;

// Limits an envelope time to 0.001..10. The negated test also catches NaN, which fails every
// ordered comparison, and turns it into the lower limit.
float clampTime(float t) {
    if (!(t > 0.001f)) return 0.001f;
    return std::min(t, 10.0f);
}

// Limits to 0..1 with the same negated test, so NaN becomes 0 instead of reaching the delay or an
// envelope.
float clamp01(float v) {
    if (!(v > 0.0f)) return 0.0f;
    return std::min(v, 1.0f);
}

// The last frame's raw wave of each global LFO, for the shared pots' indicators.
struct GlobalLfoRows {
    float lastRaw1;
    float lastRaw2;
};

// A period of both global LFOs: per frame, each shows its wave at the phase the previous step
// left, then steps at the period's rate. The phases run frame by frame, the waves and rows four
// frames at a time; the random waves draw frame by frame, LFO 1 before LFO 2 (one seed).
GlobalLfoRows stepGlobalLfoRows(GlobalLfo& g1, GlobalLfo& g2, const ModBlock& block, int amp1Dest,
                                int amp2Dest, unsigned& seed, float* uni1, float* bi1, float* uni2,
                                float* bi2) {
    constexpr std::size_t F = FRAMES_PER_PERIOD;
    Orvo::BaseLFO& lfo1 = g1.lfo_;
    Orvo::BaseLFO& lfo2 = g2.lfo_;
    // The rates must be set before stepLfoPair runs; the caller has already computed both
    // frequencies for this period.
    lfo1.rate_ = g1.frequency_;
    lfo2.rate_ = g2.frequency_;
    std::array<float, F> offsets1;
    std::array<float, F> offsets2;
    offsets1.fill(lfo1.phaseOffset_);
    offsets2.fill(lfo2.phaseOffset_);
    std::array<float, F> wave1;
    std::array<float, F> wave2;
    stepLfoPair(lfo1, lfo2, offsets1.data(), offsets2.data(), wave1.data(), wave2.data(), seed);
    const auto lanes = [](const float* x) {
        Orvo::FloatLanes v;
        std::memcpy(&v, x, sizeof v);
        return v;
    };
    const auto store = [](float* x, Orvo::FloatLanes v) { std::memcpy(x, &v, sizeof v); };
    // The amplitude modulation is read from the first destination block. A destination's frames
    // lie together, so its row starts at destination times F.
    const float* amp1 = block.destinations[0].data() + static_cast<std::size_t>(amp1Dest) * F;
    const float* amp2 = block.destinations[0].data() + static_cast<std::size_t>(amp2Dest) * F;
    for (std::size_t f = 0; f < F; f += Orvo::LANES) {
        const Orvo::FloatLanes r1 = lanes(wave1.data() + f);
        const Orvo::FloatLanes r2 = lanes(wave2.data() + f);
        // Knob amplitude and modulation are added frame by frame and not limited, so a negative
        // sum turns the wave over.
        const Orvo::FloatLanes a1 = g1.amp_ + lanes(amp1 + f);
        const Orvo::FloatLanes a2 = g2.amp_ + lanes(amp2 + f);
        // The unipolar row moves the wave from -1..1 to 0..1 before the amplitude applies: with a1
        // = 0.8 and r1 = 0.5 it is 0.6, while the bipolar row is 0.4.
        store(uni1 + f, 0.5f * a1 * (r1 + 1.0f));
        store(bi1 + f, a1 * r1);
        store(uni2 + f, 0.5f * a2 * (r2 + 1.0f));
        store(bi2 + f, a2 * r2);
    }
    // The raw wave is returned without amplitude, so the indicators keep moving when an LFO's
    // amplitude is 0.
    return {wave1[F - 1], wave2[F - 1]};
}

// Every frame times the factor, four frames at a time (the factor read once, not every frame).
void scaleFrames(std::array<float, FRAMES_PER_PERIOD>& frames, float factor) {
    // Each pass loads and stores a full group of lanes; a remainder would make the last pass run
    // beyond the array.
    static_assert(FRAMES_PER_PERIOD % Orvo::LANES == 0);
    const Orvo::FloatLanes k = Orvo::broadcastLanes(factor);
    for (std::size_t f = 0; f < frames.size(); f += Orvo::LANES) {
        Orvo::FloatLanes v;
        std::memcpy(&v, frames.data() + f, sizeof v);
        v *= k;
        std::memcpy(frames.data() + f, &v, sizeof v);
    }
}

// Sets an envelope's times and level for the period from its knobs plus modulation. The attack,
// decay, sustain and release destinations must follow one another from firstDest. Time modulation
// is scaled by 10, so 0.2 adds 2.0 to the time before the limit, while sustain modulation is added
// unscaled.
void prepareEnvelope(GlobalEnvelope& g, const ModBlock& block, int firstDest) {
    const float attack = clampTime(g.attack_ + 10.0f * block.destination(0, firstDest, 0));
    const float decay = clampTime(g.decay_ + 10.0f * block.destination(0, firstDest + 1, 0));
    const float sustain = clamp01(g.sustain_ + block.destination(0, firstDest + 2, 0));
    const float release = clampTime(g.release_ + 10.0f * block.destination(0, firstDest + 3, 0));
    Orvo::setEnvelopeTimes(g.envelope_, attack, decay, sustain, release);
}

}  // namespace

// Modulation is added to the rate setting before lfoRateHz converts it, not to the frequency. A
// zero, negative or NaN result gives 0, and the top is MAX_LFO_RATE_HZ.
float PylonSoundengine::globalLfoRateHz(const GlobalLfo& lfo, float modulation) const {
    const float hz = lfoRateHz(lfo.sync_ != 0, lfo.syncDivision_, lfo.rate_ + modulation,
                               lfo.rateLow_, lfo.rateHigh_, tempo_);
    if (!(hz > 0.0f)) return 0.0f;
    return std::min(hz, MAX_LFO_RATE_HZ);
}

// Fills the current block's sources and uses the destinations already in it. The two blocks
// alternate at each hand-off, so those destinations were mapped from the sources written two
// normal periods earlier. The steps depend on order: LFO frequencies come before the LFO rows, all
// source rows before the voices, slew targets before the slews, and the delay input before the
// hand-off.
void PylonSoundengine::renderModulationAndOutput() {
    ModBlock& block = modulation_.current();
    VoiceSection& vs = voices_;
    PanelState& ps = panelState_;

    // 13. Timbre events.
    for (int t = 0; t < 2; ++t) {
        TimbreVoiceGroup& g = vs.group(t);
        // The events are moved into the block and cleared in the group, so the map sees each one
        // in a single period.
        block.timbreStart[static_cast<std::size_t>(t)] = g.firstNoteOnEvent_;
        block.timbreRelease[static_cast<std::size_t>(t)] = g.lastNoteOffEvent_;
        g.firstNoteOnEvent_ = 0;
        g.lastNoteOffEvent_ = 0;
    }

    // 14. Per-timbre values of the period.
    std::array<float, 2> pitch{}, velocity{}, macro{}, modWheel{}, gate{}, pulse{};
    for (int t = 0; t < 2; ++t) {
        const auto i = static_cast<std::size_t>(t);
        TimbreVoiceGroup& g = vs.group(t);
        macro[i] = ps.macro.timbreDisplayValue(t);
        modWheel[i] = ps.modWheel.timbreDisplayValue(t);
        const float bend = ps.pitchWheel.timbreDisplayValue(t);
        const float range = static_cast<float>(ps.pitchWheelRange.index(t));
        // The pitch source covers 84 semitones from note 18: note 18 gives -0.5, note 60 gives 0
        // and note 102 gives 0.5. With a bend range of 2, a full bend of 1 adds 2/84.
        pitch[i] = (static_cast<float>(noteRegister_[i] - 18) + range * bend) / 84.0f - 0.5f;
        velocity[i] = velocity_curves::factor(g.settings_.vcaEnvelopeVelocityCurve_,
                                              static_cast<unsigned>(velocityRegister_[i]),
                                              ps.vcaEnvelopeVelocityAmount.timbreDisplayValue(t));
        // The gate follows the timbre's list of held notes, not its sounding voices, so it drops
        // as soon as that list is empty.
        gate[i] = g.noteList_.empty() ? 0.0f : 1.0f;
        // takeNoteMessage sets the count to 1 earlier in the same period, so a started note holds
        // the trigger row at 1 for that whole period and no longer.
        if (pulseCount_[i] > 0) {
            --pulseCount_[i];
            pulse[i] = 1.0f;
        }
    }
    // Aftertouch of each timbre: what MIDI channel pressure set for it, plus the local
    // keyboard's pressure frame by frame.
    const std::array<float, 2> aftertouchIn = {
        ps.midiAftertouch_[0].load(std::memory_order_relaxed),
        ps.midiAftertouch_[1].load(std::memory_order_relaxed)};
    const bool localKeyboard = ps.localKeyboard.state_ == 1;
    // An expression value received over MIDI stands until the pedal moves again.
    const bool expressionFromMidi = ps.expressionPedal.changeOrigin_ == ORIGIN_MIDI;
    const float midiExpression = ps.expressionPedal.getValue();

    // 15. Global envelopes.
    prepareEnvelope(vs.globalEnv1_, block, modIndex(D::GEnv1Attack));
    prepareEnvelope(vs.globalEnv2_, block, modIndex(D::GEnv2Attack));
    Orvo::processEnvelope(vs.globalEnv1_.envelope_, envelope1_);
    Orvo::processEnvelope(vs.globalEnv2_.envelope_, envelope2_);
    // Velocity scales the rendered frames after the envelope has run, so the factor does not feed
    // back into the envelope's own state.
    scaleFrames(envelope1_, vs.globalEnv1_.velocityFactor_);
    scaleFrames(envelope2_, vs.globalEnv2_.velocityFactor_);

    // 16. Global LFO frequencies.
    vs.globalLfo1_.frequency_ =
        globalLfoRateHz(vs.globalLfo1_, block.destination(0, modIndex(D::GLfo1Rate), 0));
    vs.globalLfo2_.frequency_ =
        globalLfoRateHz(vs.globalLfo2_, block.destination(0, modIndex(D::GLfo2Rate), 0));

    // 17. The frame loop of the sources. The rows every voice shares are staged once, in the
    // order of their blocks in a voice's rows, then copied to each voice.
    constexpr int FIRST_HARDWARE_ROW = modIndex(R::ExpPedal);
    // The staged groups are copied as single runs, so the rows from ExpPedal to CvIn2 and from
    // GLfo1Uni to GRTrig2Bi must stay adjacent in the enum. A row put inside either range must
    // also be filled below, because the staging arrays start uninitialised.
    constexpr int FIRST_GLOBAL_ROW = modIndex(R::GLfo1Uni);
    constexpr int HARDWARE_ROWS = modIndex(R::CvIn2) - FIRST_HARDWARE_ROW + 1;
    constexpr int GLOBAL_ROWS = modIndex(R::GRTrig2Bi) - FIRST_GLOBAL_ROW + 1;
    constexpr auto F = static_cast<std::size_t>(FRAMES_PER_PERIOD);
    std::array<std::array<float, F>, 2> aftertouchRows;
    std::array<float, F * HARDWARE_ROWS> hardwareRows;
    std::array<float, F * GLOBAL_ROWS> globalRows;
    // Gives the first of a row's F staged frames. It is valid only for rows from GLfo1Uni to
    // GRTrig2Bi; hardwareRow does the same for its own range.
    const auto globalRow = [&globalRows](R row) {
        return globalRows.data() + F * static_cast<std::size_t>(modIndex(row) - FIRST_GLOBAL_ROW);
    };
    const auto hardwareRow = [&hardwareRows](R row) {
        return hardwareRows.data() +
               F * static_cast<std::size_t>(modIndex(row) - FIRST_HARDWARE_ROW);
    };
    const std::uint8_t* in = windows_.mapper2Current_;
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        const auto fi = static_cast<std::size_t>(f);
        const HardwareInputFrame& hw = inputs_.hardwareInputs_[fi];
        // Switching the local keyboard off removes only its own pressure; pressure received over
        // MIDI still reaches both timbres.
        const float localPressure = localKeyboard ? hw.afterPressure : 0.0f;
        aftertouchRows[0][fi] = aftertouchIn[0] + localPressure;
        aftertouchRows[1][fi] = aftertouchIn[1] + localPressure;
        hardwareRow(R::ExpPedal)[fi] = expressionFromMidi ? midiExpression : hw.expression;
        // The polarity shifts or flips the reading: -1 becomes 1 when inverted and 0 when normal,
        // while 0 becomes 0 and 1. With another setting the reading passes unchanged.
        hardwareRow(R::SusPedal)[fi] =
            inputs_.sustainInPolarity_ == HardwareInputs::SUSTAIN_INVERTED ? -hw.sustain
            : inputs_.sustainInPolarity_ == HardwareInputs::SUSTAIN_NORMAL ? hw.sustain + 1.0f
                                                                           : hw.sustain;
        hardwareRow(R::CvIn1)[fi] = hw.cvIn1;
        hardwareRow(R::CvIn2)[fi] = hw.cvIn2;
    }
    // Both LFOs are stepped in one call because they share globalLfoSeed_, which carries the
    // random sequence from period to period.
    const GlobalLfoRows l1 =
        stepGlobalLfoRows(vs.globalLfo1_, vs.globalLfo2_, block, modIndex(D::GLfo1Amp),
                          modIndex(D::GLfo2Amp), globalLfoSeed_, globalRow(R::GLfo1Uni),
                          globalRow(R::GLfo1Bi), globalRow(R::GLfo2Uni), globalRow(R::GLfo2Bi));
    const float lfo1Raw = l1.lastRaw1;
    const float lfo2Raw = l1.lastRaw2;
    std::copy(envelope1_.begin(), envelope1_.end(), globalRow(R::GEg1));
    std::copy(envelope2_.begin(), envelope2_.end(), globalRow(R::GEg2));
    // The random values stay constant through the period; entry 0 holds the unipolar form and
    // entry 1 the bipolar one.
    std::fill_n(globalRow(R::GRTrig1Uni), F, vs.globalRandom1_[0]);
    std::fill_n(globalRow(R::GRTrig1Bi), F, vs.globalRandom1_[1]);
    std::fill_n(globalRow(R::GRTrig2Uni), F, vs.globalRandom2_[0]);
    std::fill_n(globalRow(R::GRTrig2Bi), F, vs.globalRandom2_[1]);
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        // A voice's aftertouch is that of the timbre owning it.
        const auto& aftertouchRow =
            aftertouchRows[vs.voices_[static_cast<std::size_t>(v)].owner_ == 1 ? 1 : 0];
        // Aftertouch is copied apart from the shared groups because it is the one row here that
        // depends on the voice's owner.
        std::memcpy(block.sourceRow(v, modIndex(R::AfterPressure)).data(), aftertouchRow.data(),
                    sizeof aftertouchRow);
        std::memcpy(block.sourceRow(v, FIRST_HARDWARE_ROW).data(), hardwareRows.data(),
                    sizeof hardwareRows);
        std::memcpy(block.sourceRow(v, FIRST_GLOBAL_ROW).data(), globalRows.data(),
                    sizeof globalRows);
    }
    for (int t = 0; t < 2; ++t) {
        const auto i = static_cast<std::size_t>(t);
        // Per-timbre rows are written only in voice 0's block. Timbre B's row is found one after
        // timbre A's, so each A and B pair must stay adjacent in the enum.
        const auto row = [&block, t](R first) { return block.sourceRow(0, modIndex(first) + t); };
        std::fill_n(row(R::KbA).data(), F, pitch[i]);
        std::fill_n(row(R::VelocityA).data(), F, velocity[i]);
        std::memcpy(row(R::AfterPressureA).data(), aftertouchRows[i].data(),
                    sizeof aftertouchRows[i]);
        std::fill_n(row(R::MacroUniA).data(), F, macro[i]);
        // The bipolar form stretches 0..1 to -1..1: a macro of 0.75 gives 0.5, and the middle 0.5
        // gives 0.
        std::fill_n(row(R::MacroBiA).data(), F, 2.0f * macro[i] - 1.0f);
        std::fill_n(row(R::ModWheelUniA).data(), F, modWheel[i]);
        std::fill_n(row(R::ModWheelBiA).data(), F, 2.0f * modWheel[i] - 1.0f);
        std::fill_n(row(R::GateA).data(), F, gate[i]);
        std::fill_n(row(R::TrigA).data(), F, pulse[i]);
    }

    // 18. LFO indicators of the shared pots.
    if (sharedPotsGlobal_ == 1) {
        tempoState_.feedbackLevels[0] = vs.globalLfo1_.frequency_ < 30.0f ? lfo1Raw : 0.0f;
        tempoState_.feedbackLevels[1] = vs.globalLfo2_.frequency_ < 30.0f ? lfo2Raw : 0.0f;
    }

    // 19. First voice of each group.
    for (TimbreVoiceGroup* g : {&vs.timbreA_, &vs.timbreB_}) {
        const int first = g->lowestVoice();
        // A negative result leaves the previous voice in place, so the field keeps a usable number
        // while the group has no voice.
        if (first >= 0) g->lastStartedVoice_ = static_cast<std::uint8_t>(first);
    }

    // 20. The voices.
    auto outputHalf = std::span<std::uint8_t, pb::VOICE_OUTPUT_BYTES>(windows_.mapper0Current_,
                                                                      pb::VOICE_OUTPUT_BYTES);
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        const auto i = static_cast<std::size_t>(v);
        // Each voice works from its own source rows, so this loop must follow the copies above;
        // the destinations are those already in the block.
        vs.voices_[i].computeControls(outputHalf, block.sources[i], block.destinations[i],
                                      block.voiceStart[i], block.voiceRelease[i]);
    }

    // 21. Owner bytes.
    for (int v = 0; v < ENGINE_VOICES; ++v)
        block.voiceTimbre[static_cast<std::size_t>(v)] =
            vs.voices_[static_cast<std::size_t>(v)].owner_;

    // 22, 23. Delay parameters, handed to the delay at the hand-off.
    DelayParameters& dp = delayParameters_;
    const float left = delayTimeLeft_ + block.destination(0, modIndex(D::DelayTimeL), 0) +
                       block.destination(0, modIndex(D::DelayTimeLinked), 0);
    const float right = delayTimeRight_ + block.destination(0, modIndex(D::DelayTimeR), 0);
    dp.timeLeftChanged = left != delayLastLeft_;
    dp.timeRightChanged = right != delayLastRight_;
    const float maxTime = modulation_.delay_.maxTime_;
    // The limited time is also kept as the value to compare with next period, so an unchanged sum
    // within 0..maxTime causes no new update in the delay.
    if (dp.timeLeftChanged) dp.timeLeft = delayLastLeft_ = std::clamp(left, 0.0f, maxTime);
    if (dp.timeRightChanged) dp.timeRight = delayLastRight_ = std::clamp(right, 0.0f, maxTime);
    dp.diffusionDepth =
        clamp01(delayDiffusionModAmount_ + block.destination(0, modIndex(D::DelayDiffModAmnt), 0));
    dp.diffusionTime =
        clamp01(delayDiffusionTime_ + block.destination(0, modIndex(D::DelayDiffTime), 0));
    dp.character = clamp01(delayFilterAmount_ + block.destination(0, modIndex(D::DelayCutoff), 0));
    dp.multiTap =
        clamp01(delayMultiTapAmount_ + block.destination(0, modIndex(D::DelayMultitap), 0));
    dp.diffusion =
        clamp01(delayDiffusionAmount_ + block.destination(0, modIndex(D::DelayDiffAmnt), 0));
    const float feedback =
        delayFeedbackAmount_ + block.destination(0, modIndex(D::DelayFeedback), 0);
    // Feedback may go above 1, up to about 1.333, unlike the delay amounts limited to 0..1. NaN
    // and negative sums become 0.
    dp.feedback = !(feedback > 0.0f) ? 0.0f : std::min(feedback, 1.3333334f);

    // 25. Dry and wet of the mix, slewed by the global frame.
    const float m = delayMixAmount_ + block.destination(0, modIndex(D::DelayMix), 0);
    float dry = 1.0f, wet = 1.0f;
    // In the lower half dry stays at 1 and wet rises to full: m = 0.25 gives wet 0.5. In the upper
    // half wet stays at 1 and dry falls.
    if (m <= 0.5f) {
        wet = clamp01(2.0f * m);
    } else if (m > 1.0f) {
        // Beyond 1 the logarithm's argument would be negative and give NaN, so dry is set to 0
        // directly.
        dry = 0.0f;
    } else {
        // Dry falls by about 0.2 for each factor of ten: m = 0.95 leaves 0.1, whose logarithm is
        // -1, so dry is about 0.8. At m = 1 the logarithm is minus infinity and the test below
        // turns it into 0.
        const float y = std::log10(std::min(1.0f - 2.0f * (m - 0.5f), 1.0f));
        dry = y < -5.0f ? 0.0f : std::min(1.0f + MIX_SLOPE * y, 1.0f);
    }
    output_.outputSlews_[DRY_SLEW].target_ = dry;
    output_.outputSlews_[WET_SLEW].target_ = wet;
    output_.outputSlews_[LOW_CUT_SLEW].target_ = outputLowCut_.load();

    // 24, 26. Global frames, delay input and codec output.
    std::uint8_t* ctrl = windows_.mapper3Current_;
    const Orvo::DelayBlock& out = modulation_.delayOutput_;
    // The slews step before the codec frames are written because those frames read slewedOutputs_.
    output_.stepOutputSlewsPeriod(ctrl, vs.calibration_,
                                  block.destinationRow(0, modIndex(D::CvOut1)),
                                  block.destinationRow(0, modIndex(D::CvOut2)));
    CodecFrameInputs codec{.inputHalf = in,
                           .sendAmount = delaySendAmount_,
                           .sendModulation = block.destinationRow(0, modIndex(D::DelaySend)),
                           .slewed = &output_.slewedOutputs_,
                           .delayOutput = &out,
                           .mainOn = static_cast<float>(delayMainOutOn_),
                           .unmute = outputUnmuteGain_,
                           .headphoneOn = static_cast<float>(delayHeadphoneOutOn_)};
    // Writes the delay input that handOff copies right afterwards, so this call has to come before
    // the hand-off. The delay output it mixes in was fetched at the previous one.
    writeCodecFrames(codec, modulation_.delayInput_, ctrl);
}
