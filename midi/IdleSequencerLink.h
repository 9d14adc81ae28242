// A sequencer that never plays: the router's sequencer until the step sequencer is attached.
#pragma once

#include "midi/SequencerLink.h"

// Keeps a real ClockDivider running while every playing, editing and recording request is ignored.
// update() advances the divider and startTransport() puts its beat 0 on the start tick, so
// divider() gives a live beat grid although isPlaying() stays false. The tempo is a fixed 120 and
// is never reported as changed. Stop callbacks handed in are dropped, so stopTransport() does not
// run them.
class IdleSequencerLink : public SequencerLink {
  public:
    void update(std::uint32_t tick) override { divider_.tick(static_cast<int>(tick)); }
    const ClockDivider& divider() const override { return divider_; }
    bool isPlaying() const override { return false; }
    void startTransport(std::uint32_t startTick) override {
        divider_.reset(static_cast<int>(startTick));
    }
    void continueTransport() override {}
    void stopTransport() override {}
    void setForceSixteenth(bool) override {}
    void setStepClockPulse(bool) override {}
    bool takeTempoChanged() override { return false; }
    float sequenceTempo() const override { return 120.0f; }
    void storeTempo(float) override {}
    void editLength(SequenceLengthEdit) override {}
    void selectSequenceFromMidi(int, int) override {}
    void recordNoteOn(int, int, int, int) override {}
    void recordNoteOff(int, int) override {}
    void recordParameter(int, int) override {}
    void clearRecordingKeys() override {}
    bool keyTransposeActive() const override { return false; }
    void setKeyTranspose(int) override {}
    void setCancelTag(std::uint8_t) override {}
    void setStopCallbacks(std::function<void()>, std::function<void()>) override {}

  protected:
    ClockDivider divider_;
};
