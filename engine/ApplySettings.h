// Apply steps of the clock and MIDI settings: each tells the user interface (port 5) and,
// where the router needs it, the MIDI router (port 2); a few also set an engine field.
#pragma once

#include "engine/ParameterApply.h"

namespace apply_steps {

// "MIDI START/STOP OUT", "MIDI CLOCK OUT".
void midiClockOutSettings(ApplyContext& context);
// "CLOCK SOURCE", "ARP START/STOP IN".
void clockSourceSettings(ApplyContext& context);
// "SEQ START/STOP IN".
void seqStartStopIn(ApplyContext& context);
// "CLOCK IN PPQN".
void clockInPpqn(ApplyContext& context);
// "KEYBOARD MIDI OUT CHANNEL", "LHC MIDI OUT CHANNEL".
void midiOutChannels(ApplyContext& context);
// "MULTI MODE", "MIDI IN CHANNEL", "MULTI IN B CHANNEL".
void midiInSettings(ApplyContext& context);
// "SEQ PGM CHNG CHANNEL" .. "RECEIVE PGM CHNG".
void midiFilterSettings(ApplyContext& context);
// "SUSTAIN IN POLARITY".
void sustainInPolarity(ApplyContext& context);
// "CLOCK IN MODE", "CLOCK OUT SOURCE", "INT CLOCK DIV".
void clockSettings(ApplyContext& context);
// "HOLD", per timbre, to the router.
void hold(ApplyContext& context);
// "SHOW PARAM CHANGES", "PARAM CHANGE TIME", "KNOB MODE".
void uiSettings(ApplyContext& context);

}  // namespace apply_steps
