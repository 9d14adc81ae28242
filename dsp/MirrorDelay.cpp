/*
 * Runs a stereo delay one block at a time, either clearing a slice of memory and giving silence,
 * or passing each frame through both channels. In a frame the limited feedback joins the input, is
 * quantised, filtered and diffused, and is written to a circular line; the taps then read that
 * line, and the filtered main tap becomes both output and the next frame's feedback. Time changes
 * do not move an audible head outside pitch-shift mode: the idle head is placed at the new delay
 * and faded in. Channel bundles references to one side's members, so the helpers work directly on
 * the object's state.
 */
#include "dsp/MirrorDelay.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dsp/MirrorDelayTables.h"

namespace Orvo {

namespace {

namespace tables = MirrorDelayTables;

// The rare positions wrapPosition() leaves to a call: non-finite or more than a line away.
[[gnu::noinline]] float wrapFarPosition(float p, float len) {
    if (!std::isfinite(p)) return 0.0f;
    p = std::fmod(p, len);
    if (p < 0.0f) p += len;
    return p < len ? p : 0.0f;
}

// Brings a read position into 0..length; positions only ever need one wrap, the rest is a guard.
inline float wrapPosition(float p, int length) {
    const float len = static_cast<float>(length);
    if (p >= 0.0f && p < len) return p;
    // Adding the length can round up to the length itself, one past the last sample: -0.001 +
    // 288000 is 288000 in single precision. Such a result becomes 0.
    if (p < 0.0f && p + len >= 0.0f) return p + len < len ? p + len : 0.0f;
    return wrapFarPosition(p, len);
}

// Inline: eight taps of each channel are read every frame.
[[gnu::always_inline]] inline void readTap(const MirrorDelay::MainLine& line,
                                           MirrorDelay::ReadTap& tap) {
    const float p = wrapPosition(tap.position, line.length);
    const int i = static_cast<int>(p);
    const float f = p - static_cast<float>(i);
    // The line is circular: position 287999.25 blends 75 % of the last sample with 25 % of the
    // first.
    const int next = i + 1 < line.length ? i + 1 : 0;
    tap.index = i;
    tap.fraction = f;
    tap.value = (1.0f - f) * line.buffer[static_cast<unsigned>(i)] +
                f * line.buffer[static_cast<unsigned>(next)];
    // Moves by one sample a frame, as the write position does, so a head holds its delay until it
    // is placed again.
    float advanced = p + 1.0f;
    if (advanced >= static_cast<float>(line.length)) advanced -= static_cast<float>(line.length);
    tap.position = advanced;
}

void fillTapGains(std::array<std::array<float, MirrorDelay::TAP_GAIN_SIZE>, 3>& gains) {
    const auto& points = tables::TAP_GAIN_POINTS;
    for (std::size_t s = 0; s + 1 < points.size(); ++s) {
        const auto& a = points[s];
        const auto& b = points[s + 1];
        const float span = static_cast<float>(b.index - a.index);
        // Both ends are included, so neighbouring segments write their shared point twice with the
        // same gains. Indices must rise strictly, or span would be 0. Index 85, halfway from 0 to
        // 170, gets 0.5, 0.5 and 1.
        for (int m = a.index; m <= b.index; ++m) {
            const float t = static_cast<float>(m - a.index) / span;
            for (int tap = 0; tap < 3; ++tap) {
                gains[tap][m] = a.gains[tap] + (b.gains[tap] - a.gains[tap]) * t;
            }
        }
    }
}

}  // namespace

MirrorDelay::MirrorDelay()
    : diffuserLeft_(tables::LEFT_DELAYS, tables::LEFT_GAINS, tables::LEFT_LFO_RATES),
      diffuserRight_(tables::RIGHT_DELAYS, tables::RIGHT_GAINS, tables::RIGHT_LFO_RATES),
      limiterLeft_(-15.7f, 0.1f, 0.35f),
      limiterRight_(-15.7f, 0.1f, 0.35f),
      dcLeft_(DC_POLE),
      dcRight_(DC_POLE),
      bandPassLeft_(BiquadDF2T::BAND_PASS),
      bandPassRight_(BiquadDF2T::BAND_PASS),
      highPassLeft_(BiquadDF2T::HIGH_PASS),
      highPassRight_(BiquadDF2T::HIGH_PASS),
      lowPassLeft_(BiquadDF2T::LOW_PASS),
      lowPassRight_(BiquadDF2T::LOW_PASS),
      notchLeft_(SAMPLE_RATE, BiquadDF2T::NOTCH),
      notchRight_(SAMPLE_RATE, BiquadDF2T::NOTCH) {
    // The buffer size must equal line.length, since reads and writes index up to length - 1
    // without a check.
    lineLeft_.buffer.assign(LINE_LENGTH, 0.0f);
    lineRight_.buffer.assign(LINE_LENGTH, 0.0f);
    fillTapGains(tapGains_);
    notchLeft_.setQ(0.1f);
    notchRight_.setQ(0.1f);
}

MirrorDelay::Channel MirrorDelay::leftChannel() {
    // The order must follow the declaration of Channel. Neighbours such as the two heads or the
    // high-pass and low-pass share a type, so a swapped pair would still compile.
    return {lineLeft_,     headALeft_,        headBLeft_,       tapOutLeft_,     &tapLags_[0],
            limiterLeft_,  dcLeft_,           crusherLeft_,     highPassLeft_,   lowPassLeft_,
            bandPassLeft_, notchLeft_,        djFilterLeft_,    tiltFilterLeft_, diffuserLeft_,
            timeLeft_,     crossfadeDirLeft_, crossfadingLeft_, crossfadeLeft_,  pendingTimeLeft_,
            lastLeft_};
}

MirrorDelay::Channel MirrorDelay::rightChannel() {
    return {lineRight_,         headARight_,       headBRight_,     tapOutRight_,
            &tapLags_[TAPS],    limiterRight_,     dcRight_,        crusherRight_,
            highPassRight_,     lowPassRight_,     bandPassRight_,  notchRight_,
            djFilterRight_,     tiltFilterRight_,  diffuserRight_,  timeRight_,
            crossfadeDirRight_, crossfadingRight_, crossfadeRight_, pendingTimeRight_,
            lastRight_};
}

void MirrorDelay::updateTimeLeft(float seconds) {
    updateTime(leftChannel(), seconds);
}
void MirrorDelay::updateTimeRight(float seconds) {
    updateTime(rightChannel(), seconds);
}

float MirrorDelay::delaySamples(float seconds, float ratio) const {
    float d = static_cast<float>(SAMPLE_RATE) * seconds * ratio;
    // Catches NaN as well as zero and negative delays.
    if (!(d > 0.0f)) return 0.0f;
    // A delay of a whole line length would read the sample just written; stop one short.
    return std::min(d, static_cast<float>(LINE_LENGTH - 1));
}

void MirrorDelay::setTime(const Channel& c) {
    if (c.crossfading) {
        // Moving the head that is fading in would click; apply the time when the fade ends.
        c.pendingTime = true;
        return;
    }
    // Direction 0 means head A is audible and B is next to fade in; direction 1 is the reverse.
    ReadHead& idle = c.crossfadeDir == 0 ? c.headB : c.headA;
    for (int t = 0; t < TAPS; ++t) {
        idle[t].position =
            wrapPosition(c.line.writePosition - delaySamples(c.time, tapRatios_[t]), c.line.length);
    }
    c.crossfading = true;
}

void MirrorDelay::updateTime(const Channel& c, float seconds) {
    // Written as a negated comparison so that NaN also becomes 0.
    if (!(seconds >= 0.0f)) seconds = 0.0f;
    seconds = std::min(seconds, maxTime_);
    if (seconds == c.time) return;
    c.time = seconds;
    // Here only the stored time changes: in pitch-shift mode processFrame() follows it by itself,
    // and while frozen no new fade starts from here.
    if (frozen_ || pitchShift_) return;
    if (c.crossfading) {
        c.pendingTime = true;
    } else {
        setTime(c);
    }
}

void MirrorDelay::setDiffusionDepth(float depth) {
    diffuserLeft_.modDepth_ = depth;
    diffuserRight_.modDepth_ = depth;
}

void MirrorDelay::setDiffusionTimeFactor(float factor) {
    diffuserLeft_.setDelayFactor(factor);
    diffuserRight_.setDelayFactor(factor);
}

// Leaves the main lines and the diffuser to the clearing steps in process(). The heads, crossfade
// and stored time are untouched, so the delay time survives a clear.
void MirrorDelay::resetChannelState(const Channel& c) {
    c.last = 0.0f;
    c.tapOut.fill(0.0f);
    c.limiter.reset();
    c.dc.reset();
    c.crusher.quantised_ = 0.0f;
    c.highPass.reset();
    c.lowPass.reset();
    c.bandPass.reset();
    c.notch.reset();
    c.dj.reset();
    c.tilt.reset();
}

void MirrorDelay::clear() {
    resetChannelState(leftChannel());
    resetChannelState(rightChannel());
    // A second clear() during the clearing starts again from the first slice.
    clearStep_ = 0;
}

void MirrorDelay::prepareBlock() {
    float character = character_;
    // NaN never compares equal, so keeping it would redesign the filters on each block.
    if (std::isnan(character)) character = 0.0f;
    // The same inputs give the same coefficients: design the filters only when one changed.
    if (filtersDesigned_ && character == designedCharacter_ && lpfCutoff_ == designedLowPass_ &&
        hpfCutoff_ == designedHighPass_)
        return;
    filtersDesigned_ = true;
    designedCharacter_ = character;
    designedLowPass_ = lpfCutoff_;
    designedHighPass_ = hpfCutoff_;
    float f = CHARACTER_MAX_HZ;
    if (character < 0.0f) {
        f = CHARACTER_BASE_HZ;
    } else if (character < 1.0f) {
        // Exponential sweep: 0 gives 500 Hz, 0.5 about 2171 Hz, and values near 1 meet the fixed
        // maximum.
        f = static_cast<float>(CHARACTER_BASE_HZ * std::exp(CHARACTER_SLOPE * character));
    }
    // Designs all the character filters, not just the selected one. The early return does not look
    // at the filter type, so a later change of type relies on coefficients that are already
    // current.
    for (const Channel& c : {leftChannel(), rightChannel()}) {
        c.bandPass.setCutoff(f);
        c.notch.setCutoff(f);
        c.dj.setPosition(character);
        c.tilt.setTilt(character);
        c.lowPass.setCutoff(lpfCutoff_);
        c.highPass.setCutoff(hpfCutoff_);
    }
}

float MirrorDelay::characterFilter(const Channel& c, float y) {
    if (!characterFilterOn_) return y;
    // Only the selected filter runs; the others receive no samples until they are chosen. An
    // unknown type passes the signal through.
    switch (characterFilterType_) {
        case CHARACTER_DJ:
            return c.dj.process(y);
        case CHARACTER_TILT:
            return c.tilt.process(y);
        case CHARACTER_BAND_PASS:
            return c.bandPass.process(y);
        case CHARACTER_NOTCH:
            return c.notch.process(y);
        default:
            return y;
    }
}

void MirrorDelay::advanceCrossfade(const Channel& c) {
    if (!c.crossfading) return;
    bool ended = false;
    if (c.crossfadeDir == 0) {
        c.crossfade += crossfadeStep_;
        // Clamping to exactly 1 mutes head A completely, and flipping the direction makes A the
        // head to place next. One fade lasts about 0.066 * SAMPLE_RATE frames.
        if (!(c.crossfade < 1.0f)) {
            c.crossfade = 1.0f;
            c.crossfadeDir = 1;
            ended = true;
        }
    } else {
        c.crossfade -= crossfadeStep_;
        if (!(c.crossfade > 0.0f)) {
            c.crossfade = 0.0f;
            c.crossfadeDir = 0;
            ended = true;
        }
    }
    if (ended) {
        // Must come before setTime(), which would otherwise see a running fade and only mark the
        // time pending again. Several changes during one fade collapse into the latest stored
        // time.
        c.crossfading = false;
        if (c.pendingTime) {
            c.pendingTime = false;
            setTime(c);
        }
    }
}

float MirrorDelay::processFrame(const Channel& c, float x, const FrameParams& params) {
    // A non-finite input would stay in every filter state; treat it as silence.
    if (!std::isfinite(x)) x = 0.0f;
    const float fbIn = params.feedback * c.last;
    // The feedback is its own side chain, so a loud loop turns itself down while the dry input
    // stays out of the measurement.
    const float fb = c.limiter.process(fbIn, fbIn);
    const float d = c.dc.process(x);

    if (pitchShift_) {
        for (int t = 0; t < TAPS; ++t) {
            // Head A is placed afresh each frame from the lagged delay, and a delay that changes
            // while it is read shifts the pitch. Head B and the crossfade stand still in this
            // mode.
            const float s = c.tapLags[t].process(delaySamples(c.time, tapRatios_[t]));
            c.headA[t].position = wrapPosition(c.line.writePosition - s, c.line.length);
        }
    }

    const float q = c.crusher.quantise(d + fb);
    const float p = c.lowPass.process(c.highPass.process(q));
    // Called even when diffusion is 0, so whatever the diffuser still gives out reaches the line.
    const float u = c.diffuser.process(params.diffusion * p);

    MainLine& line = c.line;
    const int w = std::clamp(static_cast<int>(line.writePosition), 0, line.length - 1);
    // Written before the taps read, so a delay of 0 returns this frame's sample. A diffusion of
    // 0.25 stores 0.75 of p plus the diffuser's answer to 0.25 of p.
    line.buffer[static_cast<unsigned>(w)] = (1.0f - params.diffusion) * p + u;
    line.writePosition += 1.0f;
    if (line.writePosition >= static_cast<float>(line.length)) {
        line.writePosition -= static_cast<float>(line.length);
    }

    float y = 0.0f;
    if (pitchShift_) {
        for (int t = 0; t < TAPS; ++t) readTap(line, c.headA[t]);
        y = c.headA[0].value;
        for (int t = 1; t < TAPS; ++t) c.tapOut[t] = c.headA[t].value * params.tapGains[t - 1];
    } else {
        for (int t = 0; t < TAPS; ++t) {
            readTap(line, c.headA[t]);
            readTap(line, c.headB[t]);
        }
        // Between fades this is exactly 0 or 1, so one head is silent and setTime() can move it
        // without a click.
        const float mix = c.crossfade;
        y = mix * c.headB[0].value + (1.0f - mix) * c.headA[0].value;
        for (int t = 1; t < TAPS; ++t) {
            c.tapOut[t] =
                ((1.0f - mix) * c.headA[t].value + mix * c.headB[t].value) * params.tapGains[t - 1];
        }
        advanceCrossfade(c);
    }

    y = characterFilter(c, y);
    // Only the main tap feeds back, before output gain and clipping; taps 1 to 3 are heard but do
    // not recirculate.
    c.last = y;

    const float o = (c.tapOut[1] + c.tapOut[2] + c.tapOut[3] + y) * outputGain_;
    if (!(o >= -1.0f)) return -1.0f;  // also NaN
    return o > 1.0f ? 1.0f : o;
}

void MirrorDelay::process(const DelayBlock& input, DelayBlock& output) {
    if (clearStep_ < CLEAR_STEPS) {
        const int step = clearStep_ / tables::DIFFUSER_LINES;
        const int line = clearStep_ % tables::DIFFUSER_LINES;
        diffuserLeft_.clearLine(step, line);
        diffuserRight_.clearLine(step, line);
        // The main lines hold seconds of audio: a slice a wake-up keeps each block short.
        for (const Channel& c : {leftChannel(), rightChannel()}) {
            const std::size_t size = c.line.buffer.size();
            // Multiplying before dividing makes each slice start where the previous one ended and
            // the last end at the buffer's size.
            const auto from = static_cast<std::ptrdiff_t>(size * clearStep_ / CLEAR_STEPS);
            const auto to = static_cast<std::ptrdiff_t>(size * (clearStep_ + 1) / CLEAR_STEPS);
            std::fill(c.line.buffer.begin() + from, c.line.buffer.begin() + to, 0.0f);
        }
        ++clearStep_;
        output.fill(StereoFrame{});
        return;
    }

    prepareBlock();
    float tap = multiTap_;
    if (!(tap > 0.0f)) tap = 0.0f;
    // A multi-tap of 0.5 gives index 510, inside the stretch where the three extra taps are
    // silent.
    const int m = std::min(static_cast<int>(std::min(tap, 1.0f) * 1020.0f), TAP_GAIN_SIZE - 1);
    // A non-finite feedback or diffusion amount would settle in the lines and filter states
    // and hold the output at -1 until the next clear; it counts as 0 instead.
    const FrameParams params = {{tapGains_[0][m], tapGains_[1][m], tapGains_[2][m]},
                                std::isfinite(feedback_) ? feedback_ : 0.0f,
                                std::isfinite(diffusion_) ? diffusion_ : 0.0f};

    const Channel left = leftChannel();
    const Channel right = rightChannel();
    for (int k = 0; k < BLOCK_SIZE; ++k) {
        // Swapped before either channel runs, so each side feeds back what the other produced in
        // the previous frame. Swapping between the two calls would mix samples of different
        // frames.
        if (pingPong_) std::swap(lastLeft_, lastRight_);
        output[k].left = processFrame(left, input[k].left, params);
        output[k].right = processFrame(right, input[k].right, params);
    }
}

}  // namespace Orvo
