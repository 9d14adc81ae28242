#include "app/StaticConstruction.h"

#include "dsp/CurveTables.h"

namespace app {
namespace {

// Each step completes before the next; the curve tables come first because later objects'
// constructors may read them.
struct StaticConstructionPass {
    StaticConstructionPass() {
        buildCurveTables();
        done = true;
    }
    bool done = false;
};

const StaticConstructionPass gPass;

}  // namespace

bool staticConstructionDone() {
    return gPass.done;
}

}  // namespace app
