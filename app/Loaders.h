// The start-up loaders: the patch library and the sequence library, read on their own threads
// while the hardware comes up.
#pragma once

#include <pthread.h>

#include "sequencer/SeqManager.h"

namespace storage {
class PatchManager;
}

namespace app {

class Loaders {
  public:
    // Starts "load-patch-thread" (CPU 0) then "load-seq-thread" (CPU 1); a failed start ends
    // the process naming the call.
    void start(storage::PatchManager& patches, Sequencer& sequencer);
    // Waits for the patch loader, then the sequence loader; safe to call twice.
    void join();

  private:
    SeqLoadJob seqJob_{};
    pthread_t patchThread_{};
    pthread_t seqThread_{};
    bool started_ = false;
};

}  // namespace app
