/*
 * Steers one oscillator's control value towards a target frequency, one new reading at a time. A
 * trial value is stored on one reading and judged on the next; a miss corrects it and stores
 * again, while hits are summed until enough are in to average.
 */
#include "calibration/OscSearchWindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>

V9OscSearchWindow::V9OscSearchWindow(int voice, int oscillator, float& control)
    : voice_(voice), oscillator_(oscillator), control_(control) {}

// Positive when the reading is sharp: 441 Hz against 440 Hz gives about 3.9 cents.
float V9OscSearchWindow::centsError(float frequency, float target) {
    return 3477.0f * (frequency - target) / (frequency + target);
}

void V9OscSearchWindow::reset(float a, float b, float target, float tolerance) {
    minimum_ = std::min(a, b);
    maximum_ = std::max(a, b);
    target_ = target;
    tolerance_ = tolerance;
    value_ = 0.5f * (minimum_ + maximum_);
    valueSum_ = 0.0f;
    frequencySum_ = 0.0f;
    hits_ = 0;
    state_ = 0;
    done_ = false;
}

void V9OscSearchWindow::finish(float value, float frequency) {
    done_ = true;
    resultValue_ = value;
    resultFrequency_ = frequency;
    state_ = 0;
}

void V9OscSearchWindow::update(float f) {
    if (f == lastFrequency_) return;
    lastFrequency_ = f;
    switch (state_) {
        case 0:
            state_ = 1;
            return;
        case 1:
            std::atomic_ref<float>(control_).store(value_, std::memory_order_relaxed);
            state_ = 2;
            return;
        default:
            break;
    }
    lastMeasuredFrequency_ = f;
    const float e = centsError(f, target_);
    if (std::fabs(e) <= tolerance_) {
        // The sums keep the earlier hits even when a later reading falls out of tolerance.
        ++hits_;
        frequencySum_ += f;
        valueSum_ += value_;
        if (hits_ >= requiredHits_) {
            const auto n = static_cast<float>(hits_);
            finish(valueSum_ / n, frequencySum_ / n);
        }
        // State 2 is kept, so the next new reading judges the same value again.
        return;
    }
    // A reading that is not a number (no oscillation) must not poison the value: end there.
    if (std::isnan(e)) {
        finish(value_, f);
        return;
    }
    // A sharp reading lowers the value: 12 cents too high takes off 0.001.
    value_ = std::clamp(value_ - e * STEP_PER_CENT, minimum_, maximum_);
    // At either end of the control range the search gives up with the value and reading it has.
    if (value_ <= -1.0f || value_ >= 1.0f) {
        finish(value_, f);
        return;
    }
    state_ = 1;
}
