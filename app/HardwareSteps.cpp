#include "app/HardwareSteps.h"

#include <fcntl.h>

#include <cstring>

#include "calibration/PotCalibration.h"
#include "elements/GlobalToggle.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "engine/VoiceDac.h"
#include "platform/I2c.h"
#include "platform/Random.h"

namespace app {
namespace {

constexpr const char* CODEC_DEVICE = "/dev/i2c-1";
// Slew generators: 0 the noise level, 1 and 2 cleared at start-up with it.
constexpr int NOISE_SLEW = 0;
constexpr int VOICES = 8;

bool isLitPanelButton(const PanelState& panel, const GlobalElement* element) {
    for (const GlobalPanelToggle* button : panel.globalPanelToggles_)
        if (button == element) return button->ledMode_ != 0;
    return false;
}

}  // namespace

void markEveryElementChanged(PanelState& panel) {
    for (PerTimbreElement* element : panel.perTimbreElements_) {
        element->changedA_.store(1, std::memory_order_release);
        element->changedB_.store(1, std::memory_order_release);
        panel.changedElementCallback_(element);
    }
    for (GlobalElement* element : panel.globalElements_) {
        // A button with a lit LED mode keeps the state its LED shows. A request element is marked
        // too: the first push takes its mark without running it.
        if (isLitPanelButton(panel, element)) continue;
        element->changed_.store(1, std::memory_order_release);
        panel.changedElementCallback_(element);
    }
}

void prepareOutputs(PylonSoundengine& engine) {
    OutputStage& out = engine.output_;
    for (auto& slew : out.outputSlews_) slew.step_ = OUTPUT_SLEW_STEP;
    out.outputSlews_[0].target_ = 0.0f;
    out.outputSlews_[1].target_ = 0.0f;
    PanelState& panel = engine.panelState_;
    // These pots take their physical position at the next scan, moved or not.
    panel.mainOutLevel.forceUpdate_ = 1;
    panel.headphoneLevel.forceUpdate_ = 1;
    panel.pitchWheel.forceUpdate_ = 1;
    panel.modWheel.forceUpdate_ = 1;
    out.cvOutLevels_ = {0.0f, 0.0f};
    out.outputSlews_[2].target_ = 0.0f;
}

void configureCodec() {
    const int fd = platform::i2cOpen(CODEC_DEVICE, O_RDWR);
    if (fd < 0) return;
    if (platform::i2cSetSlave(fd, CODEC_ADDRESS) < 0) {
        platform::i2cClose(fd);
        return;
    }
    platform::i2cSmbusWriteByteData(fd, 0x00, 0x00);
    for (const CodecWrite& write : CODEC_REGISTERS) {
        platform::i2cSmbusWriteByteData(fd, write.reg, write.value);
        platform::i2cSmbusReadByteData(fd, write.reg);
    }
    platform::i2cClose(fd);
}

void loadCalibration(PylonSoundengine& engine) {
    CalibrationData& data = engine.voices_.calibration_;
    calibration::readCalFile(data, calibration::panelCalibration(engine.panelState_));
    engine.output_.outputSlews_[NOISE_SLEW].target_ = data.noiseLevel;
    for (int voice = 0; voice < VOICES; ++voice) initVoiceDac(voice);
    calibration::writeTrimDacs(data);
}

void seedVoiceGroups(PylonSoundengine& engine) {
    std::uint8_t bytes[8];
    if (!platform::readRandomBytes(bytes, sizeof bytes)) return;
    std::uint32_t words[2];
    std::memcpy(words, bytes, sizeof words);  // little-endian on every target
    engine.voices_.timbreA_.seedRandom(words[0]);
    engine.voices_.timbreB_.seedRandom(words[1]);
}

}  // namespace app
