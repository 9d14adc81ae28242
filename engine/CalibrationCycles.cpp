// The render routines of the two calibration modes: every voice set up from the routing its
// calibration kind selects plus the kind's request words; the automatic one also feeds the
// calibrator's captures under the calibration lock.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "contracts/BoardLayout.h"
#include "elements/PanelState.h"
#include "engine/ApplyArrangement.h"
#include "engine/ApplyButtons.h"
#include "engine/ApplyDelaySettings.h"
#include "engine/ApplyOutputs.h"
#include "engine/CalPitch.h"
#include "engine/PylonSoundengine.h"
#include "engine/VoiceFrame.h"
#include "engine/VoiceRouting.h"

namespace pb = board;

namespace {

constexpr std::size_t OSC1 = TUNED_OSC1;
constexpr std::size_t OSC2 = TUNED_OSC2;
constexpr std::size_t MOD = TUNED_MOD_OSC;
constexpr std::size_t LOW_CUT_SLEW = 1;
constexpr float HIGH_PASS_NOTE = 42.232643f;  // OSC1 at two spectrum bins

std::uint16_t scaled(float x) {
    return routingWord(x * 65535.0f);
}

std::uint16_t noiseWord(float request) {
    return scaled(0.72f - 0.52f * request);
}

void putFrameWord(std::uint8_t* voiceHalf, int frame, int voice, int word, std::uint16_t value) {
    std::memcpy(voiceHalf + (frame * ENGINE_VOICES + voice) * pb::VOICE_FRAME_BYTES + 2 * word,
                &value, sizeof value);
}

// One word of a voice in all 24 frames.
void putWord(std::uint8_t* voiceHalf, int voice, int word, std::uint16_t value) {
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) putFrameWord(voiceHalf, f, voice, word, value);
}

// The mix gains of the normal cycle: only the dry signal passes while calibrating.
void dryPathOnly(ApplyContext& context) {
    auto& slews = context.engine.output_.outputSlews_;
    slews[2].target_ = 1.0f;
    slews[7].target_ = 0.0f;
}

void manualTrim(ApplyContext& context) {
    context.engine.writeManualTrim();
}

// The panel controls the calibration screens use, in this order; the apply pass does not run
// in this mode, so its steps for the same controls are called here.
constexpr ApplyStep CV_CAL_CONTROLS[] = {
    apply_steps::enterButton,     apply_steps::menuButton,
    apply_steps::saveButton,      apply_steps::encoderPress,
    apply_steps::encoderTurn,     apply_steps::softButtons,
    apply_steps::outputLevels,    apply_steps::outputLowCut,
    apply_steps::outputMute,      dryPathOnly,
    apply_steps::backButton,      manualTrim,
    apply_steps::progStepButtons,
};

std::int16_t inputSample(const std::uint8_t* in, int frame, int which) {
    std::int16_t s = 0;
    std::memcpy(&s, in + pb::CODEC_IN + 4 * frame + 2 * which, sizeof s);
    return s;
}

}  // namespace

std::uint32_t PylonSoundengine::oscPeriodCount(int index) const {
    if (windows_.mapper2Base_ == nullptr || index < 0 || index >= pb::OSC_PERIOD_COUNT_COUNT)
        return 0;
    // The counters sit outside the double-buffered halves; the hardware writes whole words.
    const auto* word =
        reinterpret_cast<const std::uint32_t*>(windows_.mapper2Base_ + pb::OSC_PERIOD_COUNTS) +
        index;
    return __atomic_load_n(word, __ATOMIC_RELAXED);
}

const VoiceTestRouting* PylonSoundengine::calRouting(std::uint32_t kind) const {
    if (kind < static_cast<std::uint32_t>(CAL_KINDS)) return service_.routings_.byCalKind[kind];
    return service_.routings_.initVoice;
}

void PylonSoundengine::applyServiceRouting(int v, const VoiceTestRouting* routing, RoutingForm form,
                                           bool calOutputOn) {
    if (routing == nullptr || windows_.mapper0Current_ == nullptr) return;
    HardwareControlBlock& hw = output_.hardwareControl_;
    auto* half = reinterpret_cast<std::uint16_t*>(windows_.mapper0Current_);
    const RoutingTargets targets{
        std::span<std::uint8_t>(hw.switchBytes_),
        std::span<std::uint16_t>(reinterpret_cast<std::uint16_t*>(&hw.words_), 2 * ENGINE_VOICES),
        std::span<std::uint16_t>(half, pb::VOICE_OUTPUT_BYTES / 2)};
    applyVoiceRouting(*routing, v, form, calOutputOn, targets);
}

void PylonSoundengine::setUpCalibrationVoices(
    bool automatic, const std::array<VoiceCalRequest, ENGINE_VOICES>& requests) {
    std::uint8_t* half = windows_.mapper0Current_;
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        const VoiceCalRequest& r = requests[static_cast<std::size_t>(v)];
        applyServiceRouting(v, calRouting(r.calKind_), RoutingForm::Calibration,
                            r.calOutputOn_ != 0);
        if (half == nullptr) continue;
        const auto& tables = tuning_.points[static_cast<std::size_t>(v)];
        const auto& z = tuningOffsets_[static_cast<std::size_t>(v)];
        const auto pitch = [&](std::size_t osc, float note) {
            return calPitchWord(tables[osc], static_cast<int>(osc), note + z[osc]);
        };
        const float base = automatic ? 50.0f : 69.0f;
        switch (r.calKind_) {
            case 0:
            case 3:
                putWord(half, v, VoiceWord::MOD_OSC_PITCH, pitch(MOD, base));
                break;
            case 1:
                putWord(half, v, VoiceWord::OSC1_PITCH, pitch(OSC1, base));
                break;
            case 2:
                putWord(half, v, VoiceWord::OSC2_PITCH, pitch(OSC2, base));
                break;
            case 4:
            case 15:
                putWord(half, v, VoiceWord::MOD_OSC_PITCH, pitch(MOD, automatic ? 80.0f : 69.0f));
                break;
            case 6:
                putWord(half, v, VoiceWord::OSC1_PITCH, pitch(OSC1, HIGH_PASS_NOTE));
                if (automatic)
                    putWord(half, v, VoiceWord::FILTER1_CUTOFF,
                            scaled(r.vcf1CutoffRequest_ * r.vcf1CutoffRequest_));
                break;
            default:
                if (automatic) setUpAutoCalKindWords(v, r);
                break;
        }
    }
}

void PylonSoundengine::setUpAutoCalKindWords(int v, const VoiceCalRequest& r) {
    std::uint8_t* half = windows_.mapper0Current_;
    const auto& tables = tuning_.points[static_cast<std::size_t>(v)];
    const auto& z = tuningOffsets_[static_cast<std::size_t>(v)];
    const auto pitch = [&](std::size_t osc, float note) {
        return calPitchWord(tables[osc], static_cast<int>(osc), note + z[osc]);
    };
    switch (r.calKind_) {
        case 5:
        case 14:
            putWord(half, v, VoiceWord::FILTER2_CUTOFF,
                    scaled(r.vcf2CutoffRequest_ * r.vcf2CutoffRequest_));
            break;
        case 7:
        case 13:
            putWord(half, v, VoiceWord::FILTER1_CUTOFF,
                    scaled(r.vcf1CutoffRequest_ * r.vcf1CutoffRequest_));
            break;
        case 9:
            // The noise mix level scales the noise request, so the calibrator's level search
            // is heard on the voice.
            putWord(half, v, VoiceWord::NOISE_LEVEL,
                    noiseWord(r.noiseLevelRequest1_ * service_.mixNoiseLevel_));
            putWord(half, v, VoiceWord::OSC1_LEVEL, noiseWord(r.noiseLevelRequest2_));
            break;
        case 10: {
            const VoiceControlBlock& voice = voices_.voices_[static_cast<std::size_t>(v)];
            putWord(half, v, VoiceWord::MOD_OSC_PITCH, pitch(MOD, voice.note_));
            break;
        }
        case 11:
            putWord(half, v, VoiceWord::OSC2_PITCH, pitch(OSC2, 50.0f));
            putWord(half, v, VoiceWord::OSC1_PULSE_WIDTH, scaled(r.osc1PulseWidthRequest_));
            putWord(half, v, VoiceWord::OSC1_PITCH, pitch(OSC1, 50.0f));
            break;
        case 12:
            putWord(half, v, VoiceWord::OSC2_PULSE_WIDTH, scaled(r.osc2PulseWidthRequest_));
            putWord(half, v, VoiceWord::OSC2_PITCH, pitch(OSC2, 50.0f));
            putWord(half, v, VoiceWord::OSC1_PITCH, pitch(OSC1, 50.0f));
            break;
        default:
            break;  // kind 8 and kinds above 15: the routing alone
    }
}

void PylonSoundengine::writeCalibrationControlHalf() {
    std::uint8_t* ctrl = windows_.mapper3Current_;
    if (ctrl == nullptr) return;
    // LEDs, the block and the clock-out word; the sync and gate words wait for a normal period.
    std::memcpy(ctrl + pb::LED_LEVELS, panelState_.ledLevels_.data(),
                panelState_.ledLevels_.size());
    output_.copySwitchBytes(ctrl + pb::CONTROL_BLOCK);
    std::memcpy(ctrl + pb::CLOCK_OUT, &output_.clockOutWord_, sizeof output_.clockOutWord_);
}

void PylonSoundengine::silenceAudioWords(int frame) {
    std::uint8_t* ctrl = windows_.mapper3Current_;
    if (ctrl == nullptr) return;
    std::memset(ctrl + pb::CODEC_OUT_A + 4 * frame, 0, 4);
    std::memset(ctrl + pb::CODEC_OUT_B + 4 * frame, 0, 4);
}

void PylonSoundengine::captureFrame(int f) {
    const std::uint8_t* in = windows_.mapper2Current_;
    ServiceState& s = service_;
    const auto audio = [&](auto& capture) {
        if (capture.full_.load(std::memory_order_relaxed) != 0) return;
        if (in != nullptr && (capture.channel_ == 0 || capture.channel_ == 1)) {
            const int which = capture.channel_ == 0 ? 1 : 0;
            capture.data_[static_cast<std::size_t>(capture.count_)] =
                static_cast<float>(inputSample(in, f, which)) * (1.0f / 32768.0f);
        }
        capture.advance();
    };
    audio(s.audioCapture_);
    audio(s.pitchCapture_);
    auto& cv = s.cvCapture_;
    if (cv.full_.load(std::memory_order_relaxed) == 0) {
        const HardwareInputFrame& h = inputs_.hardwareInputs_[static_cast<std::size_t>(f)];
        float* row = cv.data_.data() + static_cast<std::size_t>(cv.count_) * CV_CAPTURE_COLUMNS;
        row[0] = h.sustain;
        row[1] = h.expression;
        row[3] = h.cvIn1;
        row[5] = h.cvIn2;
        cv.advance();
    }
}

void PylonSoundengine::takeCvInPoints() {
    if (service_.cvInPointsPosted_.load(std::memory_order_acquire) == 0) return;
    std::unique_lock<std::mutex> lock(service_.calibrationMutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;  // taken in a later period
    const std::uint32_t posted = service_.cvInPointsPosted_.exchange(0);
    for (std::size_t e = 0; e < CV_CALIBRATION_COUNT; ++e) {
        if ((posted & (1u << e)) == 0) continue;
        const auto& p = service_.cvInPoints_[e];
        voices_.calibration_.cv[e] = CvCalibration{p[0].load(), p[1].load(), p[2].load()};
    }
}

void PylonSoundengine::takeCvOutTestLevels() {
    output_.cvOutLevels_ = {service_.cvOutTestLevel_[0].load(std::memory_order_relaxed),
                            service_.cvOutTestLevel_[1].load(std::memory_order_relaxed)};
}

void PylonSoundengine::renderAutoCal() {
    runPanelPass();
    applyEncoderPress();
    // The soft buttons reach the screen shown while a calibration pass runs: held back, a click
    // was lost, and a button held over the pass's end acted on the screen that followed it.
    ApplyContext context{*this};
    apply_steps::softButtons(context);
    service_.voiceTemperature_.store(panelState_.temperature.reading(), std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(service_.calibrationMutex_);
    takeCvOutTestLevels();
    output_.outputSlews_[LOW_CUT_SLEW].target_ = outputLowCut_.load();
    writeCalibrationControlHalf();
    readHardwareInputs();
    setUpCalibrationVoices(true, service_.requests_);
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        output_.stepOutputSlews(f, windows_.mapper3Current_, voices_.calibration_);
        silenceAudioWords(f);
        captureFrame(f);
    }
}

void PylonSoundengine::takeCvCalRequests() {
    std::unique_lock<std::mutex> lock(service_.calibrationMutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;  // a screen is changing them: last period's copy stands
    cvCalRequests_ = service_.requests_;
    if (service_.cvOutPointsChanged_.exchange(0) == 0) return;
    for (std::size_t out : {CV_OUT1, CV_OUT2}) {
        const auto& p = service_.cvOutPoints_[out];
        voices_.calibration_.cv[out] = CvCalibration{p[0].load(), p[1].load(), p[2].load()};
    }
}

void PylonSoundengine::renderCvCal() {
    takeCvCalRequests();
    takeCvOutTestLevels();
    runPanelPass();
    ApplyContext context{*this};
    for (ApplyStep step : CV_CAL_CONTROLS) step(context);
    output_.outputSlews_[LOW_CUT_SLEW].target_ = outputLowCut_.load();
    writeCalibrationControlHalf();
    readHardwareInputs();
    setUpCalibrationVoices(false, cvCalRequests_);
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        output_.stepOutputSlews(f, windows_.mapper3Current_, voices_.calibration_);
        silenceAudioWords(f);
    }
}

void PylonSoundengine::writeManualTrim() {
    GlobalVirtualDiscreteRange& trim = panelState_.manualCalValue;
    if (!trim.isChanged()) return;
    // The calibrator, still ending a run, and a save write and copy the trims under the lock;
    // while they hold it the change waits for a later period.
    std::unique_lock<std::mutex> lock(service_.calibrationMutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    // The flag is taken before the value is read: a turn landing after this raises it again
    // and is written in a later period instead of being cleared with this one.
    if (trim.changed_.exchange(0, std::memory_order_acq_rel) == 0) return;
    // The screen's voice number is limited here, so a stray value cannot index past the voices.
    const int v = std::clamp(service_.manualCalVoice_.load(), 0, ENGINE_VOICES - 1);
    const auto channel = static_cast<int>(cvCalRequests_[static_cast<std::size_t>(v)].calKind_);
    voices_.voices_[static_cast<std::size_t>(v)].writeCalDac(channel, trim.value_ & 0xff);
}
