// The parameter pages behind the MORE buttons, the MIDI and CV pages: each stands as its base
// until its rows are built; their titles, MORE buttons and soft buttons are in UiScreenTable.
#pragma once

#include "ui/UiScreenMoreBase.h"

namespace ui {

class UiScreenLfo1More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenLfo2More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenPitchLfoMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenModOscMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenOsc1More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenOsc2More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenAssignMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenClockMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenMixerMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenArpMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenSeqMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenFiltersMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenVcfEgMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenVcaEgMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenVoiceControlMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenChordMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenVcaMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenDelayMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenOutputMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenGlobalLfo1More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenGlobalLfo2More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenGlobalEg1More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenGlobalEg2More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenMidi : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenCv : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

}  // namespace ui
