// The step page's editing: the field and slot focus, the data-entry knob of each field, the
// soft buttons of each field and the way to the save screen.
#include <algorithm>
#include <cstdlib>

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "sequencer/LiveWords.h"
#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"
#include "ui/StepNoteEdits.h"
#include "ui/UiScreenProgStep.h"
#include "ui/UiStyleManager.h"

namespace ui {
namespace {

// Stands in a text table for a soft button that has no function; relabelSoftButtons hides the
// button instead of looking up a text.
constexpr int HIDDEN = -1;

// Soft-button text ids by field (the STEP rows are chosen in relabelSoftButtons).
struct SoftTexts {
    // Ids run left to right, so index i belongs to the handler onSoftButton<i>Press.
    std::array<int, 4> ids;
};
// Indexed directly by editField_, so the rows must keep the order of the Field enum; a new field
// needs its row at the same position.
constexpr std::array<SoftTexts, 6> FIELD_TEXTS = {{
    {{549, 551, 550, 552}},     // STEP, first lane
    {{559, 558, 560, 561}},     // NOTE
    {{718, 563, 490, 562}},     // GATE
    {{718, 563, 717, 564}},     // VEL
    {{21, 35, 22, 564}},        // TIME
    {{565, 566, HIDDEN, 564}},  // TIMBRE
}};
// Replaces the STEP row while the coin-toss lane is shown. Its first button leads back to the
// first lane.
constexpr SoftTexts STEP_COIN_TOSS = {{484, HIDDEN, 550, 552}};
// Replaces the STEP row while shiftLabels_ is set. The fourth button is hidden, which matches
// onSoftButton3Press doing nothing in that state.
constexpr SoftTexts STEP_SHIFT = {{484, 480, 483, HIDDEN}};
constexpr int RANDOM_TEXT = 564;

// Gives 0 to n - 1, and n must be above 0 because it is a divisor. Callers shift the range
// themselves: randomBelow(127) + 1 gives velocities 1 to 127.
int randomBelow(int n) {
    return std::rand() % n;
}

}  // namespace

// Picks the row for the edited field and then applies it to the four buttons. It reads editField_,
// shiftLabels_ and subPage_, so it has to run again after one of them changes.
void UiScreenProgStep::relabelSoftButtons() {
    // The clamp keeps the table index valid whatever editField_ holds.
    SoftTexts texts = FIELD_TEXTS[static_cast<std::size_t>(std::clamp(editField_, 0, 5))];
    if (editField_ == STEP) {
        // The shift labels win over the coin-toss labels when both apply.
        if (shiftLabels_) {
            texts = STEP_SHIFT;
        } else if (coinTossShown()) {
            texts = STEP_COIN_TOSS;
        }
    } else if (editField_ == GATE && shiftLabels_) {
        // Only the label changes here; onSoftButton3Press tests the same shiftLabels_ flag to
        // choose random gates over ties.
        texts.ids[3] = RANDOM_TEXT;
    }
    for (int i = 0; i < SOFT_BUTTON_COUNT; ++i) {
        lv_obj_t* button = softButton(i);
        if (button == nullptr) continue;
        const int id = texts.ids[static_cast<std::size_t>(i)];
        if (id == HIDDEN) {
            lv_obj_add_flag(button, LV_OBJ_FLAG_HIDDEN);
        } else {
            // The flag is cleared on each pass because the previous field may have hidden this
            // button.
            lv_obj_clear_flag(button, LV_OBJ_FLAG_HIDDEN);
            setSoftButtonText(i, id);
        }
    }
    // In STEP the pressed look of two buttons shows a state: the first that the coin-toss lane is
    // on, the third that follow is on. Follow is shown only under the shift labels, since without
    // them the third button opens a sub-screen.
    if (editField_ == STEP) {
        setSoftButtonPressed(0, coinTossShown());
        const bool follow = panelState_ != nullptr && panelState_->seqFollow.state_ != 0;
        setSoftButtonPressed(2, shiftLabels_ && follow);
    } else {
        // Other fields use these buttons for one-off edits, so a pressed look left over from STEP
        // is taken off.
        setSoftButtonPressed(0, false);
        setSoftButtonPressed(2, false);
    }
    refreshSoftButtons();
}

// --- Focus ---

void UiScreenProgStep::onFieldFocused(int field) {
    // The encoder has no target while the page changes over. The new knob is stored only after it
    // is reset and editField_ is set, so a turn meanwhile cannot land in the wrong field.
    if (engine_ != nullptr) engine_->encoderTarget_.store(nullptr);
    // TIME draws against the ruler and grid instead of the column frames, so exactly one of the
    // two is visible.
    for (auto& box : columnFrames_) {
        if (field == TIME) {
            lv_obj_add_flag(box->canvas(), LV_OBJ_FLAG_HIDDEN);
        } else {
            lv_obj_clear_flag(box->canvas(), LV_OBJ_FLAG_HIDDEN);
        }
    }
    if (field == TIME) {
        setTimeGrid();
        lv_obj_clear_flag(timeRuler_, LV_OBJ_FLAG_HIDDEN);
    } else {
        lv_obj_add_flag(timeRuler_, LV_OBJ_FLAG_HIDDEN);
    }
    GlobalVirtualEndlessKnob* knob = fieldKnob(field);
    if (knob != nullptr) {
        // Drops movement left in the knob, which turnKnob would otherwise apply to the newly
        // focused field as an edit.
        knob->resetToDefault();
        knob->clearChanged();
    }
    redrawAll_ = true;
    editField_ = field;
    relabelSoftButtons();
    // A field without a knob stores null here, which leaves the encoder without a target.
    if (engine_ != nullptr) engine_->encoderTarget_.store(knob);
    lv_obj_t* cell = headerCells_[static_cast<std::size_t>(field)];
    // Style 17 marks the focused header. It goes on the cell and its direct children, and
    // onFieldDefocused takes it off the same objects.
    styleManager_->addStyle(cell, 17);
    const std::uint32_t n = lv_obj_get_child_cnt(cell);
    for (std::uint32_t i = 0; i < n; ++i)
        styleManager_->addStyle(lv_obj_get_child(cell, static_cast<std::int32_t>(i)), 17);
}

void UiScreenProgStep::onFieldDefocused(int field) {
    lv_obj_t* cell = headerCells_[static_cast<std::size_t>(field)];
    styleManager_->removeStyle17(cell, 0);
    const std::uint32_t n = lv_obj_get_child_cnt(cell);
    for (std::uint32_t i = 0; i < n; ++i)
        styleManager_->removeStyle17(lv_obj_get_child(cell, static_cast<std::int32_t>(i)), 0);
}

// Turns a focus move into a slot selection, bit j standing for slot j. A plain move selects one
// slot and makes it the anchor; with shift the selection grows from the anchor. With anchor 2,
// moving to 3 and 4 gives 0x04, 0x0c, 0x1c; going back to 3 finds its bit set and drops slot 4,
// giving 0x0c.
void UiScreenProgStep::onSlotFocused(int field, int slot) {
    const bool shift = panelState_ != nullptr && panelState_->shiftButton.state_ != 0;
    std::uint8_t selection = 0;
    const auto bit = static_cast<std::uint8_t>(1u << slot);
    // A refocus is handled like a shifted move, so sending the focus event again does not move the
    // anchor.
    if (!shift && !refocusing_) {
        anchorSlot_ = slot;
        selection = bit;
    } else if (slot == anchorSlot_) {
        // Back at the anchor nothing is extended any more, so the selection shrinks to that one
        // slot.
        selection = bit;
    } else {
        selection = selectedSlots_;
        // Moving back towards the anchor drops the slot left.
        if ((selection & bit) != 0) selection &= static_cast<std::uint8_t>(~(1u << focusedSlot_));
        // Also needed on a refocus of the same slot: there focusedSlot_ equals slot, so the line
        // before has just removed this very bit.
        selection |= bit;
    }
    // Stored only now, because the code above needs the slot that was focused before.
    focusedSlot_ = slot;
    selectedSlots_ = selection;
    for (int j = 0; j < SLOTS; ++j) {
        const bool selected = (selectedSlots_ & (1u << j)) != 0;
        if (!selected) {
            markSlotWidget(j, true);
        } else if (editField_ == TIME && j != slot) {
            markSlotWidget(j, false);
        }
    }
    if (engine_ != nullptr) engine_->encoderTarget_.store(fieldKnob(field));
    focusSlotWidget(slot);
}

// --- The data-entry knob ---

void UiScreenProgStep::turnKnob() {
    // Only the first lane and the coin-toss lane are edited with the knob; on the other sub-pages
    // a turn is left unread.
    if (subPage_ != 0 && subPage_ != COIN_TOSS_LANE) return;
    Sequencer* seq = sequencer();
    if (seq == nullptr) return;
    SequencerSettings& st = seq->settings();
    const int entry = st.stepInputMode.load();
    // Entry mode 3 is ended here and the slot widgets of the selection are focused again. The knob
    // is not read in this pass, so a turn already made stays for a later call.
    if (entry == 3) {
        st.stepInputMode.store(0);
        st.recordLane.store(false);
        for (int i = 0; i < SLOTS; ++i)
            if ((selectedSlots_ & (1u << i)) != 0) focusSlotWidget(i);
        return;
    }
    // While a note is awaited the turn waits too.
    if (entry != 0) return;
    GlobalVirtualEndlessKnob* knob = fieldKnob(editField_);
    // Without a new turn nothing may be applied: in applyTurn even a d of 0 can toggle a note or
    // set the timbre.
    if (knob == nullptr || !knob->isChanged()) return;
    // The value is taken before the reset, and the reset makes the next call see only movement
    // made since this one.
    const float total = knob->value_;
    knob->resetToDefault();
    knob->clearChanged();
    // The cast cuts towards zero, so 2.7 becomes 2 and 0.5 becomes 0. The uncut total goes along
    // because TIMBRE needs only the direction.
    applyTurn(static_cast<int>(total), total);
}

// Applies one turn, with d in whole units. STEP moves the selected step and returns; the other
// fields change the selected notes of the shown lane.
void UiScreenProgStep::applyTurn(int d, float total) {
    Sequencer* seq = sequencer();
    Sequence* s = sequence();
    if (seq == nullptr || s == nullptr) return;
    const int last = lastStep();
    if (editField_ == STEP) {
        int step = selectedStep_.load() + d;
        // Wraps once around the sequence. With last = 15, step 14 turned by +3 gives 17 and then
        // 1; step 1 turned by -3 gives -2 and then 14.
        if (step < 0) {
            step = last + 1 + step;
        } else if (step > last) {
            step = step - last - 1;
        }
        // Catches a turn longer than the sequence, which one wrap does not bring back into range:
        // with last = 3, step 3 turned by +6 gives 9, then 5, and ends at 3.
        step = std::clamp(step, 0, last);
        // The play position goes along with the selected step only while the sequencer is stopped,
        // so browsing steps does not disturb playback.
        if (!seq->running()) seq->requestPlayPosition(step, seq->playChainEntry());
        selectStep(step);
        return;
    }
    // Edited on a copy: the router reads and records into the live lane meanwhile.
    LiveEdit<SeqLane> edit(lane(selectedStep_.load()));
    auto* notes = edit.get();
    if (notes == nullptr) return;
    int count = 0;
    switch (editField_) {
        case NOTE:
            count = forSelectedNotes(*notes, selectedSlots_, [d](SeqNote& n, int) {
                // A note that would leave the range keeps its pitch instead of stopping at the
                // limit, while the other selected notes still move.
                const int p = n.Pitch + d;
                if (p >= STEP_PITCH_MIN && p <= STEP_PITCH_MAX) n.Pitch = p;
            });
            break;
        case GATE:
            // lastStep() is an index, so one is added to pass the number of steps: 15 becomes 16.
            count = turnGates(*notes, selectedSlots_, d, last + 1);
            break;
        case VEL:
            count = forSelectedNotes(*notes, selectedSlots_, [d](SeqNote& n, int) {
                // Stops at the ends, so velocity 120 turned by +10 becomes 127.
                n.Velocity = std::clamp(n.Velocity + d, 0, 127);
            });
            break;
        case TIME:
            count = forSelectedNotes(*notes, selectedSlots_, [d](SeqNote& n, int) {
                n.TimeOffset = std::clamp(n.TimeOffset + d, -SEQ_OFFSET_LIMIT, SEQ_OFFSET_LIMIT);
            });
            break;
        case TIMBRE:
            // The size of the turn does not matter: a positive total sets 1, anything else 0.
            // Repeating a turn in the same direction changes nothing.
            count = forSelectedNotes(*notes, selectedSlots_,
                                     [total](SeqNote& n, int) { n.Timbre = total > 0 ? 1 : 0; });
            break;
        default:
            break;
    }
    if (count == 0) {
        // Nothing to edit: the turn switches the focused slot's note on or off.
        seq->toggleNote(selectedStep_.load(), focusedSlot_, coinTossShown() ? 1 : 0);
    } else {
        liveStore(s->modified, true);
    }
    noteStepEdited();
}

// --- Soft buttons ---

void UiScreenProgStep::onSoftButton0Press() {
    // In STEP this button either switches lanes or opens sub-page 1; in the other fields it
    // applies the low preset or a step down to the selected notes.
    if (editField_ == STEP) {
        if (coinTossShown() || shiftLabels_) {
            if (slotSelectMode_) resetSlotSelection();
            // coinTossShown() is derived from subPage_, so this line is the toggle itself: 0
            // becomes 6, and 6 becomes 0. It comes before selectStep and refocus so that both work
            // with the new lane.
            subPage_ = coinTossShown() ? 0 : COIN_TOSS_LANE;
            selectStep(selectedStep_.load());
            redrawAll_ = true;
            refocus(false);
        } else {
            showSubScreen(1, 53);
        }
        return;
    }
    // Edited on a copy: the router reads and records into the live lane meanwhile.
    LiveEdit<SeqLane> edit(lane(selectedStep_.load()));
    auto* notes = edit.get();
    Sequence* s = sequence();
    if (notes == nullptr || s == nullptr) return;
    int count = 0;
    switch (editField_) {
        case NOTE:
            count = forSelectedNotes(*notes, selectedSlots_, [](SeqNote& n, int) {
                // Tested for each note, so in a chord the notes too low for another octave stay
                // while the rest move down.
                if (n.Pitch - 12 >= STEP_PITCH_MIN) n.Pitch -= 12;
            });
            break;
        case GATE:
            count = forSelectedNotes(*notes, selectedSlots_, [](SeqNote& n, int) {
                // The shortest gate the buttons set; the random gate has the same lower end. The
                // gate presets also clear the tie.
                n.GateLength = 0.01f;
                n.IsTie = false;
            });
            break;
        case VEL:
            count =
                forSelectedNotes(*notes, selectedSlots_, [](SeqNote& n, int) { n.Velocity = 1; });
            break;
        case TIME:
            count = forSelectedNotes(*notes, selectedSlots_, [](SeqNote& n, int) {
                n.TimeOffset = std::max(n.TimeOffset - 4, -SEQ_OFFSET_LIMIT);
            });
            break;
        case TIMBRE:
            count = forSelectedNotes(*notes, selectedSlots_, [](SeqNote& n, int) { n.Timbre = 0; });
            break;
        default:
            break;
    }
    // Marks the sequence as modified only if the selection held a note to edit.
    if (count > 0) liveStore(s->modified, true);
    noteStepEdited();
}

void UiScreenProgStep::onSoftButton1Press() {
    Sequencer* seq = sequencer();
    if (editField_ == STEP) {
        if (shiftLabels_) {
            showSubScreen(5, 52);
        } else {
            // Recording is armed before the sub-screen is shown. Without a sequencer the screen
            // still opens, just unarmed.
            if (seq != nullptr) seq->settings().paramRecordArmed.store(true);
            showSubScreen(2, 55);
        }
        return;
    }
    // Edited on a copy: the router reads and records into the live lane meanwhile.
    LiveEdit<SeqLane> edit(lane(selectedStep_.load()));
    auto* notes = edit.get();
    Sequence* s = sequence();
    // The sequencer is required here, unlike in the other soft-button handlers, because GATE and
    // VEL take their defaults from its settings.
    if (notes == nullptr || s == nullptr || seq == nullptr) return;
    const SequencerSettings& st = seq->settings();
    int count = 0;
    switch (editField_) {
        case NOTE:
            count = forSelectedNotes(*notes, selectedSlots_, [](SeqNote& n, int) {
                if (n.Pitch + 12 <= STEP_PITCH_MAX) n.Pitch += 12;
            });
            break;
        case GATE: {
            // Loaded once before the loop, so all selected notes get the same gate even if the
            // setting changes meanwhile.
            const float gate = st.defaultGate.load();
            count = forSelectedNotes(*notes, selectedSlots_, [gate](SeqNote& n, int) {
                n.GateLength = gate;
                n.IsTie = false;
            });
            break;
        }
        case VEL: {
            const int velocity = st.defaultVelocity.load();
            count = forSelectedNotes(*notes, selectedSlots_,
                                     [velocity](SeqNote& n, int) { n.Velocity = velocity; });
            break;
        }
        case TIME:
            count =
                forSelectedNotes(*notes, selectedSlots_, [](SeqNote& n, int) { n.TimeOffset = 0; });
            break;
        case TIMBRE:
            count = forSelectedNotes(*notes, selectedSlots_, [](SeqNote& n, int) { n.Timbre = 1; });
            break;
        default:
            break;
    }
    if (count > 0) liveStore(s->modified, true);
    noteStepEdited();
}

void UiScreenProgStep::onSoftButton2Press() {
    if (editField_ == STEP) {
        if (!shiftLabels_) {
            if (probScreen_ != nullptr) showSubScreen(3, 50);
        } else if (panelState_ != nullptr) {
            // This path does not run relabelSoftButtons, so the pressed look is set here from the
            // toggle's state after the change.
            GlobalVirtualToggle& follow = panelState_->seqFollow;
            follow.setState(follow.state_ != 0 ? 0 : 1);
            setSoftButtonPressed(2, follow.state_ != 0);
        }
        return;
    }
    // Edited on a copy: the router reads and records into the live lane meanwhile.
    LiveEdit<SeqLane> edit(lane(selectedStep_.load()));
    auto* notes = edit.get();
    Sequence* s = sequence();
    if (notes == nullptr || s == nullptr) return;
    bool changed = false;
    switch (editField_) {
        case NOTE: {
            // Reads the shift button itself, not shiftLabels_, and hands its state to the
            // inversion.
            const bool shift = panelState_ != nullptr && panelState_->shiftButton.state_ != 0;
            changed = invertSelection(*notes, selectedSlots_, shift);
            break;
        }
        case GATE:
            changed = forSelectedNotes(*notes, selectedSlots_, [](SeqNote& n, int) {
                          n.GateLength = 1.0f;
                          n.IsTie = false;
                      }) > 0;
            break;
        case VEL:
            changed = forSelectedNotes(*notes, selectedSlots_,
                                       [](SeqNote& n, int) { n.Velocity = 127; }) > 0;
            break;
        case TIME:
            changed = forSelectedNotes(*notes, selectedSlots_, [](SeqNote& n, int) {
                          n.TimeOffset = std::min(n.TimeOffset + 4, SEQ_OFFSET_LIMIT);
                      }) > 0;
            break;
        // TIMBRE ends up here: its third button is hidden, so a press returns without reporting an
        // edit.
        default:
            return;
    }
    if (changed) liveStore(s->modified, true);
    noteStepEdited();
}

void UiScreenProgStep::onSoftButton3Press() {
    if (editField_ == STEP) {
        // With the shift labels on, this button is hidden in STEP and a press does nothing.
        if (!shiftLabels_) showSubScreen(4, 51);
        return;
    }
    // Edited on a copy: the router reads and records into the live lane meanwhile.
    LiveEdit<SeqLane> edit(lane(selectedStep_.load()));
    auto* notes = edit.get();
    Sequence* s = sequence();
    if (notes == nullptr || s == nullptr) return;
    int count = 0;
    switch (editField_) {
        case NOTE:
            // Works on the whole lane, not on the selected slots. It gives no count here, so count
            // is set to 1 to mark the sequence as modified.
            voiceLead(*notes);
            count = 1;
            break;
        case GATE:
            if (shiftLabels_) {
                count = forSelectedNotes(*notes, selectedSlots_, [](SeqNote& n, int) {
                    // randomBelow(100) + 1 gives 1 to 100, so the gate lies between 0.01 and 1.00
                    // and is never 0.
                    n.GateLength = static_cast<float>(randomBelow(100) + 1) * 0.01f;
                    n.IsTie = false;
                });
            } else {
                toggleTies(*notes, selectedSlots_);
                count = 1;
            }
            redrawAll_ = true;
            break;
        case VEL:
            count = forSelectedNotes(*notes, selectedSlots_,
                                     [](SeqNote& n, int) { n.Velocity = randomBelow(127) + 1; });
            break;
        case TIME:
            count = forSelectedNotes(*notes, selectedSlots_, [](SeqNote& n, int) {
                // Covers both limits and zero evenly: for a limit of 10 it would be
                // randomBelow(21) - 10, which is -10 to 10.
                n.TimeOffset = randomBelow(2 * SEQ_OFFSET_LIMIT + 1) - SEQ_OFFSET_LIMIT;
            });
            break;
        case TIMBRE:
            count = forSelectedNotes(*notes, selectedSlots_,
                                     [](SeqNote& n, int) { n.Timbre = randomBelow(2); });
            break;
        default:
            break;
    }
    if (count > 0) liveStore(s->modified, true);
    noteStepEdited();
}

}  // namespace ui
