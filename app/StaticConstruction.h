// The static construction pass: the long-lived tables and objects built before main, in order.
#pragma once

namespace app {

// True once the pass has run (it runs as a static initialiser of the program).
bool staticConstructionDone();

}  // namespace app
