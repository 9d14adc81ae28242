// Apply steps of the arpeggiator switch and the sequencer's settings: each tells the user
// interface (port 5) or the router (port 2) and copies the value into the sequencer.
#pragma once

#include "engine/ParameterApply.h"

namespace apply_steps {

// "ARP ON", per timbre, to the router.
void arpOn(ApplyContext& context);
// "TRANSPOSE", "RESET ON STOP".
void seqPlaySettings(ApplyContext& context);
// "REC TIME QUANT", "GATE LNGTH REC".
void seqRecordSettings(ApplyContext& context);
// "LIVE REC MODE".
void seqLiveRecMode(ApplyContext& context);
// The panel's edited timbre (A, B or both under linked edit), every pass.
void seqEditTimbre(ApplyContext& context);
// "REC PITCH QUANT".
void seqRecPitchQuant(ApplyContext& context);
// "SEQ RESET".
void seqReset(ApplyContext& context);
// "SWING".
void seqSwing(ApplyContext& context);
// "SEQ LENGTH", "SEQ DIRECTION".
void seqLengthAndDirection(ApplyContext& context);
// "DEFAULT GATE", "DEFAULT VEL": to the user interface and the sequencer.
void seqDefaults(ApplyContext& context);
// "SEQ TIME QUANT", "SCALE", "ROOT".
void seqScaleSettings(ApplyContext& context);
// "NOTE PROB RNGE POLARITY", "GESTURE".
void seqProbAndGesture(ApplyContext& context);
// "SEQ CHAIN DIR", "ADV QUANT", "SEQ CHANGE".
void seqChainSettings(ApplyContext& context);

}  // namespace apply_steps
