// The patch document: writing a slot or the live values, reading into a slot, upgrading.
#pragma once

#include <libconfig.h++>

#include <string>

#include "elements/PatchKeyTable.h"
#include "storage/LibraryDocument.h"

namespace storage {

// Version of every patch document written now.
inline constexpr int PATCH_VERSION = 14;
// Stored selector value of a name the element does not know; no element accepts it.
inline constexpr std::uint8_t UNKNOWN_CHOICE = 255;

// Adds the key's group to parent and fills it. With fromSlot the values come from the stored
// values of sourceSlot; otherwise the live values are written and also stored into
// targetSlot.
void writePatchValues(const PatchKeyTable& keys, const char* key, const ParamEntry& entry,
                      libconfig::Setting& parent, int sourceSlot, int targetSlot, bool fromSlot);

// Clears the document and writes "Version" and every key of the table in table order.
void writePatchDocument(const PatchKeyTable& keys, libconfig::Config& doc, int sourceSlot,
                        int targetSlot, bool fromSlot);

// Reads the document into the slot's stored values; false when it is not a usable patch (the
// slot then holds what was read so far), with the reason in why when given ("no setting
// \"glide\"", "out of range at \"arpRange\"", ...). An older version is upgraded in memory.
bool loadPatch(const PatchKeyTable& keys, libconfig::Config& doc, int slot,
               std::string* why = nullptr);
// As above from a document read for loading; a fast-read document is left as read (what an
// upgrade adds is kept apart), so the values end up exactly as from libconfig's tree.
bool loadPatch(const PatchKeyTable& keys, LoadedDocument& doc, int slot,
               std::string* why = nullptr);

// Adds, with the element's default, every key a document of that version lacks; the
// defaults are stored into the slot too.
void upgradePatch(const PatchKeyTable& keys, int version, libconfig::Setting& root, int slot);

}  // namespace storage
