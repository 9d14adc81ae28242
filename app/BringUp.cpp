#include "app/BringUp.h"

namespace app {

void bringUp(bool /*useTimerIrq*/) {
    // Nothing to bring up yet on the host: the subsystems arrive one by one.
}

}  // namespace app
