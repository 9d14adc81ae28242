// Whether a flat tree reads exactly as libconfig's tree of the same text (checks the fast reader).
#pragma once

#include <libconfig.h++>

#include "storage/FlatDocument.h"

namespace storage {

// Same types, names, member order and values (floats bit for bit) all the way down.
bool sameSettings(const FlatSetting& flat, const libconfig::Setting& full);

}  // namespace storage
