// The bring-up's hardware steps around the power-up: the first push of every element, the
// output slews, the audio codec, the driver requests, calibration and trims, and the seeds.
#pragma once

#include <array>
#include <cstdint>

#include "calibration/CalFile.h"

class PanelState;
class PylonSoundengine;

namespace app {

struct CodecWrite {
    std::uint8_t reg;
    std::uint8_t value;
};

// The audio codec on the second bus, written in this order after a reset write of 0 to
// register 0; each write is read back once.
inline constexpr int CODEC_BUS = 1;
inline constexpr int CODEC_ADDRESS = 0x10;
inline constexpr std::array<CodecWrite, 10> CODEC_REGISTERS{{
    {0x01, 0xFC},
    {0x02, 0x1A},
    {0x03, 0x00},
    {0x0D, 0x06},
    {0x12, 0x04},
    {0x0E, 0x00},
    {0x0F, 0x00},
    {0x10, 0x00},
    {0x11, 0x00},
    {0x00, 0x17},
}};

// The step of every output slew: the largest change of its value per update.
inline constexpr float OUTPUT_SLEW_STEP = 0.000244f;

// Flags every element changed (both timbres of a per-timbre element; a global panel button
// only when its LED mode is 0; never the key map's clear command) and reports each to the panel
// state's change callback.
void markEveryElementChanged(PanelState& panel);

// Slew steps and cleared targets, the pots whose position is taken at the next scan, the CV
// outputs cleared.
void prepareOutputs(PylonSoundengine& engine);

// Writes the codec's register table; an absent bus or device skips it without a word.
void configureCodec();

// Reads the calibration file, sets the noise level's slew target from it, starts the trim
// DACs and writes every voice's trims.
void loadCalibration(PylonSoundengine& engine);

// Seeds both voice groups from 8 random bytes (timbre A the first word); a source that cannot
// be read leaves the constructed states.
void seedVoiceGroups(PylonSoundengine& engine);

}  // namespace app
