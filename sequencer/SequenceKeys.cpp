/*
 * Builds the four constant tables through which the file code reads, writes and copies records
 * without naming their fields. Each row joins a file key to an accessor that returns the field's
 * address as an untyped pointer. The row's kind alone tells the caller which type lies behind that
 * pointer, so Int must go with std::int32_t, Float with float and Bool with bool; the compiler
 * cannot catch a mismatch. Row order matters too, as it is both the writing order and the first
 * guess when reading.
 */
#include "sequencer/SequenceKeys.h"

#include <array>

namespace seqfile {
namespace {

// The member is a template argument, so each field gets a plain function of its own. Pointers to
// members of different types could not share one table column, but these functions all fit the
// field pointer of RecordKey.
template <auto Member>
void* fieldOf(auto& record) {
    return &(record.*Member);
}

// N counts from 0 while the file keys count from 1, so ParamRecord1 is element 0. The index must
// stay below the array's size.
template <auto Member, int N>
void* elementOf(auto& record) {
    return &(record.*Member)[N];
}

// Fills the range of Bool rows, where readKey does not look at it.
constexpr float NO_RANGE = 0.0f;

using N = SeqNote;
// Serves the main and the coin-toss lane alike. The limits apply on reading: a TimeOffset of -30
// loads as -23.
const RecordKey<SeqNote> NOTE_KEYS[] = {
    {"Velocity", KeyKind::Int, fieldOf<&N::Velocity>, SEQ_VELOCITY_MIN, SEQ_VELOCITY_MAX},
    {"Timbre", KeyKind::Int, fieldOf<&N::Timbre>, 0, 1},
    {"Pitch", KeyKind::Int, fieldOf<&N::Pitch>, SEQ_PITCH_MIN, SEQ_PITCH_MAX},
    {"Active", KeyKind::Bool, fieldOf<&N::Active>, NO_RANGE, NO_RANGE},
    {"GateLength", KeyKind::Float, fieldOf<&N::GateLength>, SEQ_GATE_MIN, SEQ_GATE_MAX},
    {"TimeOffset", KeyKind::Int, fieldOf<&N::TimeOffset>, -SEQ_OFFSET_LIMIT, SEQ_OFFSET_LIMIT},
    {"IsTie", KeyKind::Bool, fieldOf<&N::IsTie>, NO_RANGE, NO_RANGE},
};

using S = SeqStep;
// The 22 rows must stay within the 32 places readStep has for them. Note and coin-toss groups have
// no row, as readStep picks them out by name before it looks here, so a new key must not be Note
// or CoinToss followed by a single digit 1 to 8.
const RecordKey<SeqStep> STEP_KEYS[] = {
    {"NoteProbabilityA", KeyKind::Float, fieldOf<&S::NoteProbabilityA>, 0, 1},
    {"NoteProbRangeA", KeyKind::Int, fieldOf<&S::NoteProbRangeA>, 0, SEQ_NOTE_PROB_RANGE_MAX},
    {"GateLengthProbabilityA", KeyKind::Float, fieldOf<&S::GateLengthProbabilityA>, 0, 1},
    {"GateLengthProbRangeA", KeyKind::Int, fieldOf<&S::GateLengthProbRangeA>, 0,
     SEQ_GATE_PROB_RANGE_MAX},
    {"VelocityProbabilityA", KeyKind::Float, fieldOf<&S::VelocityProbabilityA>, 0, 1},
    {"VelocityProbRangeA", KeyKind::Int, fieldOf<&S::VelocityProbRangeA>, 0,
     SEQ_VELOCITY_PROB_RANGE_MAX},
    {"GateProbabilityA", KeyKind::Float, fieldOf<&S::GateProbabilityA>, 0, 1},
    {"NoteProbabilityB", KeyKind::Float, fieldOf<&S::NoteProbabilityB>, 0, 1},
    {"NoteProbRangeB", KeyKind::Int, fieldOf<&S::NoteProbRangeB>, 0, SEQ_NOTE_PROB_RANGE_MAX},
    {"GateLengthProbabilityB", KeyKind::Float, fieldOf<&S::GateLengthProbabilityB>, 0, 1},
    {"GateLengthProbRangeB", KeyKind::Int, fieldOf<&S::GateLengthProbRangeB>, 0,
     SEQ_GATE_PROB_RANGE_MAX},
    {"VelocityProbabilityB", KeyKind::Float, fieldOf<&S::VelocityProbabilityB>, 0, 1},
    {"VelocityProbRangeB", KeyKind::Int, fieldOf<&S::VelocityProbRangeB>, 0,
     SEQ_VELOCITY_PROB_RANGE_MAX},
    {"GateProbabilityB", KeyKind::Float, fieldOf<&S::GateProbabilityB>, 0, 1},
    {"ParamRecord1", KeyKind::Int, elementOf<&S::ParamRecord, 0>, -1, 127},
    {"ParamRecord2", KeyKind::Int, elementOf<&S::ParamRecord, 1>, -1, 127},
    {"ParamRecord3", KeyKind::Int, elementOf<&S::ParamRecord, 2>, -1, 127},
    {"ParamRecord4", KeyKind::Int, elementOf<&S::ParamRecord, 3>, -1, 127},
    {"ParamRecord5", KeyKind::Int, elementOf<&S::ParamRecord, 4>, -1, 127},
    {"ParamRecord6", KeyKind::Int, elementOf<&S::ParamRecord, 5>, -1, 127},
    {"ParamRecord7", KeyKind::Int, elementOf<&S::ParamRecord, 6>, -1, 127},
    {"ParamRecord8", KeyKind::Int, elementOf<&S::ParamRecord, 7>, -1, 127},
};

using Q = Sequence;
// The upgrade looks up ClockDiv, BPM, ClockDivType, PostTimeQtzMode and NoteProbUnipolar here by
// text; under another spelling it would supply nothing. Length is an index, hence the limit of 63
// for 64 steps.
const RecordKey<Sequence> SETTINGS_KEYS[] = {
    {"BPM", KeyKind::Float, fieldOf<&Q::BPM>, SEQ_BPM_MIN, SEQ_BPM_MAX},
    {"ClockDiv", KeyKind::Float, fieldOf<&Q::ClockDiv>, 0, 1},
    {"ClockDivType", KeyKind::Int, fieldOf<&Q::ClockDivType>, 0, 3},
    {"NoteProbUnipolar", KeyKind::Bool, fieldOf<&Q::NoteProbUnipolar>, NO_RANGE, NO_RANGE},
    {"PostTimeQtzMode", KeyKind::Int, fieldOf<&Q::PostTimeQtzMode>, 0, SEQ_POST_QUANTISE_MODES - 1},
    {"Length", KeyKind::Int, fieldOf<&Q::Length>, 0, SEQ_STEP_COUNT - 1},
    {"Direction", KeyKind::Int, fieldOf<&Q::Direction>, 0, 3},
    {"Swing", KeyKind::Float, fieldOf<&Q::Swing>, -1, 1},
    {"Scale", KeyKind::Int, fieldOf<&Q::Scale>, 0, SEQ_SCALE_COUNT - 1},
    {"ScaleRoot", KeyKind::Int, fieldOf<&Q::ScaleRoot>, SEQ_SCALE_ROOT_MIN, SEQ_SCALE_ROOT_MAX},
    {"PatchLockPatch", KeyKind::Int, fieldOf<&Q::PatchLockPatch>, -1, SEQ_PER_BANK - 1},
    {"PatchLockBank", KeyKind::Int, fieldOf<&Q::PatchLockBank>, -1, SEQ_BANK_COUNT - 1},
    {"ParamRecordLane1", KeyKind::Int, elementOf<&Q::ParamRecordLane, 0>, -1, 127},
    {"ParamRecordLane2", KeyKind::Int, elementOf<&Q::ParamRecordLane, 1>, -1, 127},
    {"ParamRecordLane3", KeyKind::Int, elementOf<&Q::ParamRecordLane, 2>, -1, 127},
    {"ParamRecordLane4", KeyKind::Int, elementOf<&Q::ParamRecordLane, 3>, -1, 127},
    {"ParamRecordLane5", KeyKind::Int, elementOf<&Q::ParamRecordLane, 4>, -1, 127},
    {"ParamRecordLane6", KeyKind::Int, elementOf<&Q::ParamRecordLane, 5>, -1, 127},
    {"ParamRecordLane7", KeyKind::Int, elementOf<&Q::ParamRecordLane, 6>, -1, 127},
    {"ParamRecordLane8", KeyKind::Int, elementOf<&Q::ParamRecordLane, 7>, -1, 127},
};

using B = SeqBankSettings;
// Entries run from -1, the default, to 15, the last sequence of a bank.
const RecordKey<SeqBankSettings> BANK_KEYS[] = {
    {"ChainOneShot", KeyKind::Bool, fieldOf<&B::ChainOneShot>, NO_RANGE, NO_RANGE},
    {"ChainOrder1", KeyKind::Int, elementOf<&B::ChainOrder, 0>, -1, SEQ_PER_BANK - 1},
    {"ChainOrder2", KeyKind::Int, elementOf<&B::ChainOrder, 1>, -1, SEQ_PER_BANK - 1},
    {"ChainOrder3", KeyKind::Int, elementOf<&B::ChainOrder, 2>, -1, SEQ_PER_BANK - 1},
    {"ChainOrder4", KeyKind::Int, elementOf<&B::ChainOrder, 3>, -1, SEQ_PER_BANK - 1},
    {"ChainOrder5", KeyKind::Int, elementOf<&B::ChainOrder, 4>, -1, SEQ_PER_BANK - 1},
    {"ChainOrder6", KeyKind::Int, elementOf<&B::ChainOrder, 5>, -1, SEQ_PER_BANK - 1},
    {"ChainOrder7", KeyKind::Int, elementOf<&B::ChainOrder, 6>, -1, SEQ_PER_BANK - 1},
    {"ChainOrder8", KeyKind::Int, elementOf<&B::ChainOrder, 7>, -1, SEQ_PER_BANK - 1},
};

}  // namespace

// The span takes its length from the array, so a new row reaches readers and writers with no count
// to update.
std::span<const RecordKey<SeqNote>> noteKeys() {
    return NOTE_KEYS;
}
std::span<const RecordKey<SeqStep>> stepKeys() {
    return STEP_KEYS;
}
std::span<const RecordKey<Sequence>> settingsKeys() {
    return SETTINGS_KEYS;
}
std::span<const RecordKey<SeqBankSettings>> bankKeys() {
    return BANK_KEYS;
}

}  // namespace seqfile
