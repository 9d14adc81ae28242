/*
 * Hands each library to a worker thread; started_ makes join wait once per start and return at
 * once otherwise.
 */
#include "app/Loaders.h"

#include <sched.h>

#include "platform/Threads.h"
#include "sequencer/Sequencer.h"
#include "storage/PatchLoader.h"

namespace app {

void Loaders::start(storage::PatchManager& patches, Sequencer& sequencer) {
    patchThread_ = platform::startThread(
        {"load-patch-thread", SCHED_OTHER, 0, 0, 65536, "pthread_setstacksize()"},
        &storage::loadPatchesWorker, &patches);
    // Kept as a member because the new thread gets its address and may read it after start
    // returns.
    seqJob_ = {&sequencer.seqManager(), &sequencer};
    seqThread_ = platform::startThread(
        {"load-seq-thread", SCHED_OTHER, 0, 1, 65536, "pthread_setstacksize()"}, &loadSeqsWorker,
        &seqJob_);
    started_ = true;
}

void Loaders::join() {
    if (!started_) return;
    pthread_join(patchThread_, nullptr);
    pthread_join(seqThread_, nullptr);
    started_ = false;
}

}  // namespace app
