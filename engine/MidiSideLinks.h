// The MIDI side as the engine reaches it: arpeggiator, sequencer, note router and MIDI router,
// each through its small interface, with stand-ins that only keep what they are told until the
// bring-up connects the real ones.
#pragma once

#include <algorithm>

#include "contracts/ArpeggiatorControl.h"
#include "contracts/RouterControl.h"
#include "contracts/SequencerControl.h"

struct MidiSideLinks {
    ArpeggiatorControl& arpeggiator;
    SequencerControl& sequencer;
    NoteRouterControl& noteRouter;
    MidiRouterControl& midiRouter;
};

// Stand-ins: an engine without a MIDI side (tests of the engine alone, the first moments of the
// bring-up) applies its elements all the same.
class IdleArpeggiator : public ArpeggiatorControl {
  public:
    ArpSettings& settings() override { return settings_; }
    bool divisionLocked() const override { return false; }
    int setDivisionValue(float, bool) override { return 0; }
    int setDivisionType(int, bool) override { return 0; }
    void restartRunState() override {}

  private:
    ArpSettings settings_;
};

class IdleSequencer : public SequencerControl {
  public:
    SequencerSettings& settings() override { return settings_; }
    bool divisionLocked() const override { return false; }
    int setDivisionValue(float) override { return 0; }
    int setDivisionType(int) override { return 0; }
    void setSequenceSetting(SequenceSetting, float) override {}
    bool running() const override { return settings_.playRequest.load(); }
    void stepInputPressed(bool) override {}
    void stepInputReleased() override {}
    int recordState() const override { return settings_.recordMode.load(); }
    void setRecordState(int state) override { settings_.recordMode.store(std::clamp(state, 0, 2)); }
    void snapshotSteps() override {}
    bool restoreSnapshot() override { return false; }

  private:
    SequencerSettings settings_;
};

class IdleNoteRouter : public NoteRouterControl {
  public:
    void setPanelTimbre(int) override {}
    void setKeyboardMode(int) override {}
    void setSplitPoint(int) override {}
    void setKeyTranspose(int, bool) override {}
    void setMultiMode(bool) override {}
    void setInputChannels(int, int) override {}
};

class IdleMidiRouter : public MidiRouterControl {
  public:
    void requestTempo(float) override {}
    void requestPanic() override {}
    bool followsPanelTempo() const override { return true; }
};
