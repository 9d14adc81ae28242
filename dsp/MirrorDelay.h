// Stereo delay effect: long main lines read by two crossfading multi-tap heads, with feedback
// limiting, quantising, band limiting, diffusion and a character filter.
#pragma once

#include <array>
#include <vector>

#include "contracts/SystemConstants.h"
#include "dsp/BiquadDF2T.h"
#include "dsp/BitCrusher.h"
#include "dsp/BlockDC.h"
#include "dsp/Butterworth.h"
#include "dsp/DjFilter.h"
#include "dsp/HalvardDiffusion.h"
#include "dsp/Lag.h"
#include "dsp/Limiter.h"
#include "dsp/TiltFilter.h"

namespace Orvo {

struct StereoFrame {
    float left = 0.0f;
    float right = 0.0f;
};

inline constexpr int DELAY_BLOCK_FRAMES = FRAMES_PER_PERIOD;
using DelayBlock = std::array<StereoFrame, DELAY_BLOCK_FRAMES>;

class MirrorDelay {
  public:
    static constexpr int BLOCK_SIZE = DELAY_BLOCK_FRAMES;
    static constexpr float MAX_TIME = 12.0f;
    static constexpr int LINE_LENGTH = 288000;
    static constexpr int TAPS = 4;
    static constexpr int TAP_GAIN_SIZE = 1021;
    static constexpr int CLEAR_STEPS = 24;
    static constexpr float CROSSFADE_STEP = 15.151515f / static_cast<float>(SAMPLE_RATE);
    static constexpr float FEEDBACK_MAX = 1.333333f;
    static constexpr float CHARACTER_BASE_HZ = 500.0f;
    static constexpr double CHARACTER_SLOPE = 2.9364906730509652;
    static constexpr float CHARACTER_MAX_HZ = 9424.79f;
    static constexpr float DC_POLE = 0.995f;
    static constexpr int CHARACTER_DJ = 0;
    static constexpr int CHARACTER_TILT = 1;
    static constexpr int CHARACTER_BAND_PASS = 2;
    static constexpr int CHARACTER_NOTCH = 3;

    using Diffuser = HalvardDiffusion<4, 6, 6>;

    struct MainLine {
        int length = LINE_LENGTH;
        std::vector<float> buffer;
        float writePosition = 0.0f;
    };
    struct ReadTap {
        float position = static_cast<float>(LINE_LENGTH - 12);
        int index = 0;
        float fraction = 0.0f;
        float value = 0.0f;
    };
    using ReadHead = std::array<ReadTap, TAPS>;

    MirrorDelay();
    virtual ~MirrorDelay() = default;
    MirrorDelay(const MirrorDelay&) = delete;
    MirrorDelay& operator=(const MirrorDelay&) = delete;

    // Engine-side time update: clamps and stores a new time, then crossfades to it (or marks it
    // pending); in pitch-shift mode the block glides to the stored time by itself.
    void updateTimeLeft(float seconds);
    void updateTimeRight(float seconds);

    // One wake-up of the modulation thread: a clearing step (silence) or one block.
    void process(const DelayBlock& input, DelayBlock& output);
    // Empties the feedback path; the next CLEAR_STEPS wake-ups clear the main lines slice by
    // slice and the diffusers line by line, and output silence.
    void clear();

    // Diffuser controls written by the engine thread.
    void setDiffusionDepth(float depth);
    void setDiffusionTimeFactor(float factor);

    int blockSize_ = BLOCK_SIZE;
    int sampleRate_ = SAMPLE_RATE;
    float maxTime_ = MAX_TIME;
    float outputGain_ = 1.0f;
    Diffuser diffuserLeft_;
    Diffuser diffuserRight_;
    MainLine lineLeft_;
    MainLine lineRight_;
    std::array<float, TAPS> tapRatios_ = {1.0f, 0.5f, 1.0f / 3.0f, 0.25f};
    ReadHead headALeft_{};
    ReadHead headARight_{};
    ReadHead headBLeft_{};
    ReadHead headBRight_{};
    std::array<float, TAPS> tapOutLeft_{};
    std::array<float, TAPS> tapOutRight_{};
    std::array<std::array<float, TAP_GAIN_SIZE>, 3> tapGains_{};
    std::array<Lag, 2 * TAPS> tapLags_;
    Limiter limiterLeft_;
    Limiter limiterRight_;
    BlockDC dcLeft_;
    BlockDC dcRight_;
    int characterFilterType_ = CHARACTER_DJ;
    Butterworth bandPassLeft_;
    Butterworth bandPassRight_;
    Butterworth highPassLeft_;
    Butterworth highPassRight_;
    Butterworth lowPassLeft_;
    Butterworth lowPassRight_;
    BiquadDF2T notchLeft_;
    BiquadDF2T notchRight_;
    DjFilter djFilterLeft_;
    DjFilter djFilterRight_;
    TiltFilter tiltFilterLeft_;
    TiltFilter tiltFilterRight_;
    BitCrusher crusherLeft_;
    BitCrusher crusherRight_;
    float crossfadeStep_ = CROSSFADE_STEP;
    float timeLeft_ = 0.0f;
    float timeRight_ = 0.0f;
    float feedback_ = 0.0f;
    float diffusion_ = 0.0f;
    float character_ = 0.0f;
    float hpfCutoff_ = 20.0f;
    float lpfCutoff_ = 11750.0f;
    float multiTap_ = 0.0f;
    bool characterFilterOn_ = false;
    bool pingPong_ = false;
    bool pitchShift_ = false;
    bool frozen_ = false;
    int crossfadeDirLeft_ = 0;
    int crossfadeDirRight_ = 0;
    bool crossfadingLeft_ = false;
    bool crossfadingRight_ = false;
    float crossfadeLeft_ = 0.0f;
    float crossfadeRight_ = 0.0f;
    bool pendingTimeLeft_ = false;
    bool pendingTimeRight_ = false;
    int clearStep_ = CLEAR_STEPS;
    float lastLeft_ = 0.0f;
    float lastRight_ = 0.0f;

  private:
    // Inputs of the last filter design; a NaN cutoff never matches and designs every block.
    bool filtersDesigned_ = false;
    float designedCharacter_ = 0.0f;
    float designedLowPass_ = 0.0f;
    float designedHighPass_ = 0.0f;

    // The members of one channel, so the per-frame work is written once for both.
    struct Channel {
        MainLine& line;
        ReadHead& headA;
        ReadHead& headB;
        std::array<float, TAPS>& tapOut;
        Lag* tapLags;
        Limiter& limiter;
        BlockDC& dc;
        BitCrusher& crusher;
        Butterworth& highPass;
        Butterworth& lowPass;
        Butterworth& bandPass;
        BiquadDF2T& notch;
        DjFilter& dj;
        TiltFilter& tilt;
        Diffuser& diffuser;
        float& time;
        int& crossfadeDir;
        bool& crossfading;
        float& crossfade;
        bool& pendingTime;
        float& last;
    };
    Channel leftChannel();
    Channel rightChannel();

    // Per-block values of the parameters the frames share, taken once so a stray value
    // written mid-block cannot differ between channels.
    struct FrameParams {
        std::array<float, 3> tapGains;
        float feedback;
        float diffusion;
    };

    // Places the idle head at the channel's stored time and starts a crossfade to it; while a
    // crossfade runs the time waits and is applied when the crossfade ends.
    void setTime(const Channel& c);
    void updateTime(const Channel& c, float seconds);
    void prepareBlock();
    float processFrame(const Channel& c, float x, const FrameParams& params);
    float characterFilter(const Channel& c, float y);
    void advanceCrossfade(const Channel& c);
    void resetChannelState(const Channel& c);
    float delaySamples(float seconds, float ratio) const;
};

}  // namespace Orvo
