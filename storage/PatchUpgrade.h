// What older patch documents lack, and the value corrections their versions need.
#pragma once

#include <vector>

#include "elements/PatchKeyTable.h"

namespace storage {

// The keys added by the upgrade of a document of this version, in the order they are added.
std::vector<const char*> keysMissingFrom(int version);

// Resets the element to its default; a per-timbre element resets timbre A and timbre B, each
// to its own default, whatever the edit timbre.
void resetEntryToDefault(const ParamEntry& entry);

// Applies the stored-value corrections of every version step from this version on.
void applyCorrections(const PatchKeyTable& keys, int version, int slot);

// False when a document of version 5 or lower uses a filter order other than the first.
bool filtersOrderAcceptable(const PatchKeyTable& keys, int version, int slot);

}  // namespace storage
