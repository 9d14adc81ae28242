// Construction data of the mirror delay: diffuser line delays, signs and LFO rates, and the
// multi-tap gain breakpoints.
#pragma once

#include <array>

namespace Orvo::MirrorDelayTables {

inline constexpr int DIFFUSER_STEPS = 6;
inline constexpr int DIFFUSER_LINES = 4;
inline constexpr int DIFFUSER_LFOS = 6;

using DiffuserTable = std::array<std::array<float, DIFFUSER_LINES>, DIFFUSER_STEPS>;
using LfoRates = std::array<float, DIFFUSER_LFOS>;

// Maximum line delays in seconds, per stage. The two channels use unrelated sets so the
// stereo image decorrelates.
inline constexpr DiffuserTable LEFT_DELAYS = {{
    {0.197191f, 0.89922f, 1.098776f, 1.884115f},
    {0.238699f, 0.682392f, 1.476115f, 1.817856f},
    {0.303484f, 0.621443f, 1.402088f, 1.700472f},
    {0.499462f, 0.756466f, 1.30632f, 1.818776f},
    {0.486388f, 0.885679f, 1.384957f, 1.945765f},
    {0.403862f, 0.534878f, 1.262998f, 1.596107f},
}};
inline constexpr DiffuserTable LEFT_GAINS = {{
    {1, -1, 1, 1},
    {1, 1, -1, -1},
    {1, 1, -1, 1},
    {-1, 1, 1, -1},
    {-1, -1, -1, -1},
    {1, -1, 1, 1},
}};
inline constexpr LfoRates LEFT_LFO_RATES = {0.504112f, 0.332382f, 0.084962f,
                                            0.065286f, 0.29615f,  0.211476f};

inline constexpr DiffuserTable RIGHT_DELAYS = {{
    {0.174446f, 0.510012f, 1.031548f, 1.985317f},
    {0.133333f, 0.687603f, 1.256268f, 1.765803f},
    {0.465918f, 0.860476f, 1.369267f, 1.677024f},
    {0.220052f, 0.914601f, 1.114484f, 1.67518f},
    {0.29432f, 0.929338f, 1.461985f, 1.907383f},
    {0.241245f, 0.975126f, 1.07383f, 1.82054f},
}};
inline constexpr DiffuserTable RIGHT_GAINS = {{
    {-1, -1, -1, 1},
    {1, 1, 1, -1},
    {-1, -1, 1, 1},
    {1, -1, 1, -1},
    {1, 1, 1, 1},
    {-1, 1, -1, -1},
}};
inline constexpr LfoRates RIGHT_LFO_RATES = {0.53414f,  0.510552f, 0.262582f,
                                             0.099584f, 0.57388f,  0.546584f};

// Gains of taps 1 to 3 over the multi-tap index 0..1020, linear between these points. Around
// the middle (506..514) only the main tap sounds.
struct TapGainPoint {
    int index;
    std::array<float, 3> gains;
};
inline constexpr std::array<TapGainPoint, 8> TAP_GAIN_POINTS = {{
    {0, {1, 0, 1}},
    {170, {0, 1, 1}},
    {340, {1, 1, 0}},
    {506, {0, 0, 0}},
    {514, {0, 0, 0}},
    {680, {1, 0, 0}},
    {850, {0, 1, 0}},
    {1020, {0, 0, 1}},
}};

}  // namespace Orvo::MirrorDelayTables
