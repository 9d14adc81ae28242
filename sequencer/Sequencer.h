// The step sequencer: 16 banks of 16 sequences, the command mailbox, playback against the
// musical clock, recording, the editing services and the scheduling of step notes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "contracts/EngineClock.h"
#include "contracts/SequencerControl.h"
#include "contracts/SpscQueue.h"
#include "midi/ClockDivider.h"
#include "midi/MidiScheduler.h"
#include "midi/SequencerLink.h"
#include "sequencer/PianoRoll.h"
#include "sequencer/PlayPosition.h"
#include "sequencer/SeqManager.h"
#include "sequencer/SeqRandom.h"
#include "sequencer/SequenceRecords.h"
#include "sequencer/StepEdits.h"

// Mailbox commands; the numbers are what the screens post.
enum class SeqCommand : int {
    None = 0,
    Load = 1,
    LoadAtEnd = 2,
    CopySequence = 3,
    LoadAndCopy = 4,
    SwapSequences = 5,
    CopyBank = 6,
    SwapBanks = 7,
    SelectAndPaste = 8,
    PasteAsSaved = 9,
};

// One entry of the table of recently scheduled notes (the live erase and gesture passes).
struct ScheduledNote {
    std::uint8_t tag = 0;
    std::uint32_t due = 0;
    PlayPosition position{-1, 0, 0, 0};
    int slot = 0;
};

// Threads: playback, the mailbox, recording and length edits run on the MIDI router thread.
// Other threads write only the atomics of settings() and the mailbox; the screens edit steps of
// the records in place (whole 32-bit fields), as the stored format is read by playback.
class Sequencer : public SequencerLink, public SequencerControl {
  public:
    static constexpr int WINDOW = 9;  // the current position and the eight that follow
    static constexpr int SCHEDULED_NOTES = 24;
    static constexpr int INPUT_SOURCES = 4;

    explicit Sequencer(MidiScheduler& scheduler);
    Sequencer(const Sequencer&) = delete;
    Sequencer& operator=(const Sequencer&) = delete;

    // --- Records ---
    SeqBanks& banks() { return banks_; }
    const SeqBanks& banks() const { return banks_; }
    Sequence& currentSequence() { return banks_[currentBank_].sequences[currentSeq_]; }
    const Sequence& savedCurrent() const { return savedCurrent_; }
    Sequence& preparedSequence() { return preparedSequence_; }
    int currentBank() const { return currentBank_; }
    int currentSeq() const { return currentSeq_; }
    // A copy: the router names the sequences it loads, the UI pump renames the loaded one.
    std::string currentName() const;
    int namedSeq() const { return namedSeq_; }
    int namedBank() const { return namedBank_; }
    // After the library was read: the current slot counts as saved.
    void takeCurrentAsSaved();

    // --- The sequence library ---
    SeqManager& seqManager() { return *seqManager_; }
    void renameBank(int bank, const std::string& name);
    // Also renames the sequence shown as loaded when it is that one.
    int renameSequence(int bank, int slot, const std::string& name);

    // --- Bring-up ---
    void setClockTickCallback(std::function<void()> f) { clockTickCallback_ = std::move(f); }
    void setLoadPatchCallback(std::function<void(int, int)> f) {
        loadPatchCallback_ = std::move(f);
    }
    void setSeqLoadedCallback(std::function<void()> f) { seqLoadedCallback_ = std::move(f); }
    void setStopCallbacks(std::function<void()> sequenceStop,
                          std::function<void()> midiStop) override;
    // Where the stored name of (bank, slot) comes from; the library's names unless replaced.
    void setNameLookup(std::function<std::string(int, int)> f) { nameLookup_ = std::move(f); }
    // The engine's clock record, told the steps per quarter note at every division selected.
    void setEngineClock(EngineClock* clock) { engineClock_ = clock; }
    void setPianoRoll(PianoRollModel* model) { pianoRoll_ = model; }
    // A screen showing a piano roll hands its model over (UI pump thread; null: none). The
    // router takes it at its next pass and fills all nine rows, so only the router writes it.
    void requestPianoRoll(PianoRollModel* model) {
        pianoRollOffer_.store(model, std::memory_order_relaxed);
        pianoRollOffered_.store(true, std::memory_order_release);
    }

    // --- Mailbox (any thread) ---
    void postCommand(SeqCommand command, std::array<int, 4> args = {0, 0, 0, 0});
    int pendingCommand() const;
    // A change waits for the end of the playing sequence (router writes, screens read), and
    // the index of the sequence it changes to.
    bool changePending() const { return loadAtEndPending_.load(std::memory_order_acquire); }
    int pendingSeq() const { return pendingSeq_.load(std::memory_order_relaxed); }
    // The screens' and program change's way of choosing a sequence: Load, or LoadAtEnd while
    // playing, with (bank, seq) as arguments 2 and 3 and argument 0 RECALL_LOCK when the
    // sequence's locked patch is to be recalled as it loads.
    static constexpr int RECALL_LOCK = 1;
    void selectSequence(int bank, int seq, bool patchLock);

    // --- Settings written by the engine and UI threads ---
    SequencerSettings& settings() override { return settings_; }

    // --- Engine thread: the parameter pass (router-thread work is requested, not done) ---
    bool divisionLocked() const override { return forceSixteenthFlag_.load(); }
    int setDivisionValue(float value) override;
    int setDivisionType(int type) override;
    void setSequenceSetting(SequenceSetting setting, float value) override;
    // Drops the settings and the division posted but not yet taken (the start-up's first pass
    // must not overwrite the sequences the library loaded).
    void discardPostedSettings() {
        postedSettingMask_.store(0);
        divisionValueRequest_.store(false);
        divisionTypeRequest_.store(false);
    }
    bool running() const override { return settings_.playRequest.load(); }
    void stepInputPressed(bool backward) override { handleStepInput(backward ? 1 : 0); }
    void stepInputReleased() override;
    int recordState() const override { return settings_.recordMode.load(); }
    void setRecordState(int state) override;
    bool restoreSnapshot() override { return undoRecording(); }

    // --- Router thread: musical time and transport ---
    void update(std::uint32_t tick) override;
    void startTransport(std::uint32_t startTick) override;
    void continueTransport() override { settings_.playRequest.store(true); }
    void stopTransport() override { settings_.playRequest.store(false); }
    bool isPlaying() const override { return playing_; }
    const ClockDivider& divider() const override { return clockDivider_; }
    // The start-up's reset and fresh-start request, before the router thread runs.
    ClockDivider& divider() { return clockDivider_; }
    void setForceSixteenth(bool forced) override;
    void setStepClockPulse(bool on) override { stepClockPulse_ = on; }
    bool takeTempoChanged() override;
    float sequenceTempo() const override;
    void storeTempo(float bpm) override;
    void editLength(SequenceLengthEdit edit) override;
    void selectSequenceFromMidi(int bank, int program) override {
        selectSequence(bank, program, false);
    }
    bool keyTransposeActive() const override;
    void setKeyTranspose(int semitones) override;
    void setCancelTag(std::uint8_t tag) override { cancelTag_ = tag; }

    // --- Positions ---
    int setPlayPosition(int step, int sequence, int chainIndex, int code);
    int resetPlayPosition();
    int playNextStep();
    // Makes p current and recomputes the eight positions after it.
    void moveToPosition(PlayPosition p);
    const std::array<PlayPosition, WINDOW>& positions() const { return positions_; }

    // --- Scheduling ---
    void playStepNotes(PlayPosition p, int beat);
    bool cancelTaggedNote(int tag);
    const std::array<ScheduledNote, SCHEDULED_NOTES>& scheduledNotes() const {
        return scheduledNotes_;
    }

    // --- Recording ---
    void recordNoteOn(int note, int velocity, int source, int timbre) override;
    void recordNoteOff(int note, int source) override;
    void recordParameter(int parameter, int value) override;
    void clearRecordingKeys() override;

    // --- Editing services ---
    void handleStepInput(int back);
    DivisionChoice stepOnce(int forward);
    void toggleNote(int step, int slot, int lane);
    void applyGestureValue(int targets);
    // A gesture column released on the screen (UI pump thread): the router applies the gesture
    // value with these targets at its next pass when it is stopped, as only it moves the play
    // position; a request met by a playing sequencer is dropped.
    void requestGestureApply(int targets) { gestureApplyRequest_.fetch_or(targets); }
    void rebuildPianoRoll();
    void snapshotSteps() override;
    bool undoRecording();
    bool undoValid() const { return undoValid_.load(); }
    void doubleLength(bool copyExisting);
    void halveLength();

    // --- The step page (UI pump thread) ---
    // The play position's step and chain entry as of the router's last pass.
    int playStep() const { return shownPlayStep_.load(std::memory_order_acquire); }
    int playChainEntry() const { return shownChainEntry_.load(std::memory_order_acquire); }
    // Asks the router to move the play position to a step (taken at its next pass).
    void requestPlayPosition(int step, int chainEntry);
    // A step edit made while not recording: the recording copy is not taken again.
    void markStepEdited() {
        if (settings_.recordMode.load() == 0) undoValid_.store(false);
    }

  private:
    // The walk state (directions, random marks) after each window position was computed, so a
    // window recomputed from one of its positions walks the same way.
    struct WalkState {
        bool stepUp = true;
        bool chainUp = true;
        std::uint64_t usedSteps = 0;
        std::uint8_t chainUsed = 0;
    };
    Sequence& seqAt(int index) { return banks_[currentBank_].sequences[index & 15]; }
    SeqBankSettings& bankSettings() { return banks_[currentBank_].settings; }
    int chainCount();
    void cutChain();
    bool chaining() const;
    TimbreFilter editFilter() const;
    // The screens read and set the flag too.
    void markModified(Sequence& s) {
        std::atomic_ref<bool>(s.modified).store(true, std::memory_order_relaxed);
    }

    // Mailbox.
    void runCommand();
    void exchange(Sequence& x, Sequence& y);
    void loadSequence(int bank, int seq) { loadSequence(bank, seq, bank, seq, false); }
    void loadSequence(int bank, int seq, int nameBank, int nameSeq, bool recallLock = false);
    // (bank, seq) becomes the named position, with the stored name of (nameBank, nameSeq).
    void nameCurrent(int bank, int seq, int nameBank, int nameSeq);
    void reselectDivision();
    void loadPending();

    // Positions.
    PlayPosition nextPosition(PlayPosition p, bool forward);
    PlayPosition endOfSequence(PlayPosition p, bool forward);
    int randomStart(const Sequence& s);
    int startStep(const Sequence& s, bool forward);
    void selectDivisionFor(const Sequence& s);
    void moveTo(PlayPosition p);
    PlayPosition resolvePosition(int step, int chainIndex);
    // Makes a position current again, walking on from the window's state when it is in it.
    void resumeAt(int step, int chainIndex);
    WalkState saveWalk() const { return {stepUp_, chainUp_, usedSteps_, chainUsed_}; }
    void restoreWalk(const WalkState& w);
    int midpointOfNextBeats() const;
    void stepForward();
    void stopPlayback();
    void handlePositionCode();
    void resolveAndReschedule();
    void removePending();
    void rescheduleWindow();

    // Scheduling.
    std::uint32_t beatTick(int beat) const;
    int period() const;
    void scheduleTagged(const SeqNote& n, int slot, std::uint32_t time, std::uint8_t tag);
    int playedPitch(const SeqNote& n) const;
    void sortScheduled();

    // Recording.
    void startStopRecording();
    void placeNote(int index, int note, int velocity, int offset, int timbre, int source,
                   bool live);
    void writeRecordedParameter(Sequence& s, int step, int parameter, int value);
    void clearStepForRecording(SeqStep& step, int timbre);

    // Live passes.
    void erasePass(bool beatHandledNow);
    bool gesturePass(bool beatHandledNow);
    void placePitchGesture(Sequence& s, SeqStep& step);
    void stepInputWhileStopped(bool forward);
    void pianoRollRow(int row);

    // Records and storage.
    PianoRollModel* pianoRoll_ = nullptr;  // router thread
    std::atomic<PianoRollModel*> pianoRollOffer_{nullptr};
    std::atomic<bool> pianoRollOffered_{false};  // UI writes, router takes
    MidiScheduler* scheduler_;
    EngineClock* engineClock_ = nullptr;
    std::function<void()> clockTickCallback_ = [] {};
    std::function<void(int, int)> loadPatchCallback_ = [](int, int) {};
    std::function<void()> seqLoadedCallback_ = [] {};
    std::function<void()> midiStopCallback_ = [] {};
    std::function<void()> seqStopCallback_ = [] {};
    std::unique_ptr<SeqManager> seqManager_;
    std::function<std::string(int, int)> nameLookup_;
    std::uint32_t currentTick_ = 0;
    SeqBanks banks_{};
    Sequence savedCurrent_{};
    // The current name and the named position change together under it, so a load on the
    // router and a rename on the UI pump each take the other's whole result; held only while
    // a name is copied.
    mutable std::mutex nameMutex_;
    std::string currentName_;
    Sequence preparedSequence_{};
    Sequence swapScratch_{};  // router thread
    // One word holds a whole post (code, arguments, post number), so two posting threads and
    // the router's take never mix one post's arguments with another's code; the post number
    // keeps a post made while the router runs the previous one from being cleared with it.
    std::atomic<std::uint64_t> command_{0};
    std::atomic<std::uint32_t> postCount_{0};
    // The router writes the current and named positions; the screens read them whole.
    std::atomic<int> currentBank_{0};
    std::array<SeqStep, SEQ_STEP_COUNT> stepSnapshot_{};
    std::atomic<int> currentSeq_{0};
    std::atomic<int> namedSeq_{0};
    std::atomic<int> namedBank_{0};

    SequencerSettings settings_;
    SeqRandom random_;

    // Playback (router thread).
    std::array<PlayPosition, WINDOW> positions_{};
    std::array<WalkState, WINDOW> walk_{};
    int windowBank_ = 0;  // bank the window was computed in
    bool playing_ = false;
    bool chainActive_ = false;
    std::uint8_t chainUsed_ = 0;  // bit per chain entry played in random order
    bool stepUp_ = true;
    bool chainUp_ = true;
    std::uint64_t usedSteps_ = 0;  // bit per step played in random direction
    std::atomic<bool> loadAtEndPending_{false};
    // The change that waits, as the router took it from its LoadAtEnd post (router writes).
    std::atomic<int> pendingBank_{0};
    std::atomic<int> pendingSeq_{0};
    bool pendingLock_ = false;
    bool halveAtEnd_ = false;
    bool halveClearAtEnd_ = false;
    bool force16th_ = false;
    int transpose_ = 0;
    std::uint8_t noteTag_ = 1;
    std::uint8_t cancelTag_ = 0;
    bool tempoChanged_ = false;
    bool stepClockPulse_ = false;
    int midpointTick_ = 0;
    bool beatHandled_ = false;
    bool started_ = false;
    bool skipMidpoint_ = false;
    // From a transport start to its first midpoint the current step waits for the beat after
    // the start beat, though that beat counts as handled.
    bool beforeFirstMidpoint_ = false;
    int startTick_ = 0;
    bool rescheduleAll_ = false;
    bool refreshPositions_ = false;
    ClockDivider clockDivider_;

    // Recording (router thread).
    bool recording_ = false;
    int slotCursor_ = 0;
    bool stepNoteRecorded_ = false;
    int heldCount_ = 0;
    int laneCursor_ = 0;
    struct RecordingNote {
        std::int64_t start = -1;
        PlayPosition position{-1, 0, 0, 0};
        int slot = 0;
    };
    std::array<std::array<RecordingNote, INPUT_SOURCES>, 128> recordingNotes_{};

    // Editing.
    std::atomic<bool> undoValid_{false};
    bool pitchGestureDone_ = false;
    std::atomic<bool> gestureStepPending_{false};  // UI thread sets, router takes
    std::atomic<int> gestureApplyRequest_{0};      // UI thread sets, router takes
    // The step page's play-position request (step, chain entry << 8; -1 none): UI writes,
    // router takes. The position the router last had: router writes, UI reads.
    std::atomic<int> positionRequest_{-1};
    std::atomic<int> shownPlayStep_{0};
    std::atomic<int> shownChainEntry_{0};
    void takeStepPageRequests();
    std::array<ScheduledNote, SCHEDULED_NOTES> scheduledNotes_{};

    // The engine thread's division changes: values first, their request flags last.
    void takeDivisionRequests();
    void selectDivision(const Sequence& s);
    std::atomic<float> postedValue_{0.0f};
    std::atomic<int> postedType_{0};
    std::atomic<float> divisionValue_{0.0f};  // the playing sequence's, written by the router
    std::atomic<int> divisionType_{0};
    std::atomic<bool> divisionValueRequest_{false};
    std::atomic<bool> divisionTypeRequest_{false};
    std::atomic<bool> forceSixteenthFlag_{false};  // router writes, engine reads

    // The engine thread's current-sequence settings: values first, then their bit in the mask;
    // the router takes them at its next tick.
    void takeSequenceSettings();
    static constexpr auto SEQUENCE_SETTINGS = static_cast<std::size_t>(SequenceSetting::Count);
    std::array<std::atomic<float>, SEQUENCE_SETTINGS> postedSettings_{};
    std::atomic<std::uint32_t> postedSettingMask_{0};

    // The notes a stopped step input started (router writes, then raises the flag; the engine
    // takes them at the button's release). Each word: bit 31 set, channel, pitch, velocity.
    void keepStepInputNotes(const SeqStep& step, std::uint8_t tag);
    void drainReleases();
    std::array<std::atomic<std::uint32_t>, SEQ_SLOT_COUNT> stepInputNotes_{};
    std::atomic<std::uint8_t> stepInputTag_{0};
    std::atomic<bool> stepInputNotesPending_{false};
    // Note-offs of the step input's release: the engine thread pushes, the router drains.
    SpscQueue<MidiScheduler::Event, 16> releaseQueue_;
};
