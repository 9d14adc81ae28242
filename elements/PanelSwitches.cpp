// The switch step of the panel pass: button edges to toggles, selectors, encoder push and SHIFT.
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"

namespace {

// Switches that processSwitches tests by number; the others come from the layout tables.
constexpr int SPLIT_SWITCH = 123;
constexpr int STACK_SWITCH = 124;
constexpr int ENCODER_PUSH_SWITCH = 77;
constexpr int SHIFT_SWITCH = 100;

std::uint8_t onOff(bool on) {
    return on ? 127 : 0;
}

// index * 127 / (count - 1) in floating point, truncated; a one-position selector sends 0.
std::uint8_t selectorValue(int index, int count) {
    // Also keeps the division below from dividing by zero.
    if (count <= 1) return 0;
    // With three positions, index 1 gives 63.5 and is sent as 63, while index 2 gives 127.
    const float v = static_cast<float>(index) * 127.0f / static_cast<float>(count - 1);
    return v >= 127.0f ? 127 : static_cast<std::uint8_t>(v);
}

// Any non-zero state counts as on and goes to 0.
void flip(GlobalBaseToggle& toggle) {
    toggle.setState(toggle.state_ != 0 ? 0u : 1u);
}

}  // namespace

// Presses and releases act once, at the edge, while the buttonDown_ flags follow the switch level
// on each pass. The selectors' controller values are taken after the step, so they report the
// resulting position.
void PanelProcessor::processSwitches() {
    PanelState& ps = *panelState_;

    // Split and stack exclude each other: turning one on turns the other off, though both may be
    // off. If both are pressed in one pass from off, split goes on first, then stack goes on and
    // clears it, so stack wins.
    if (pressed(SPLIT_SWITCH)) {
        flip(ps.timbreSplit);
        if (ps.timbreSplit.state_ != 0 && ps.timbreStack.state_ != 0) ps.timbreStack.setState(0);
    }
    if (pressed(STACK_SWITCH)) {
        flip(ps.timbreStack);
        if (ps.timbreStack.state_ != 0 && ps.timbreSplit.state_ != 0) ps.timbreSplit.setState(0);
    }

    for (const auto& [sw, toggle] : layout_->globalToggleSwitches_) {
        if (pressed(sw)) {
            mark(*toggle);
            // A latching toggle flips on each press and ignores the release. A momentary one is on
            // only while held, so its release has to send the off value.
            if (toggle->momentary_ == 0) {
                flip(*toggle);
            } else {
                toggle->setState(1);
            }
            sendController(toggle->midiController_, onOff(toggle->state_ != 0));
        } else if (released(sw) && toggle->momentary_ != 0) {
            toggle->setState(0);
            sendController(toggle->midiController_, onOff(toggle->state_ != 0));
        }
        // Outside the press and release branches, so it stays right while nothing changes.
        toggle->buttonDown_ = switchDown(currentScan_, sw) ? 1 : 0;
    }

    // One body for both directions; the down argument picks which of the selector's two button
    // flags follows the switch.
    const auto stepGlobal = [this](const auto& table, int delta, bool down) {
        for (const auto& [sw, selector] : table) {
            (down ? selector->downButtonDown_ : selector->upButtonDown_) =
                switchDown(currentScan_, sw) ? 1 : 0;
            if (!pressed(sw)) continue;
            mark(*selector);
            const int next = selector->index_ + delta;
            // Stops at the ends instead of wrapping: with four positions, an up step from 3 asks
            // for 4 and is refused.
            if (next >= 0 && next < selector->count_) {
                selector->index_ = static_cast<std::uint8_t>(next);
                selector->position_ = indexPosition(next, selector->count_);
            }
            // Reached at an end stop too, so the press is reported and its value sent even though
            // the index stayed.
            notifyGlobal(*selector);
            sendController(selector->midiController_,
                           selectorValue(selector->index_, selector->count_));
        }
    };
    // Down runs before up. If both are pressed in one pass, the steps cancel in mid range, but at
    // index 0 the down step is refused and the up step leads to 1.
    stepGlobal(layout_->globalSelectorDownSwitches_, -1, true);
    stepGlobal(layout_->globalSelectorUpSwitches_, 1, false);

    for (const auto& [sw, toggle] : layout_->timbreToggleSwitches_) {
        if (pressed(sw)) {
            mark(*toggle);
            if (!ps.linkedEdit_) {
                if (editTimbre_ == TIMBRE_A || editTimbre_ == TIMBRE_B) {
                    auto& state = toggle->state(editTimbre_);
                    state = state != 0 ? 0 : 1;
                    // The float copy has to be written with the state, or the two would disagree.
                    toggle->floatValue(editTimbre_) = static_cast<float>(state);
                }
                toggle->markChanged(editTimbre_);
            } else {
                // In linked edit the displayed timbre is flipped and the other one follows; any
                // display value except B counts as A.
                const int from = ps.displayTimbre_ == TIMBRE_B ? TIMBRE_B : TIMBRE_A;
                const int to = from == TIMBRE_A ? TIMBRE_B : TIMBRE_A;
                auto& state = toggle->state(from);
                state = state != 0 ? 0 : 1;
                toggle->floatValue(from) = static_cast<float>(state);
                notifyTimbre(*toggle, from);
                // Compared first so that a side already right is not announced. With A on and B
                // off, a press turns A off, and B needs no notice.
                if (toggle->state(to) != state) {
                    toggle->state(to) = state.load();
                    toggle->floatValue(to) = static_cast<float>(state);
                    notifyTimbre(*toggle, to);
                }
            }
            // The controller carries the displayed timbre's state, and 0 when the display shows
            // neither A nor B alone.
            const int shown = ps.displayTimbre_;
            const bool on = (shown == TIMBRE_A || shown == TIMBRE_B) && toggle->state(shown) != 0;
            sendController(toggle->midiController_, onOff(on));
        }
        toggle->buttonDown_ = switchDown(currentScan_, sw) ? 1 : 0;
    }

    processTimbreSelectors(editTimbre_);

    // Any difference between the scans counts, so press and release each raise the changed flag.
    if (switchDown(currentScan_, ENCODER_PUSH_SWITCH) !=
        switchDown(previousScan_, ENCODER_PUSH_SWITCH)) {
        ps.encoderButton_ = switchDown(currentScan_, ENCODER_PUSH_SWITCH) ? 1 : 0;
        ps.encoderButtonChanged_ = 1;
        callPanelChange();
    }

    // SHIFT is on only while held; the press marks it, the release just clears the state.
    if (pressed(SHIFT_SWITCH)) {
        mark(ps.shiftButton);
        ps.shiftButton.setState(1);
    } else if (released(SHIFT_SWITCH)) {
        ps.shiftButton.setState(0);
    }
}

// Steps the per-timbre selectors on button presses. Which side moves depends on linkedEdit_: the
// edit timbre when it is off, the displayed timbre when it is on.
void PanelProcessor::processTimbreSelectors(int editTimbre) {
    PanelState& ps = *panelState_;
    const auto step = [&](const auto& table, int delta) {
        for (const auto& entry : table) {
            // A plain variable, not a structured binding: the lambda below captures it.
            auto* const selector = entry.element;
            if (!pressed(entry.number)) continue;
            mark(*selector);
            // A step past either end leaves that timbre's index as it was.
            const auto move = [&](int t) {
                const int next = selector->index(t) + delta;
                if (next >= 0 && next < selector->count_) selector->setIndex(t, next);
            };
            if (!ps.linkedEdit_) {
                // Unlinked, each side moves from its own index, so a distance between them lasts
                // until one reaches an end. With four positions, A at 0 and B at 2 go up to 1 and
                // 3, then to 2 and 3.
                if (editTimbre == TIMBRE_A || editTimbre == TIMBRE_B) {
                    move(editTimbre);
                } else if (editTimbre == TIMBRE_BOTH) {
                    move(TIMBRE_A);
                    move(TIMBRE_B);
                }
            } else {
                // The other side takes over the resulting index instead of stepping itself. With
                // four positions, A at 3 and B at 1, an up press leaves A at 3 and brings B to 3.
                const int from = ps.displayTimbre_ == TIMBRE_B ? TIMBRE_B : TIMBRE_A;
                const int to = from == TIMBRE_A ? TIMBRE_B : TIMBRE_A;
                move(from);
                // Follows the edited timbre; setIndex also keeps the position value in step.
                selector->setIndex(to, selector->index(from));
            }
            const int shown = ps.displayTimbre_;
            const int index =
                shown == TIMBRE_A || shown == TIMBRE_B ? selector->index(shown).load() : 0;
            sendController(selector->midiController_, selectorValue(index, selector->count_));
        }
    };
    step(layout_->timbreSelectorDownSwitches_, -1);
    step(layout_->timbreSelectorUpSwitches_, 1);
}
