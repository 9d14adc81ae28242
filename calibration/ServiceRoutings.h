// Hands the engine the routings its calibration and test cycles apply.
#pragma once

class PylonSoundengine;

namespace calibration {

// Before the engine thread starts: the routing of every calibration kind, "init voice" for
// the kinds above, and "vx-start" on every voice of the test mode.
void installServiceRoutings(PylonSoundengine& engine);

}  // namespace calibration
