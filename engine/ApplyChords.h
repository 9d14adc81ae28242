// Apply steps of the chord memory: per-key chords on or off, the key map, and the chord-learn
// screen's two requests (make a chord of the learned keys, clear the key map).
#pragma once

#include "engine/ParameterApply.h"

namespace apply_steps {

// "CHORD KEY".
void chordKey(ApplyContext& context);
// "KEY MAP".
void keyMap(ApplyContext& context);
// The learned keys become the chord.
void chordStagingAccept(ApplyContext& context);
// The current key map is cleared and saved.
void chordKeyMapClear(ApplyContext& context);

}  // namespace apply_steps
