// The sequencer's side of the engine's parameter pass: the engine thread only stores values
// and raises flags (or queues note-offs); the router thread carries them out at its next tick.
#include <algorithm>
#include <cmath>

#include "sequencer/LiveWords.h"
#include "sequencer/Sequencer.h"

namespace {
constexpr std::uint32_t NOTE_KEPT = 1u << 31;
constexpr float SWING_SAME = 1e-5f;
}  // namespace

int Sequencer::setDivisionValue(float value) {
    postedValue_.store(value);
    divisionValueRequest_.store(true);
    return ClockDivider::divisionIndexOf(value, static_cast<DivisionType>(divisionType_.load()));
}

int Sequencer::setDivisionType(int type) {
    type = std::clamp(type, 0, 3);
    postedType_.store(type);
    divisionTypeRequest_.store(true);
    return ClockDivider::divisionIndexOf(divisionValue_.load(), static_cast<DivisionType>(type));
}

void Sequencer::takeDivisionRequests() {
    const bool value = divisionValueRequest_.exchange(false);
    const bool type = divisionTypeRequest_.exchange(false);
    if (!value && !type) return;
    Sequence& s = currentSequence();
    const float division = value ? postedValue_.load() : s.ClockDiv;
    const std::int32_t divisionType = type ? postedType_.load() : liveLoad(s.ClockDivType);
    if (division != s.ClockDiv || divisionType != liveLoad(s.ClockDivType)) markModified(s);
    s.ClockDiv = division;
    liveStore(s.ClockDivType, divisionType);
    selectDivision(s);
}

void Sequencer::setSequenceSetting(SequenceSetting setting, float value) {
    const auto i = static_cast<std::size_t>(setting);
    if (i >= SEQUENCE_SETTINGS) return;
    postedSettings_[i].store(value);
    postedSettingMask_.fetch_or(1u << i);
}

void Sequencer::takeSequenceSettings() {
    const std::uint32_t mask = postedSettingMask_.exchange(0);
    if (mask == 0) return;
    Sequence& s = currentSequence();
    // A setting posted with the value the sequence already has (the settings page copies the
    // sequence into its rows on every show) is not an edit. The settings page reads these
    // words from the user interface.
    bool changed = false;
    auto set = [&](auto& field, auto value) {
        if (liveLoad(field) == value) return false;
        liveStore(field, value);
        changed = true;
        return true;
    };
    for (std::size_t i = 0; i < SEQUENCE_SETTINGS; ++i) {
        if ((mask & (1u << i)) == 0) continue;
        const float v = postedSettings_[i].load();
        if (std::isnan(v)) continue;
        const int n = static_cast<int>(v);
        switch (static_cast<SequenceSetting>(i)) {
            case SequenceSetting::LastStep:
                if (set(s.Length, std::clamp(n, 0, SEQ_STEP_COUNT - 1))) refreshPositions_ = true;
                break;
            case SequenceSetting::Direction:
                if (set(s.Direction, std::clamp(n, 0, 3))) refreshPositions_ = true;
                break;
            case SequenceSetting::Swing: {
                // The swing comes back through the knob's curve: a rounding step is no edit.
                const float swing = std::clamp(v, -1.0f, 1.0f);
                if (std::fabs(swing - liveLoad(s.Swing)) > SWING_SAME) set(s.Swing, swing);
                break;
            }
            case SequenceSetting::TimeQuantise:
                set(s.PostTimeQtzMode, std::clamp(n, 0, SEQ_POST_QUANTISE_MODES - 1));
                break;
            case SequenceSetting::Scale:
                set(s.Scale, std::clamp(n, 0, SEQ_SCALE_COUNT - 1));
                break;
            case SequenceSetting::Root:
                set(s.ScaleRoot, std::clamp(n, SEQ_SCALE_ROOT_MIN, SEQ_SCALE_ROOT_MAX));
                break;
            case SequenceSetting::NoteProbUnipolar:
                set(s.NoteProbUnipolar, n != 0);
                break;
            case SequenceSetting::Count:
                break;
        }
    }
    if (changed) markModified(s);
}

void Sequencer::setRecordState(int state) {
    state = std::clamp(state, 0, 2);
    settings_.recordMode.store(state);
    settings_.recordRequest.store(state != 0);
}

void Sequencer::keepStepInputNotes(const SeqStep& step, std::uint8_t tag) {
    for (int k = 0; k < SEQ_SLOT_COUNT; ++k) {
        const SeqNote& n = step.notes[k];
        std::uint32_t word = 0;
        if (n.Active && (n.Timbre == 0 || n.Timbre == 1)) {
            const auto channel = static_cast<std::uint32_t>(k + 8 * n.Timbre);
            const auto velocity = static_cast<std::uint32_t>(
                std::clamp(n.Velocity, SEQ_VELOCITY_MIN, SEQ_VELOCITY_MAX));
            word = NOTE_KEPT | channel << 16 | static_cast<std::uint32_t>(playedPitch(n)) << 8 |
                   velocity;
        }
        stepInputNotes_[k].store(word);
    }
    stepInputTag_.store(tag);
    stepInputNotesPending_.store(true);
}

void Sequencer::stepInputReleased() {
    if (!stepInputNotesPending_.exchange(false)) return;
    const std::uint8_t tag = stepInputTag_.load();
    for (const auto& kept : stepInputNotes_) {
        const std::uint32_t word = kept.load();
        if ((word & NOTE_KEPT) == 0) continue;
        // Due "now": the router gives it its current tick when it takes it. A full queue drops it.
        releaseQueue_.push(MidiScheduler::Event::note(
            MidiEventKind::NoteOff, SOURCE_SEQUENCER, tag, static_cast<std::uint8_t>(word >> 16),
            static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word), 0));
    }
}

void Sequencer::drainReleases() {
    MidiScheduler::Event e;
    while (releaseQueue_.pop(e)) {
        e.due = currentTick_;
        // Inserted after any event due at the same tick; dropped when the scheduler is full.
        scheduler_->insert(e);
    }
}
