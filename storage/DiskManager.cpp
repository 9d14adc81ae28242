/*
 * Keeps a library of banks and items in step between folders on disk and parsed documents in
 * memory. Loading creates missing folders, settles the names and then parses the item files in
 * parallel; the later operations build their paths from those stored names. Changes that move
 * files touch the disk first and update names and documents only after that succeeds, undoing
 * earlier moves when a later one fails. Item names are changed under a mutex, since the parallel
 * load sets them from several threads.
 */
#include "storage/DiskManager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "platform/Folders.h"
#include "platform/RefusedFile.h"
#include "platform/ReplaceFile.h"
#include "storage/LibraryDocument.h"
#include "storage/LibraryFileName.h"
#include "storage/ParallelFor.h"
#include "storage/SdCard.h"

namespace fs = std::filesystem;

namespace storage {
namespace {

constexpr const char* BANK_EXTENSION = "bank";

// Indexes count from 0 but folder names from 1: index 0 gives "01" and 9 gives "10".
std::string twoDigits(int index) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", index + 1);
    return text;
}

// An error while looking counts as not there, and nothing is thrown.
bool exists(const std::string& systemPath) {
    std::error_code ec;
    return fs::exists(platform::hostPath(systemPath), ec);
}

bool isFolder(const std::string& systemPath) {
    std::error_code ec;
    return fs::is_directory(platform::hostPath(systemPath), ec);
}

// The card is opened for writing only if the folder is really missing.
void ensureFolder(const std::string& systemPath) {
    if (isFolder(systemPath)) return;
    SdWriteBracket writable;
    platform::makeFolders(platform::hostPath(systemPath));
}

// Entry names of a folder in directory order; false when it cannot be opened. Taken whole
// before any entry is renamed, so a rename never disturbs the walk.
bool listFolder(const std::string& systemPath, std::vector<std::string>& names) {
    std::error_code ec;
    fs::directory_iterator it(platform::hostPath(systemPath), ec);
    if (ec) return false;
    // An error in mid-walk ends the list early; the names found so far are kept and the call still
    // succeeds.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    return true;
}

bool validBank(int bank) {
    return bank >= 0 && bank < LIBRARY_BANKS;
}

bool validItem(int bank, int item) {
    return validBank(bank) && item >= 0 && item < LIBRARY_ITEMS;
}

int rename(const std::string& from, const std::string& to) {
    return platform::commands().rename(from, to) == 0 ? 0 : -1;
}

// Our own scratch folders; a leftover from a power cut is removed before reuse.
void removeIfPresent(const std::string& systemPath) {
    if (exists(systemPath)) platform::commands().removeRecursive(systemPath);
}

}  // namespace

// Each document starts as an empty configuration, so the pointers can be followed before anything
// is loaded. The default item names let itemFile give a usable path for items without a file. Bank
// names are set later, by loadBankName.
DiskManager::DiskManager(const LibraryLayout& layout) : layout_(layout), root_(layout.root) {
    for (auto& bankItems : items_) {
        for (Document& doc : bankItems) doc = std::make_unique<libconfig::Config>();
    }
    for (Document& doc : banks_) doc = std::make_unique<libconfig::Config>();
    for (auto& names : itemNames_) names.fill(layout_.defaultItemName);
}

DiskManager::~DiskManager() = default;

// A negative index gives bank00, which no real bank uses because they start at bank01. swapBanks
// parks a folder there.
std::string DiskManager::bankPath(int bank) const {
    return root_ + "/bank" + (bank < 0 ? std::string("00") : twoDigits(bank)) + "/";
}

std::string DiskManager::itemPath(int item, const std::string& bankFolder) const {
    return bankFolder + layout_.itemDirPrefix + twoDigits(item) + "/";
}

std::string DiskManager::itemName(int bank, int item) const {
    if (!validItem(bank, item)) return {};
    std::lock_guard<std::mutex> lock(itemNamesMutex_);
    return itemNames_[bank][item];
}

void DiskManager::setItemName(int bank, int item, const std::string& name) {
    std::lock_guard<std::mutex> lock(itemNamesMutex_);
    itemNames_[bank][item] = name;
}

std::string DiskManager::itemFile(int bank, int item) const {
    return itemPath(item, bankPath(bank)) + itemNames_[bank][item] + "." + layout_.itemExtension;
}

std::string DiskManager::bankFile(int bank) const {
    return bankPath(bank) + bankNames_[bank] + "." + BANK_EXTENSION;
}

std::string DiskManager::defaultBankName(int bank) {
    return "bank" + twoDigits(bank);
}

// For renaming and copying the folder itself rather than naming something inside it.
std::string DiskManager::folderWithoutSlash(int bank) const {
    std::string path = bankPath(bank);
    path.pop_back();
    return path;
}

// An external folder, if present, becomes the root for all later reads and writes too, not just
// for this load. The result is -1 when an item folder could not be listed; a refused document is
// only logged.
int DiskManager::loadLibrary(const std::string& externalRoot, const ItemReader& reader) {
    if (isFolder(externalRoot)) {
        root_ = externalRoot;
        std::printf("External load from %s...\n", externalRoot.c_str());
    }
    ensureFolder(root_);
    // Folders, names and renames one after the other; then the documents, which are
    // independent of each other, are parsed on every core.
    std::array<std::vector<std::string>, LIBRARY_BANKS * LIBRARY_ITEMS> candidates;
    int result = 0;
    for (int b = 0; b < LIBRARY_BANKS; ++b) {
        ensureFolder(bankPath(b));
        loadBankName(b);
        for (int i = 0; i < LIBRARY_ITEMS; ++i) {
            if (findItemFiles(b, i, candidates[b * LIBRARY_ITEMS + i]) != 0) result = -1;
        }
    }
    // Division and remainder undo the index b * LIBRARY_ITEMS + i from the loop above, so each
    // call works on one item's document. The reader runs inside these calls and must cope with
    // several at once.
    parallelFor(LIBRARY_BANKS * LIBRARY_ITEMS, [&](int n) {
        readFirstUsable(n / LIBRARY_ITEMS, n % LIBRARY_ITEMS, candidates[n], reader);
    });
    return result;
}

// The first matching file gives the bank its name, even if its content is refused; the refusal is
// logged and no other file is tried. Without a match the bank gets its default name and an empty
// file.
void DiskManager::loadBankName(int bank) {
    const std::string folder = bankPath(bank);
    std::vector<std::string> entries;
    listFolder(folder, entries);
    for (const std::string& entry : entries) {
        std::string name;
        if (matchLibraryFile(folder, entry, name, BANK_EXTENSION, BANK_NAME_LENGTH)) {
            bankNames_[bank] = name;
            std::string why;
            if (!readDocument(*banks_[bank], bankFile(bank), MAX_BANK_BYTES, &why)) {
                platform::logRefusedFile(bankFile(bank), why);
            }
            return;
        }
    }
    bankNames_[bank] = defaultBankName(bank);
    clearDocument(*banks_[bank]);
    // The bank's empty file, made through the one whole-file writer; whatever another hand put
    // at the name meanwhile (a file, a link, a pipe) is left as it is.
    std::error_code ec;
    const std::string host = platform::hostPath(bankFile(bank), platform::FinalLink::Keep);
    if (fs::symlink_status(host, ec).type() != fs::file_type::not_found) return;
    SdWriteBracket writable;
    platform::replaceFile(bankFile(bank), "");
}

// Collects all matching names, not just the first, so readFirstUsable has others to fall back on.
// The document is cleared here, which leaves an item without any file empty.
int DiskManager::findItemFiles(int bank, int item, std::vector<std::string>& names) {
    const std::string folder = itemPath(item, bankPath(bank));
    ensureFolder(folder);
    clearDocument(*items_[bank][item]);
    std::vector<std::string> entries;
    if (!listFolder(folder, entries)) return -1;
    for (const std::string& entry : entries) {
        std::string name;
        if (matchLibraryFile(folder, entry, name, layout_.itemExtension,
                             layout_.maxItemNameLength)) {
            names.push_back(std::move(name));
        }
    }
    return 0;
}

// Tries the candidates in order and stops at the first that parses and holds settings; each
// refused one is logged. If none will do, the item keeps the name it had. With a reader, the
// document is handed over to it and items_ is not filled.
void DiskManager::readFirstUsable(int bank, int item, const std::vector<std::string>& names,
                                  const ItemReader& reader) {
    const std::string folder = itemPath(item, bankPath(bank));
    for (const std::string& name : names) {
        const std::string file = folder + "/" + name + "." + layout_.itemExtension;
        if (reader) {
            auto doc = std::make_unique<LoadedDocument>();
            if (!readLoadedDocument(*doc, file, layout_.maxItemBytes)) {
                platform::logRefusedFile(file, doc->refusal);
                continue;
            }
            if (!holdsSettings(*doc)) {
                platform::logRefusedFile(file, NO_SETTINGS);
                continue;
            }
            // The name is set, and its lock released, before the reader runs, so the reader can
            // ask for itemName.
            setItemName(bank, item, name);
            reader(bank, item, std::move(doc));
            return;
        }
        libconfig::Config& doc = *items_[bank][item];
        std::string why;
        if (readDocument(doc, file, layout_.maxItemBytes, &why)) {
            // A file that parses but holds nothing is refused as well, which gives the next
            // candidate its chance.
            if (doc.getRoot().getLength() > 0) {
                setItemName(bank, item, name);
                return;
            }
            why = NO_SETTINGS;
        }
        platform::logRefusedFile(file, why);
    }
}

// The paths come from itemNames_, so the names must be right before this is called.
void DiskManager::rereadItems(int bank) {
    for (int i = 0; i < LIBRARY_ITEMS; ++i) {
        readDocument(*items_[bank][i], itemFile(bank, i), layout_.maxItemBytes);
    }
}

int DiskManager::writeItem(int bank, int item) {
    if (!validItem(bank, item)) return -1;
    SdWriteBracket writable;
    return writeDocument(*items_[bank][item], itemFile(bank, item)) ? 0 : -1;
}

int DiskManager::writeBank(int bank) {
    if (!validBank(bank)) return -1;
    SdWriteBracket writable;
    return writeDocument(*banks_[bank], bankFile(bank)) ? 0 : -1;
}

int DiskManager::renameBank(int bank, const std::string& newName) {
    if (!validBank(bank)) return -1;
    const std::string name = cleanLibraryName(newName, BANK_NAME_LENGTH);
    if (name.empty()) return -1;
    // Only a name whose file exists counts as done. If the file is missing, the code goes on and
    // writes the bank's document under that same name.
    if (name == bankNames_[bank] && exists(bankFile(bank))) return 0;
    const std::string from = bankFile(bank);
    const std::string to = bankPath(bank) + name + "." + BANK_EXTENSION;
    // An existing file is never replaced by a rename.
    if (exists(to)) return -1;
    SdWriteBracket writable;
    const bool moved = exists(from) ? rename(from, to) == 0 : writeDocument(*banks_[bank], to);
    if (!moved) return -1;
    bankNames_[bank] = name;
    return 0;
}

int DiskManager::renameItem(int bank, int item, const std::string& newName) {
    if (!validItem(bank, item)) return -1;
    const std::string name = cleanLibraryName(newName, layout_.maxItemNameLength);
    if (name.empty()) return -1;
    const std::string from = itemFile(bank, item);
    // Without a file, the new name is still kept in memory although the call reports -1; the next
    // writeItem then creates the file under it.
    if (!exists(from)) {
        setItemName(bank, item, name);
        return -1;
    }
    if (name == itemNames_[bank][item]) return 0;
    const std::string to = itemPath(item, bankPath(bank)) + name + "." + layout_.itemExtension;
    if (exists(to)) return -1;
    SdWriteBracket writable;
    if (rename(from, to) != 0) return -1;
    setItemName(bank, item, name);
    return 0;
}

// Resets each item to an empty document and the default name, then renames the bank to its
// default. The bank's own document keeps its content. A failure does not stop the loop.
int DiskManager::initBank(int bank) {
    if (!validBank(bank)) return -1;
    int result = 0;
    SdWriteBracket writable;
    for (int i = 0; i < LIBRARY_ITEMS; ++i) {
        const std::string file = itemFile(bank, i);
        // If the file cannot be removed, the item keeps its document and name, so memory still
        // matches the disk.
        if (exists(file) && platform::commands().removeRecursive(file) != 0) {
            result = -1;
            continue;
        }
        clearDocument(*items_[bank][i]);
        setItemName(bank, i, layout_.defaultItemName);
    }
    if (renameBank(bank, defaultBankName(bank)) != 0) result = -1;
    return result;
}

// The source is first copied in full to a scratch folder, then the old target is moved aside and
// the copy moved in. A failed copy therefore leaves the target untouched, and a failed last move
// puts the old folder back.
int DiskManager::copyBank(int source, int target) {
    if (!validBank(source) || !validBank(target)) return -1;
    if (source == target) return 0;
    SdWriteBracket writable;
    const std::string fresh = root_ + "/.bank-copy.tmp";
    const std::string old = root_ + "/.bank-old.tmp";
    const std::string targetFolder = folderWithoutSlash(target);
    removeIfPresent(fresh);
    removeIfPresent(old);
    if (platform::commands().copyRecursive(folderWithoutSlash(source), fresh) != 0) {
        removeIfPresent(fresh);
        return -1;
    }
    const bool hadTarget = exists(targetFolder);
    if (hadTarget && rename(targetFolder, old) != 0) {
        removeIfPresent(fresh);
        return -1;
    }
    if (rename(fresh, targetFolder) != 0) {
        if (hadTarget) rename(old, targetFolder);
        removeIfPresent(fresh);
        return -1;
    }
    // The copy is in place; a scratch folder left behind is cleared by the next copy.
    if (hadTarget) platform::commands().removeRecursive(old);
    // Names come before the reads below, which build their file paths from them.
    bankNames_[target] = bankNames_[source];
    {
        std::lock_guard<std::mutex> lock(itemNamesMutex_);
        itemNames_[target] = itemNames_[source];
    }
    // The target's documents are read back from the copied files, so changes to the source that
    // were not yet written are not part of the copy.
    readDocument(*banks_[target], bankFile(target), MAX_BANK_BYTES);
    rereadItems(target);
    return 0;
}

// Exchanges two folders with three renames through the scratch name. The documents in memory only
// change places and are not parsed again.
int DiskManager::swapBanks(int a, int b) {
    if (!validBank(a) || !validBank(b)) return -1;
    if (a == b) return 0;
    const std::string folderA = folderWithoutSlash(a);
    const std::string folderB = folderWithoutSlash(b);
    const std::string scratch = folderWithoutSlash(-1);
    // A bank00 left by a power cut may hold a whole bank: never overwrite it.
    if (exists(scratch)) return -1;
    SdWriteBracket writable;
    if (rename(folderB, scratch) != 0) return -1;
    if (rename(folderA, folderB) != 0) {
        rename(scratch, folderB);
        return -1;
    }
    // At this point A's folder carries B's name and B's lies in scratch, so the undo must free B's
    // name before scratch can return to it.
    if (rename(scratch, folderA) != 0) {
        rename(folderB, folderA);
        rename(scratch, folderB);
        return -1;
    }
    std::swap(bankNames_[a], bankNames_[b]);
    {
        std::lock_guard<std::mutex> lock(itemNamesMutex_);
        std::swap(itemNames_[a], itemNames_[b]);
    }
    std::swap(items_[a], items_[b]);
    std::swap(banks_[a], banks_[b]);
    return 0;
}

// Each file keeps its name and moves into the other item's folder; the folders stay. With "lead"
// in A and "pad" in B, A's folder ends up with "pad" and B's with "lead".
int DiskManager::swapItems(int bankA, int itemA, int bankB, int itemB) {
    if (!validItem(bankA, itemA) || !validItem(bankB, itemB)) return -1;
    if (bankA == bankB && itemA == itemB) return 0;
    const std::string folderA = itemPath(itemA, bankPath(bankA));
    const std::string folderB = itemPath(itemB, bankPath(bankB));
    const std::string& nameA = itemNames_[bankA][itemA];
    const std::string& nameB = itemNames_[bankB][itemB];
    const std::string ext = std::string(".") + layout_.itemExtension;
    // All four paths are built before anything moves, because nameA and nameB are references and
    // change with the swap below.
    const std::string oldA = folderA + nameA + ext;
    const std::string oldB = folderB + nameB + ext;
    const std::string newA = folderA + nameB + ext;  // B's file in A's folder
    const std::string newB = folderB + nameA + ext;  // A's file in B's folder
    // Either item may lack a file; the other's file is then simply moved across. When both files
    // have the same name, the incoming path is the item's own file, which the check below allows
    // because it moves away first.
    const bool hasA = exists(oldA);
    const bool hasB = exists(oldB);
    // A stray file under the incoming name would be replaced: refuse instead.
    if ((hasB && newA != oldA && exists(newA)) || (hasA && newB != oldB && exists(newB))) {
        return -1;
    }
    SdWriteBracket writable;
    // A's file waits in B's folder under a scratch name, since B's file may still occupy the name
    // it is going to.
    const std::string parked = folderB + ".pylon-swap.tmp";
    if (hasA && rename(oldA, parked) != 0) return -1;
    if (hasB && rename(oldB, newA) != 0) {
        if (hasA) rename(parked, oldA);
        return -1;
    }
    if (hasA && rename(parked, newB) != 0) {
        // Undone in reverse: B's file leaves A's folder before A's file returns, as both may have
        // the same name.
        if (hasB) rename(newA, oldB);
        rename(parked, oldA);
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(itemNamesMutex_);
        std::swap(itemNames_[bankA][itemA], itemNames_[bankB][itemB]);
    }
    // The documents change places even when an item has no file, so unsaved content follows its
    // name.
    std::swap(items_[bankA][itemA], items_[bankB][itemB]);
    return 0;
}

}  // namespace storage
