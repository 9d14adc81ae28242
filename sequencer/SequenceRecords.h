// The stored sequence records: note slots, steps, sequences and banks, plain and fixed-size.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

inline constexpr int SEQ_STEP_COUNT = 64;
inline constexpr int SEQ_SLOT_COUNT = 8;        // note slots per lane
inline constexpr int SEQ_PARAM_LANE_COUNT = 8;  // parameter-recording lanes
inline constexpr int SEQ_BANK_COUNT = 16;
inline constexpr int SEQ_PER_BANK = 16;
inline constexpr int SEQ_CHAIN_LENGTH = 8;
inline constexpr int SEQ_SCALE_COUNT = 17;

// Field ranges, shared by the editors, recording and the file reader. A stored pitch covers the
// whole note range so every note the player can record stays playable and survives a save.
inline constexpr int SEQ_PITCH_MIN = 0;
inline constexpr int SEQ_PITCH_MAX = 127;
inline constexpr float SEQ_GATE_MIN = 0.01f;
inline constexpr float SEQ_GATE_MAX = 64.0f;
inline constexpr int SEQ_VELOCITY_MIN = 1;
inline constexpr int SEQ_VELOCITY_MAX = 127;
inline constexpr int SEQ_OFFSET_LIMIT = 23;  // time offsets run -23..23 (24ths of a step)
inline constexpr int SEQ_SCALE_ROOT_MIN = 60;
inline constexpr int SEQ_SCALE_ROOT_MAX = 71;
inline constexpr float SEQ_BPM_MIN = 30.0f;
inline constexpr float SEQ_BPM_MAX = 300.0f;
inline constexpr int SEQ_NOTE_PROB_RANGE_MAX = 60;
inline constexpr int SEQ_GATE_PROB_RANGE_MAX = 100;
inline constexpr int SEQ_VELOCITY_PROB_RANGE_MAX = 127;
inline constexpr int SEQ_POST_QUANTISE_MODES = 5;

// One note slot.
struct SeqNote {
    std::int32_t Pitch = 0;
    float GateLength = 0.5f;  // in steps
    std::int32_t Velocity = 100;
    std::int32_t TimeOffset = 0;  // 24ths of a step
    std::int32_t Timbre = 0;      // 0 timbre A, 1 timbre B
    bool IsTie = false;
    bool Active = false;
};

// One step: the main lane, the coin-toss lane, per-timbre chances and the parameter values.
struct SeqStep {
    std::array<SeqNote, SEQ_SLOT_COUNT> notes{};
    std::array<SeqNote, SEQ_SLOT_COUNT> coinTossNotes{};
    float NoteProbabilityA = 0.0f;
    std::int32_t NoteProbRangeA = 12;  // semitones
    float GateLengthProbabilityA = 0.0f;
    std::int32_t GateLengthProbRangeA = 40;  // hundredths of a step
    float VelocityProbabilityA = 0.0f;
    std::int32_t VelocityProbRangeA = 50;
    float GateProbabilityA = 1.0f;
    float NoteProbabilityB = 0.0f;
    std::int32_t NoteProbRangeB = 12;
    float GateLengthProbabilityB = 0.0f;
    std::int32_t GateLengthProbRangeB = 40;
    float VelocityProbabilityB = 0.0f;
    std::int32_t VelocityProbRangeB = 50;
    float GateProbabilityB = 1.0f;
    std::array<std::int32_t, SEQ_PARAM_LANE_COUNT> ParamRecord = {-1, -1, -1, -1, -1, -1, -1, -1};

    // Puts the 14 chance values back to their defaults, keeping notes and parameter values.
    void resetProbabilities() {
        const SeqStep fresh;
        NoteProbabilityA = fresh.NoteProbabilityA;
        NoteProbRangeA = fresh.NoteProbRangeA;
        GateLengthProbabilityA = fresh.GateLengthProbabilityA;
        GateLengthProbRangeA = fresh.GateLengthProbRangeA;
        VelocityProbabilityA = fresh.VelocityProbabilityA;
        VelocityProbRangeA = fresh.VelocityProbRangeA;
        GateProbabilityA = fresh.GateProbabilityA;
        NoteProbabilityB = fresh.NoteProbabilityB;
        NoteProbRangeB = fresh.NoteProbRangeB;
        GateLengthProbabilityB = fresh.GateLengthProbabilityB;
        GateLengthProbRangeB = fresh.GateLengthProbRangeB;
        VelocityProbabilityB = fresh.VelocityProbabilityB;
        VelocityProbRangeB = fresh.VelocityProbRangeB;
        GateProbabilityB = fresh.GateProbabilityB;
    }
};

// Sequence direction of play.
enum class SeqDirection : std::int32_t { Forward = 0, Backward = 1, ForwardBack = 2, Random = 3 };

// One stored sequence of 64 steps; `Length` is the index of the last step that plays.
struct Sequence {
    bool modified = false;  // not stored: an edit since the last load or save
    std::int32_t Length = 15;
    std::int32_t Direction = 0;
    float Swing = 0.0f;
    std::int32_t Scale = 0;
    std::int32_t ScaleRoot = 60;
    std::int32_t PatchLockPatch = -1;
    std::int32_t PatchLockBank = -1;
    float ClockDiv = 0.72f;
    float BPM = 120.0f;
    std::array<std::int32_t, SEQ_PARAM_LANE_COUNT> ParamRecordLane = {-1, -1, -1, -1,
                                                                      -1, -1, -1, -1};
    std::int32_t ClockDivType = 0;
    std::int32_t PostTimeQtzMode = 0;
    bool NoteProbUnipolar = false;
    std::array<SeqStep, SEQ_STEP_COUNT> steps{};
    std::array<SeqNote, SEQ_SLOT_COUNT> playedNotes{};  // not stored: what last sounded
};

// Chain settings of one bank, kept in the bank's name file.
struct SeqBankSettings {
    std::array<std::int32_t, SEQ_CHAIN_LENGTH> ChainOrder = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool ChainOneShot = false;
};

struct SeqBank {
    std::array<Sequence, SEQ_PER_BANK> sequences{};
    SeqBankSettings settings{};
};

// The whole live store: 16 banks of 16 sequences.
using SeqBanks = std::array<SeqBank, SEQ_BANK_COUNT>;

static_assert(std::is_trivially_copyable_v<SeqNote>);
static_assert(std::is_trivially_copyable_v<SeqStep>);
static_assert(std::is_trivially_copyable_v<Sequence>);
static_assert(std::is_trivially_copyable_v<SeqBank>);
