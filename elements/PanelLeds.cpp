// The LED step of the panel pass: button, selector, indicator and blinking rate LEDs.
#include <algorithm>
#include <numbers>
#include <tuple>
#include <type_traits>

#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"

namespace {

constexpr std::uint8_t LED_ON = 127;
constexpr std::uint8_t LED_DIM = 60;
constexpr std::uint8_t LED_OFF = 0;
constexpr int LED_TIMBRE_A = 153;
constexpr int LED_TIMBRE_B = 154;
constexpr int LED_SHIFT = 144;
constexpr int LED_OVERLOAD = 97;
constexpr int LED_LFO1_FEEDBACK = 1;
constexpr int LED_LFO2_FEEDBACK = 10;
constexpr int LED_PITCH_LFO_FEEDBACK = 18;
constexpr int LED_MOD_OSC_FEEDBACK = 35;
constexpr int LED_TEMPO = 68;
constexpr int LED_ARP_CLOCK = 77;
constexpr int LED_SEQ_CLOCK = 78;
constexpr int LED_DELAY_LEFT = 171;
constexpr int LED_DELAY_RIGHT = 172;
constexpr std::uint8_t CLOCK_LED_LEVEL = 20;
constexpr float MAX_CLOCK_BLINK_HZ = 30.0f;

constexpr int TEMPO_BLINK = 0;
constexpr int ARP_BLINK = 1;
constexpr int SEQ_BLINK = 2;
constexpr int MODE_BLINK = 3;
constexpr int MODE_PULSE = 4;
constexpr int DELAY_LEFT_BLINK = 5;
constexpr int DELAY_RIGHT_BLINK = 6;

// A level 0..127 of x, truncated; values outside give the nearer end.
std::uint8_t level(float x) {
    // The negated test sends NaN to 0 along with zero and negative values, so the cast below only
    // sees numbers between 0 and 127: 63.5 becomes 63.
    if (!(x > 0.0f)) return 0;
    return x >= 127.0f ? 127 : static_cast<std::uint8_t>(x);
}

// Worked out once per pass and shared by the buttons, so LEDs in a blinking or pulsing mode change
// in step.
struct ButtonLedInputs {
    std::uint8_t blink;
    std::uint8_t pulse;
    bool flashing;  // the step flash of modes 6 and 7
};

// Lies outside the range of a level, which is why buttonLedLevel returns int. Callers that get it
// leave the LED as it was.
constexpr int NO_LEVEL = -1;

// A button LED's level in its mode: 0 state, 1 held, 2 own level, 3 blinking while on,
// 4 blinking, 5 pulsing, 6 and 7 own level or the flash. NO_LEVEL for an unknown mode. The
// held state and the own level are read only in the modes that show them.
// Inline: it runs for every button LED every period.
template <class Toggle>
inline int buttonLedLevel(int mode, bool on, const Toggle& toggle, const ButtonLedInputs& in) {
    switch (mode) {
        case 0:
            return on ? LED_ON : LED_OFF;
        case 1:
            return toggle.buttonDown_ != 0 ? LED_ON : LED_OFF;
        case 2:
            return toggle.ledLevel_;
        case 3:
            return on ? in.blink : LED_OFF;
        case 4:
            return in.blink;
        case 5:
            return in.pulse;
        case 6:
            return in.flashing ? LED_ON : toggle.ledLevel_.load();
        case 7:
            return in.flashing ? LED_DIM : toggle.ledLevel_.load();
        default:
            return NO_LEVEL;
    }
}

// Two beats a second at 24 steps a beat would ask for 48, so the generator runs at 30 instead; a
// negative rate becomes 0.
float clockRate(float rate) {
    return std::clamp(rate, 0.0f, MAX_CLOCK_BLINK_HZ);
}

}  // namespace

// Advances one generator by a step and returns the phase from before that step. Call it once per
// pass for a generator, since a second call would double its speed. The exchange consumes a
// restart request exactly once and pairs with the release store in restartBlink.
float PanelProcessor::stepBlink(int generator) {
    Orvo::ChangeableLFO& lfo = blinkLfos_[static_cast<std::size_t>(generator)];
    if (blinkRestart_[static_cast<std::size_t>(generator)].exchange(0, std::memory_order_acquire) !=
        0)
        lfo.resetRequest_ = 1;
    // The phase is read before a reset is applied: the call that takes a restart still returns the
    // old phase, and the next one reads an accumulator a single step past 0.
    const float phase = lfo.phaseAccumulator_ + lfo.phaseOffset_;
    if (lfo.resetRequest_ != 0) {
        lfo.phaseAccumulator_ = 0.0f;
        lfo.resetRequest_ = 0;
    }
    lfo.advancePhase();
    return phase;
}

// True in the first part of the cycle: a pulse width of 0.5 covers phases from 0 up to half of
// TWO_PI. It also steps the generator, so it is not a plain query.
bool PanelProcessor::blinkOn(int generator) {
    const float pulse = blinkLfos_[static_cast<std::size_t>(generator)].pulseWidth_;
    return stepBlink(generator) < pulse * Orvo::BaseLFO::TWO_PI;
}

void PanelProcessor::updateLeds() {
    PanelState& ps = *panelState_;
    auto& leds = ps.ledLevels_;
    const auto put = [&leds](int led, std::uint8_t value) {
        if (led >= 0 && led < static_cast<int>(leds.size()))
            leds[static_cast<std::size_t>(led)] = value;
    };
    // The layout tables list only LEDs below 256, the size of the level array, so the tables'
    // LEDs index it by their low byte without a range check.
    static_assert(std::tuple_size_v<std::remove_reference_t<decltype(leds)>> == 256);
    const auto listed = [&leds](int led) -> std::uint8_t& {
        return leds[static_cast<std::uint8_t>(led)];
    };
    const int shown = ps.displayTimbre_;
    const bool shownIsTimbre = shown == TIMBRE_A || shown == TIMBRE_B;

    // With neither timbre A nor B displayed, both LEDs keep their last levels. Linked editing dims
    // the timbre that is edited along but not displayed.
    if (shown == TIMBRE_A) {
        put(LED_TIMBRE_A, LED_ON);
        put(LED_TIMBRE_B, ps.linkedEdit_ ? LED_DIM : LED_OFF);
    } else if (shown == TIMBRE_B) {
        put(LED_TIMBRE_B, LED_ON);
        put(LED_TIMBRE_A, ps.linkedEdit_ ? LED_DIM : LED_OFF);
    }

    // Both mode generators step here whether or not a button uses them, so their phase does not
    // depend on the modes in use.
    const std::uint8_t blink = blinkOn(MODE_BLINK) ? LED_ON : LED_OFF;
    constexpr float PI = std::numbers::pi_v<float>;
    const float pulsePhase = stepBlink(MODE_PULSE);
    // A triangle that peaks at half a cycle: phase PI/2 gives 63, PI gives (4 - 2) * 63.5 = 127,
    // and 3PI/2 gives 63 again on the way down.
    const std::uint8_t pulse =
        level(pulsePhase < PI ? pulsePhase * 127.0f / PI : (4.0f - 2.0f * pulsePhase / PI) * 63.5f);

    const ButtonLedInputs in{blink, pulse, flashCountdown_ > 0};
    // Most buttons show their state (mode 0): that case skips the mode switch.
    const auto stateOf = shown == TIMBRE_B ? &BaseToggle::stateB_ : &BaseToggle::stateA_;
    for (const auto& [led, toggle] : layout_->timbreToggleLeds_) {
        // Read once, so the tests below and buttonLedLevel work with the same mode. A mode above 5
        // leaves the LED untouched.
        const int mode = toggle->ledMode_;
        // stateOf falls back to timbre A's state, so shownIsTimbre is what turns the button off
        // when neither timbre is displayed.
        const bool on = shownIsTimbre && (toggle->*stateOf) != 0;
        if (mode == 0) {
            listed(led) = on ? LED_ON : LED_OFF;
        } else if (mode <= 5) {  // per-timbre buttons have no flash modes
            const int v = buttonLedLevel(mode, on, *toggle, in);
            if (v != NO_LEVEL) listed(led) = static_cast<std::uint8_t>(v);
        }
    }
    for (const auto& [led, toggle] : layout_->globalToggleLeds_) {
        const int mode = toggle->ledMode_;
        const bool on = toggle->state_ != 0;
        if (mode == 0) {
            listed(led) = on ? LED_ON : LED_OFF;
        } else {
            const int v = buttonLedLevel(mode, on, *toggle, in);
            if (v != NO_LEVEL) listed(led) = static_cast<std::uint8_t>(v);
        }
    }

    put(LED_SHIFT, ps.shiftButton.state_ != 0 ? LED_ON : LED_OFF);

    const auto showSelector = [&listed](const std::array<int, 5>& selectorLeds, int count,
                                        int position, std::int32_t mode, std::uint8_t ownLevel) {
        const std::uint8_t lit = mode == 1 ? ownLevel : LED_ON;
        // A selector may have more positions than the table has entries; the smaller number keeps
        // the loop inside the array. A position outside the loop's range leaves the selector's
        // LEDs dark.
        const int shownCount = std::min(count, static_cast<int>(selectorLeds.size()));
        for (int i = 0; i < shownCount; ++i) {
            // 0 marks a position without an LED (LED 0 belongs to a button).
            const int led = selectorLeds[static_cast<std::size_t>(i)];
            if (led != 0) listed(led) = i == position ? lit : LED_OFF;
        }
    };
    for (const auto& entry : layout_->timbreSelectorLeds_) {
        const auto* s = entry.selector;
        const int position = shown == TIMBRE_A   ? s->indexA_.load()
                             : shown == TIMBRE_B ? s->indexB_.load()
                                                 : 0;
        showSelector(entry.leds, s->count_, position, s->ledMode_, s->ledLevel_);
    }
    for (const auto& entry : layout_->globalSelectorLeds_) {
        const auto* s = entry.selector;
        showSelector(entry.leds, s->count_, s->index_, s->ledMode_, s->ledLevel_);
    }

    // Squaring keeps slight clipping faint: 0.5 gives 0.25 * 127 = 31, while 1 gives the full 127.
    const float clip = shownIsTimbre ? ps.mixerClipping.getTimbreValue(shown) : 0.0f;
    put(LED_OVERLOAD, level(clip * clip * 127.0f));

    const SharedRates& rates = *sharedRates_;
    // Maps -1..1 onto the level range: -1 gives 0, 0 gives 63 and 1 gives 127. The fourth feedback
    // level is scaled without the shift, so its negative values show as dark.
    const auto bipolar = [](float v) { return level(v * 63.5f + 63.5f); };
    put(LED_LFO1_FEEDBACK, bipolar(rates.feedbackLevels[0]));
    put(LED_LFO2_FEEDBACK, bipolar(rates.feedbackLevels[1]));
    put(LED_PITCH_LFO_FEEDBACK, bipolar(rates.feedbackLevels[2]));
    put(LED_MOD_OSC_FEEDBACK, level(rates.feedbackLevels[3] * 127.0f));

    // The rates are set before the generators are stepped below, so a tempo change takes effect in
    // this same pass.
    blinkLfos_[TEMPO_BLINK].rate_ = rates.beatsPerSecond;
    blinkLfos_[ARP_BLINK].rate_ = clockRate(rates.beatsPerSecond * rates.arpStepsPerBeat);
    blinkLfos_[SEQ_BLINK].rate_ = clockRate(rates.beatsPerSecond * rates.seqStepsPerBeat);
    blinkLfos_[DELAY_LEFT_BLINK].rate_ = rates.delayLeftRate;
    blinkLfos_[DELAY_RIGHT_BLINK].rate_ = rates.delayRightRate;
    put(LED_TEMPO, blinkOn(TEMPO_BLINK) ? LED_ON : LED_OFF);
    // blinkOn runs whatever the enable says, so the generator keeps its phase while the LED is
    // disabled. An enable of 0 gives level 0 and an enable of 1 gives 20.
    put(LED_ARP_CLOCK,
        blinkOn(ARP_BLINK)
            ? static_cast<std::uint8_t>(CLOCK_LED_LEVEL *
                                        rates.arpBlinkEnable.load(std::memory_order_relaxed))
            : LED_OFF);
    put(LED_SEQ_CLOCK,
        blinkOn(SEQ_BLINK)
            ? static_cast<std::uint8_t>(CLOCK_LED_LEVEL *
                                        rates.seqBlinkEnable.load(std::memory_order_relaxed))
            : LED_OFF);
    put(LED_DELAY_LEFT, blinkOn(DELAY_LEFT_BLINK) ? LED_ON : LED_OFF);
    put(LED_DELAY_RIGHT, blinkOn(DELAY_RIGHT_BLINK) ? LED_ON : LED_OFF);

    // Counted down after the LEDs are written, so a countdown of 3 flashes for exactly three
    // passes.
    if (flashCountdown_ > 0) --flashCountdown_;
}
