/*
 * Turns a running tick count into beats for every division at once. tick() moves each division
 * along its own grid and reports the selected one, so changing the selection picks up a grid that
 * is already running. Straight beats sit on a grid line and swung ones are shifted from it by a
 * fraction of the period. Selection values go a separate way: they become a table index, stored as
 * a request that does not touch the selected division.
 */
#include "midi/ClockDivider.h"

#include <algorithm>
#include <cmath>

ClockDivider::ClockDivider() {
    enabled_.fill(true);
}

// The count must stay in step with the flags: indexAmong() scales by the count and then walks the
// flags.
void ClockDivider::setEnabled(const std::array<bool, BASE_DIVISION_COUNT>& enabled) {
    enabled_ = enabled;
    enabledCount_ = static_cast<int>(std::count(enabled_.begin(), enabled_.end(), true));
}

void ClockDivider::setSwing(float swing) {
    // Beyond one period a swung beat would overtake the next straight one.
    swing_ = std::isnan(swing) ? 0.0f : std::clamp(swing, -1.0f, 1.0f);
}

// tick() and retimeSelected() index their arrays with this value unchecked, so it is held to the
// table here.
void ClockDivider::setSelected(int division) {
    selected_.store(std::clamp(division, 0, DIVISION_COUNT - 1));
}

DivisionChoice ClockDivider::divisionIndex(float x) const {
    return {indexAmong(x, type_, enabled_, enabledCount_), type_};
}

int ClockDivider::divisionIndexOf(float x, DivisionType type) {
    std::array<bool, BASE_DIVISION_COUNT> all{};
    all.fill(true);
    return indexAmong(x, type, all, BASE_DIVISION_COUNT);
}

int ClockDivider::indexAmong(float x, DivisionType type,
                             const std::array<bool, BASE_DIVISION_COUNT>& enabled,
                             int enabledCount) {
    // NaN and stray values would index outside the table.
    x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    // The value is cut into three steps per enabled base: with 8 enabled, x = 0.25 gives 23 * 0.25
    // = 5.75, so m = 5 and b = 1. With none enabled the product is zero or negative, and max()
    // keeps m at 0.
    const int m = std::max(0, static_cast<int>(static_cast<float>(3 * enabledCount - 1) * x));
    const int b = m / 3;

    // With nothing enabled the walk falls back to the first base division.
    int e = 0;
    int counted = 0;
    for (int i = 0; i < BASE_DIVISION_COUNT; ++i) {
        if (!enabled[i]) continue;
        e = i;
        if (counted++ == b) break;
    }

    int index;
    switch (type) {
        case DivisionType::Straight:
            index = 3 * e + 1;
            break;
        case DivisionType::Triplet:
            index = 3 * e + 2;
            break;
        case DivisionType::Mixed:
            // Interleaves neighbouring bases so the list runs by falling period.
            index = 3 * e + m % 3;
            // The two adjustments swap neighbours across a base boundary. With the first three
            // bases enabled, m = 2 gives 3 and m = 3 gives 2. The last step has no following base
            // and stays put.
            if (m % 3 == 2 && b < enabledCount - 1) ++index;
            if (m % 3 == 0 && m > 2) --index;
            break;
        default:
            index = 3 * e;
            break;
    }
    return std::clamp(index, 0, DIVISION_COUNT - 1);
}

void ClockDivider::selectDivision(float x) {
    requested_.store(divisionIndex(x).index);
}

void ClockDivider::reload(int startTick) {
    for (int d = 0; d < DIVISION_COUNT; ++d) {
        const int period = DIVISION_PERIODS[d];
        const int sw = static_cast<int>(static_cast<float>(period) * swing_);
        base_[d] = startTick;
        due_[d] = startTick;
        following_[d] = startTick + period + sw;
        afterNext_[d] = startTick + 2 * period;
        phase_[d] = 0;
    }
    reloaded_ = true;
}

void ClockDivider::reset(int startTick) {
    reload(startTick);
}

// Works from base_ and phase_ without changing them. Other divisions pick up a new swing when
// tick() next advances them.
void ClockDivider::retimeSelected() {
    const int d = selected();
    const int period = DIVISION_PERIODS[d];
    const int sw = static_cast<int>(static_cast<float>(period) * swing_);
    const int g = base_[d];
    if (phase_[d] == 0 && due_[d] == g) {
        // Reloaded and not advanced yet: beat 0 is straight.
        following_[d] = g + period + sw;
    } else if (phase_[d] == 1) {
        // The pending beat is a straight one.
        due_[d] = g;
        following_[d] = g + period + sw;
        afterNext_[d] = g + 2 * period;
    } else {
        due_[d] = g + sw;
        following_[d] = g + period;
        afterNext_[d] = g + sw + 2 * period;
    }
}

int ClockDivider::tick(int now) {
    // Reloading before the advance lets a beat on startTick fire in this same call if startTick is
    // not after now.
    if (reloadPending_) {
        reload(startTick_);
        reloadPending_ = false;
    }
    for (int d = 0; d < DIVISION_COUNT; ++d) {
        if (due_[d] > now) continue;
        const int period = DIVISION_PERIODS[d];
        const int sw = static_cast<int>(static_cast<float>(period) * swing_);
        int fired = due_[d];
        // After a long pause the skipped beats are passed over, not fired again.
        for (int g = base_[d] + period;; g += period) {
            if (phase_[d] == 0) {
                due_[d] = g;
                following_[d] = g + period + sw;
                afterNext_[d] = g + 2 * period;
                phase_[d] = 1;
            } else {
                due_[d] = g + sw;
                following_[d] = g + period;
                afterNext_[d] = g + sw + 2 * period;
                phase_[d] = 0;
            }
            if (due_[d] > now) {
                // base_ keeps the unswung grid line, so swing never accumulates. With period 384
                // and swing 0.5, a straight beat at 384 is followed by g = 768 and a due tick of
                // 768 + 192 = 960.
                base_[d] = g;
                break;
            }
            fired = due_[d];
        }
        if (d == selected()) lastFired_ = fired;
    }
    return due_[selected()];
}
