// One library of 16 banks of 16 items on disk and in memory: paths, start-up load, bank ops.
#pragma once

#include <libconfig.h++>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/LibraryDocument.h"

namespace storage {

inline constexpr int LIBRARY_BANKS = 16;
inline constexpr int LIBRARY_ITEMS = 16;
// Longest bank name taken from a bank-name file.
inline constexpr int BANK_NAME_LENGTH = 9;

// What one library is called and where it lives.
struct LibraryLayout {
    const char* root;                               // "/mnt/sd/library"
    const char* itemDirPrefix;                      // "/patch": begins with "/"
    const char* itemExtension;                      // "jvp", without the dot
    const char* defaultItemName;                    // name of an item without a file
    int maxItemNameLength;                          // longest item name kept
    std::size_t maxItemBytes = MAX_DOCUMENT_BYTES;  // larger item files are refused unread
};

// Every operation returns 0 on success and -1 on failure; a failed operation leaves the
// files and the names, documents in memory as they were (except where a comment says so).
// Changes to the card run inside one SdWriteBracket.
class DiskManager {
  public:
    explicit DiskManager(const LibraryLayout& layout);
    virtual ~DiskManager();
    DiskManager(const DiskManager&) = delete;
    DiskManager& operator=(const DiskManager&) = delete;

    // root + "/bank" + two digits + "/"; bank -1 is the swap folder bank00.
    std::string bankPath(int bank) const;
    // bank folder + prefix + two digits + "/" (the doubled separator is kept as built).
    std::string itemPath(int item, const std::string& bankFolder) const;
    // Item folder + item name + "." + extension.
    std::string itemFile(int bank, int item) const;
    // Bank folder + bank name + ".bank".
    std::string bankFile(int bank) const;
    static std::string defaultBankName(int bank);

    // Takes an item's document at start-up, on one of the loading threads; each item once.
    using ItemReader = std::function<void(int bank, int item, std::unique_ptr<LoadedDocument>)>;

    // Start-up load; switches the root to externalRoot when that folder exists. -1 when an
    // item folder could not be opened (the other items still load). With a reader, each
    // item's document goes to it instead of staying in memory (a save writes its document
    // afresh), and an item without a usable file is not passed.
    int loadLibrary(const std::string& externalRoot, const ItemReader& reader = {});

    int writeItem(int bank, int item);
    // Also writes the bank's document, as the sequence library keeps its settings there.
    int writeBank(int bank);
    // The new name is cleaned and cut like a name found at load; a name that is empty after
    // that, or whose file already exists, is refused.
    int renameBank(int bank, const std::string& newName);
    // As renameBank. An item without a file takes the name and still gives -1.
    int renameItem(int bank, int item, const std::string& newName);
    // Removes the item files (a missing file is no failure); an item whose file could not be
    // removed keeps its name and document. Then renames the bank to its default name.
    int initBank(int bank);
    // Replaces the target bank folder with a copy of the source's; onto itself does nothing.
    int copyBank(int source, int target);
    // Exchanges two bank folders with their names and documents.
    int swapBanks(int a, int b);
    // Exchanges two items' files (moved, not rewritten), documents and names.
    int swapItems(int bankA, int itemA, int bankB, int itemB);

    libconfig::Config& item(int bank, int item) { return *items_[bank][item]; }
    libconfig::Config& bank(int bank) { return *banks_[bank]; }
    const std::string& root() const { return root_; }
    const LibraryLayout& layout() const { return layout_; }

    // A copy of an item's name, for a thread other than the one the library's operations run
    // on (the MIDI router names the sequence it loads); empty for an index out of range.
    std::string itemName(int bank, int item) const;

    std::array<std::string, LIBRARY_BANKS> bankNames_;
    // Written only by the library's operations, under itemNamesMutex_; their own thread reads
    // them directly, any other through itemName().
    std::array<std::array<std::string, LIBRARY_ITEMS>, LIBRARY_BANKS> itemNames_;

  private:
    using Document = std::unique_ptr<libconfig::Config>;

    void loadBankName(int bank);
    // The names of an item folder's library files in directory order (renamed when unclean).
    int findItemFiles(int bank, int item, std::vector<std::string>& names);
    // The first of them that reads gives the item its document and name.
    void readFirstUsable(int bank, int item, const std::vector<std::string>& names,
                         const ItemReader& reader);
    void rereadItems(int bank);
    std::string folderWithoutSlash(int bank) const;
    void setItemName(int bank, int item, const std::string& name);

    LibraryLayout layout_;
    std::string root_;
    std::array<std::array<Document, LIBRARY_ITEMS>, LIBRARY_BANKS> items_;
    std::array<Document, LIBRARY_BANKS> banks_;
    mutable std::mutex itemNamesMutex_;
};

}  // namespace storage
