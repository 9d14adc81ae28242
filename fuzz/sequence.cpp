// Fuzzes the sequence reader: any text, parsed as a library document, read into a sequence;
// every stored number must come out inside its range.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "sequencer/SequenceFile.h"
#include "storage/LibraryDocument.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto sequence = std::make_unique<Sequence>();
    libconfig::Config doc;
    if (!storage::parseDocument(doc, {reinterpret_cast<const char*>(data), size})) return 0;
    const int result = seqfile::readSequence(doc.getRoot(), *sequence);
    check(result >= 0 && result <= 2);
    const Sequence& s = *sequence;
    check(s.Length >= 0 && s.Length < SEQ_STEP_COUNT);
    check(s.BPM >= SEQ_BPM_MIN && s.BPM <= SEQ_BPM_MAX);
    check(s.ClockDiv >= 0.0f && s.ClockDiv <= 1.0f);
    for (const SeqStep& step : s.steps) {
        for (const SeqNote& note : step.notes) {
            check(note.Pitch >= SEQ_PITCH_MIN && note.Pitch <= SEQ_PITCH_MAX);
            check(note.Velocity >= SEQ_VELOCITY_MIN && note.Velocity <= SEQ_VELOCITY_MAX);
            check(note.GateLength >= SEQ_GATE_MIN && note.GateLength <= SEQ_GATE_MAX);
            check(note.TimeOffset >= -SEQ_OFFSET_LIMIT && note.TimeOffset <= SEQ_OFFSET_LIMIT);
        }
    }
    // The upgraded document is a current one and reads again.
    check(seqfile::readSequence(doc.getRoot(), *sequence) != seqfile::READ_UPGRADED);
    return 0;
}
