/*
 * Constructs the DC blocker, handing its base a fixed 24000 rate.
 */
#include "dsp/BlockDC.h"

namespace Orvo {

BlockDC::BlockDC(float pole) : Filter(24000), pole_(pole) {}

}  // namespace Orvo
