#include "app/BringUp.h"

#include "dsp/LookupTables.h"

namespace app {

void bringUp(bool /*useTimerIrq*/) {
    // First step: the lookup tables, before any thread that reads them exists.
    buildLookupTables();
}

}  // namespace app
