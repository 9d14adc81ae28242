// The single owner of the control elements: edit-timbre selection, change callback, period count.
#pragma once

#include <cstdint>
#include <functional>

#include "elements/GlobalToggle.h"
#include "elements/IncDec.h"

class Localizer;
class BaseElement;
class PanelState;

// Registers the panel state under construction before any member element is built, so every
// element finds its panel state without taking it as an argument.
class PanelStateRegistration {
  protected:
    explicit PanelStateRegistration(PanelState* self);
    ~PanelStateRegistration();

  private:
    PanelState* self_;
};

class PanelState : private PanelStateRegistration {
  public:
    PanelState();
    virtual ~PanelState();
    PanelState(const PanelState&) = delete;
    PanelState& operator=(const PanelState&) = delete;

    // The most recently built panel state that still exists (null before the first).
    static PanelState* current();

    Localizer* localizer_;
    // Called by every element change with the element; never empty.
    std::function<void(BaseElement*)> changedElementCallback_;

    // Timbre-less element operations act on both timbres while this is set.
    bool linkedEdit_ = false;
    // The timbre shown and edited: 0 A, 1 B.
    int displayTimbre_ = 0;

    // Soft takeover mode of the panel pots: "ABSOLUTE", "RELATIVE", "PASS THRU".
    GlobalVirtualIncDec knobMode;
    // The SHIFT button; fine editing and pot offsets while it is on.
    GlobalLatchingPanelToggle shiftButton;

    // The platform driver's period count, written by the engine thread every period.
    std::int32_t periodCount_ = 0;
};
