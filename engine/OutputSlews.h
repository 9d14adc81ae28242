// Output slews of the global levels and the global output frame with the two CV outputs.
#pragma once

#include <cstdint>

#include "contracts/CalibrationData.h"
#include "engine/EngineContext.h"

// Word of a CV output value through its three-point calibration: 1 gives 0, 0 gives 32767 and
// -1 gives 65535 with the default triple {-1, 0, 1}.
std::uint16_t cvOutputWord(float value, const CvCalibration& cal);

// One frame: steps the eight slews, records them in slewedOutputs_ and writes the frame's record
// of the global output frame into controlCurrent_ (when mapped). Frames outside 0..23 are ignored.
void stepOutputSlews(EngineContext& engine, int frame);
