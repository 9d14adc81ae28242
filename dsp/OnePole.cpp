#include "dsp/OnePole.h"

namespace Orvo {

OnePole::OnePole() : Filter(24000) {}

}  // namespace Orvo
