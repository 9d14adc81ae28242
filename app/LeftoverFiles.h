// The clean-up at start of what an ended process left half done.
#pragma once

namespace app {

// Removes the temporary files of writes that a kill or power cut ended before their rename,
// from every folder the system writes its files in. The files they were to replace are whole.
void removeLeftoverTemporaries();

}  // namespace app
