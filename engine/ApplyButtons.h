// Apply steps of the panel's buttons: forwarders to the user interface's callbacks, the MORE
// and program buttons, the assign buttons that offer a modulation source, and PANEL.
#pragma once

#include "engine/ParameterApply.h"

namespace apply_steps {

// "ENTER", "MIDI", "CV", "MENU", "TUNING", "SAVE", "COPY".
void panelButtons(ApplyContext& context);
// "ENTER", "MENU", "SAVE" and the back button one by one, for the CV-calibration cycle.
void enterButton(ApplyContext& context);
void menuButton(ApplyContext& context);
void saveButton(ApplyContext& context);
void backButton(ApplyContext& context);
// "SOFT0" .. "SOFT3".
void softButtons(ApplyContext& context);
// The assign buttons of LFO 1, LFO 2 and the pitch LFO.
void lfoAssignButtons(ApplyContext& context);
// The modulation-source assign buttons, from "VCF EG ASSIGN" to global envelope 2's.
void sourceAssignButtons(ApplyContext& context);
// Section MORE buttons, page, compare, init, back, chord learn and program-state buttons.
void pageButtons(ApplyContext& context);
// The 16 program/step buttons, in index order; each passes its index on.
void progStepButtons(ApplyContext& context);
// "PANEL": holds the current sound aside in slot 257 and brings it back; the pass's last step.
void panelButton(ApplyContext& context);

}  // namespace apply_steps
