// Sequencer storage, bring-up and the command mailbox.
#include "sequencer/Sequencer.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "sequencer/LiveWords.h"

namespace {

bool validIndex(int i) {
    return i >= 0 && i < SEQ_PER_BANK;
}

// The mailbox word: the code in bits 0-7, argument k in bits 8k+8 to 8k+15, the post number in
// the top 24 bits. Codes past a byte and arguments outside 0..15 keep only that they are not a
// command or a position (an unknown code, an argument of -1).
constexpr std::uint64_t UNKNOWN_CODE = 0xFF;
constexpr std::uint64_t NO_INDEX = 0xFF;
constexpr int POST_SHIFT = 40;
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

std::uint64_t packCommand(SeqCommand command, const std::array<int, 4>& args, std::uint32_t post) {
    const int code = static_cast<int>(command);
    if (code == 0) return 0;  // posting no command empties the slot
    std::uint64_t word = code >= 0 && code < static_cast<int>(UNKNOWN_CODE)
                             ? static_cast<std::uint64_t>(code)
                             : UNKNOWN_CODE;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::uint64_t a =
            validIndex(args[i]) ? static_cast<std::uint64_t>(args[i]) : NO_INDEX;
        word |= a << (8 * (i + 1));
    }
    return word | static_cast<std::uint64_t>(post) << POST_SHIFT;
}

int commandCode(std::uint64_t word) {
    return static_cast<int>(word & 0xFF);
}

std::array<int, 4> commandArgs(std::uint64_t word) {
    std::array<int, 4> args{};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::uint64_t a = (word >> (8 * (i + 1))) & 0xFF;
        args[i] = a == NO_INDEX ? -1 : static_cast<int>(a);
    }
    return args;
}

}  // namespace

Sequencer::Sequencer(MidiScheduler& scheduler) : scheduler_(&scheduler) {
    positions_.fill(PlayPosition{});
    moveToPosition(PlayPosition{});
    seqManager_ = std::make_unique<SeqManager>();
    nameLookup_ = [this](int bank, int seq) { return seqManager_->library_.itemName(bank, seq); };
}

void Sequencer::renameBank(int bank, const std::string& name) {
    seqManager_->renameBank(bank, name);
}

int Sequencer::renameSequence(int bank, int slot, const std::string& name) {
    const int result = seqManager_->renameSequence(bank, slot, name);
    // The library cleans the name and refuses a blank one: show what it kept.
    std::lock_guard<std::mutex> lock(nameMutex_);
    if (bank == namedBank_ && slot == namedSeq_)
        currentName_ = seqManager_->library_.itemName(bank, slot);
    return result;
}

std::string Sequencer::currentName() const {
    std::lock_guard<std::mutex> lock(nameMutex_);
    return currentName_;
}

void Sequencer::nameCurrent(int bank, int seq, int nameBank, int nameSeq) {
    std::lock_guard<std::mutex> lock(nameMutex_);
    namedSeq_ = seq;
    namedBank_ = bank;
    currentName_ = nameLookup_(nameBank, nameSeq);
}

void Sequencer::takeCurrentAsSaved() {
    liveCopy(savedCurrent_, currentSequence());
    liveStore(savedCurrent_.modified, false);
    liveStore(currentSequence().modified, false);
}

void Sequencer::setStopCallbacks(std::function<void()> sequenceStop,
                                 std::function<void()> midiStop) {
    seqStopCallback_ = std::move(sequenceStop);
    midiStopCallback_ = std::move(midiStop);
}

void Sequencer::postCommand(SeqCommand command, std::array<int, 4> args) {
    // A post still waiting is replaced whole.
    const std::uint32_t post = postCount_.fetch_add(1, std::memory_order_relaxed);
    command_.store(packCommand(command, args, post), std::memory_order_release);
}

int Sequencer::pendingCommand() const {
    return commandCode(command_.load(std::memory_order_acquire));
}

void Sequencer::selectSequence(int bank, int seq, bool patchLock) {
    if (!validIndex(bank) || !validIndex(seq)) return;
    // The choice and its patch lock travel in the one posted word: a choice made on another
    // thread at the same moment replaces it whole or is replaced whole.
    const std::array<int, 4> args{patchLock ? RECALL_LOCK : 0, 0, bank, seq};
    const bool atEnd = !settings_.seqChangeImmediate.load() && settings_.playRequest.load();
    postCommand(atEnd ? SeqCommand::LoadAtEnd : SeqCommand::Load, args);
}

void Sequencer::reselectDivision() {
    clockDivider_.selectDivision(savedCurrent_.ClockDiv);
}

// The loaded position also becomes the named one, with the stored name of (nameBank, nameSeq),
// before the load is announced.
void Sequencer::loadSequence(int bank, int seq, int nameBank, int nameSeq, bool recallLock) {
    loadAtEndPending_ = false;
    liveCopy(currentSequence(), savedCurrent_);
    currentBank_ = bank;
    currentSeq_ = seq;
    liveCopy(savedCurrent_, currentSequence());
    clockDivider_.selectDivision(savedCurrent_.ClockDiv);
    nameCurrent(bank, seq, nameBank, nameSeq);
    seqLoadedCallback_();
    // -1 (no patch locked) or a damaged value from a file must never reach a patch recall.
    const bool locked = savedCurrent_.PatchLockBank >= 0 && savedCurrent_.PatchLockBank < 16 &&
                        savedCurrent_.PatchLockPatch >= 0 && savedCurrent_.PatchLockPatch < 16;
    if (recallLock && locked) {
        loadPatchCallback_(savedCurrent_.PatchLockBank, savedCurrent_.PatchLockPatch);
    }
}

void Sequencer::loadPending() {
    const int bank = pendingBank_.load(std::memory_order_relaxed);
    const int seq = pendingSeq_.load(std::memory_order_relaxed);
    if (!validIndex(bank) || !validIndex(seq)) return;
    loadSequence(bank, seq, bank, seq, pendingLock_);
}

// Through a member: a sequence is too large for a temporary on the router thread's stack.
void Sequencer::exchange(Sequence& x, Sequence& y) {
    liveCopy(swapScratch_, x);
    liveCopy(x, y);
    liveCopy(y, swapScratch_);
}

void Sequencer::runCommand() {
    std::uint64_t word = command_.load(std::memory_order_acquire);
    const int code = commandCode(word);
    if (code == 0) return;
    const std::array<int, 4> a = commandArgs(word);
    loadAtEndPending_ = false;

    const bool sourceOk = validIndex(a[0]) && validIndex(a[1]);
    const bool destOk = validIndex(a[2]) && validIndex(a[3]);
    Sequence& current = currentSequence();
    const bool destIsCurrent = a[2] == currentBank_ && a[3] == currentSeq_;
    switch (static_cast<SeqCommand>(code)) {
        case SeqCommand::Load:
            if (destOk) loadSequence(a[2], a[3], a[2], a[3], a[0] == RECALL_LOCK);
            break;
        case SeqCommand::LoadAtEnd:
            if (!destOk) break;
            // The router's own copy, read at the sequence's end; the screens read the index.
            pendingBank_.store(a[2], std::memory_order_relaxed);
            pendingSeq_.store(a[3], std::memory_order_relaxed);
            pendingLock_ = a[0] == RECALL_LOCK;
            loadAtEndPending_.store(true, std::memory_order_release);
            break;
        case SeqCommand::CopySequence:
            if (!sourceOk || !destOk) break;
            if (destIsCurrent) {
                liveCopy(savedCurrent_, current);
                reselectDivision();
            } else {
                liveCopy(banks_[a[2]].sequences[a[3]], banks_[a[0]].sequences[a[1]]);
                loadSequence(a[2], a[3]);
            }
            // The stored copy is what the pages show from now on, under its stored name.
            nameCurrent(a[2], a[3], a[2], a[3]);
            break;
        case SeqCommand::LoadAndCopy:
            if (!sourceOk || !destOk) break;
            // The copy shows the source's name until it is saved.
            loadSequence(a[2], a[3], a[0], a[1]);
            if (a[0] != a[2] || a[1] != a[3]) {
                liveCopy(currentSequence(), banks_[a[0]].sequences[a[1]]);
                liveStore(currentSequence().modified, true);
            }
            break;
        case SeqCommand::SwapSequences: {
            if (!sourceOk || !destOk || (a[0] == a[2] && a[1] == a[3])) break;
            Sequence& x = banks_[a[0]].sequences[a[1]];
            Sequence& y = banks_[a[2]].sequences[a[3]];
            const bool xCurrent = &x == &current;
            const bool yCurrent = &y == &current;
            if (xCurrent || yCurrent) {
                Sequence& other = xCurrent ? y : x;
                liveCopy(current, other);
                liveCopy(other, savedCurrent_);
                liveCopy(savedCurrent_, current);
                reselectDivision();
            } else {
                exchange(x, y);
            }
            break;
        }
        case SeqCommand::CopyBank:
            if (!validIndex(a[0]) || !validIndex(a[2]) || a[0] == a[2]) break;
            liveCopy(banks_[a[2]], banks_[a[0]]);
            if (a[2] == currentBank_) {
                liveCopy(savedCurrent_, currentSequence());
                reselectDivision();
            } else if (a[0] == currentBank_) {
                liveCopy(banks_[a[2]].sequences[currentSeq_], savedCurrent_);
            }
            break;
        case SeqCommand::SwapBanks:
            if (!validIndex(a[0]) || !validIndex(a[2]) || a[0] == a[2]) break;
            for (int i = 0; i < SEQ_PER_BANK; ++i)
                exchange(banks_[a[0]].sequences[i], banks_[a[2]].sequences[i]);
            liveSwap(banks_[a[0]].settings, banks_[a[2]].settings);
            if (a[0] == currentBank_ || a[2] == currentBank_) {
                const int away = a[0] == currentBank_ ? a[2] : a[0];
                liveCopy(banks_[away].sequences[currentSeq_], savedCurrent_);
                liveCopy(savedCurrent_, currentSequence());
                reselectDivision();
            }
            break;
        case SeqCommand::SelectAndPaste:
            if (!destOk) break;
            liveCopy(current, savedCurrent_);
            currentBank_ = a[2];
            currentSeq_ = a[3];
            liveCopy(savedCurrent_, currentSequence());
            reselectDivision();
            nameCurrent(a[2], a[3], a[2], a[3]);
            seqLoadedCallback_();
            liveCopy(currentSequence(), preparedSequence_);
            liveStore(currentSequence().modified, true);
            break;
        case SeqCommand::PasteAsSaved:
            liveCopy(current, preparedSequence_);
            liveCopy(savedCurrent_, current);
            break;
        default:
            break;
    }
    // Cleared only when no other post replaced it meanwhile; that one runs at the next update.
    command_.compare_exchange_strong(word, 0, std::memory_order_acq_rel);
    playNextStep();
}

void Sequencer::setForceSixteenth(bool forced) {
    force16th_ = forced;
    forceSixteenthFlag_.store(forced);
    if (forced) {
        if (clockDivider_.selected() != 16) clockDivider_.setSelected(16);
    } else {
        const Sequence& s = seqAt(positions_[0].sequence);
        clockDivider_.setSelected(clockDivider_.divisionIndex(s.ClockDiv).index);
    }
    clockDivider_.setSelectionChanged(true);
}

bool Sequencer::takeTempoChanged() {
    return std::exchange(tempoChanged_, false);
}

float Sequencer::sequenceTempo() const {
    return banks_[currentBank_].sequences[currentSeq_].BPM;
}

void Sequencer::storeTempo(float bpm) {
    Sequence& s = currentSequence();
    const float stored = std::clamp(bpm, SEQ_BPM_MIN, SEQ_BPM_MAX);
    // The tempo it already has is no edit (a held BPM pot asks for it again).
    if (liveLoad(s.BPM) == stored) return;
    liveStore(s.BPM, stored);
    liveStore(s.modified, true);
}

bool Sequencer::keyTransposeActive() const {
    return playing_ && settings_.transposeOn.load() && settings_.recordMode.load() == 0;
}

void Sequencer::setKeyTranspose(int semitones) {
    transpose_ = semitones;
    rescheduleAll_ = true;
}

void Sequencer::editLength(SequenceLengthEdit edit) {
    switch (edit) {
        case SequenceLengthEdit::Halve:
        case SequenceLengthEdit::HalveAndClear:
            if (!playing_) {
                if (edit == SequenceLengthEdit::Halve) {
                    halveSteps(currentSequence(), false, TimbreFilter{});
                    moveToPosition(positions_[0]);
                } else {
                    halveLength();
                    moveToPosition(positions_[0]);
                }
            } else {
                (edit == SequenceLengthEdit::Halve ? halveAtEnd_ : halveClearAtEnd_) = true;
                playNextStep();
            }
            break;
        case SequenceLengthEdit::Double:
            doubleLength(false);
            break;
        case SequenceLengthEdit::DoubleAndCopy:
            doubleLength(true);
            break;
    }
}
