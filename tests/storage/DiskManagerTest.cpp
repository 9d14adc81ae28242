/*
 * Exercises DiskManager on a library tree of banks and items, and compares the names it holds in
 * memory with the files and folders left on disk. Most tests put files in place, call loadLibrary
 * to fill the names and create the missing folders and bank files, then run an operation and look
 * at both sides. Indices count from zero while folder names count from one, so item (0, 0) lives
 * in bank01/patch01. The platform::commands() object is shared state: it logs the file commands
 * and can be told to fail, so tests clear its log after the setup whose commands must not count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "platform/ReplaceFile.h"
#include "storage/DiskManager.h"
#include "storage/LibraryDocument.h"
#include "storage/LibraryFileName.h"
#include "storage/PatchManager.h"
#include "tests/storage/StorageFixture.h"

namespace storagetest {
namespace {

using storage::DiskManager;
using storage::PATCH_LIBRARY;

const storage::LibraryLayout SEQUENCE_LAYOUT = {
    "/mnt/sd/library/sequences", "/seq", "jvseq", "new sequence", 12, storage::MAX_SEQUENCE_BYTES};
constexpr const char* LIB = "/mnt/sd/library";
// A folder that these tests leave absent, so a load given this path reads the card's library under
// /mnt/sd.
constexpr const char* NO_EXTERNAL = "/media/usb0/none";

class DiskManagerTest : public StorageTest {};

TEST_F(DiskManagerTest, PathsAreBuiltAsTheLibraryLaysThemOut) {
    DiskManager patches(PATCH_LIBRARY);
    DiskManager sequences(SEQUENCE_LAYOUT);
    EXPECT_EQ(patches.bankPath(0), "/mnt/sd/library/bank01/");
    // The folder number is the index plus one, with no range check here, so -1 gives bank00. The
    // swapBanks test later checks that no folder of that name is left.
    EXPECT_EQ(patches.bankPath(-1), "/mnt/sd/library/bank00/");
    // The bank path ends in a slash and the item folder's prefix starts with one, hence the double
    // slash. The file system treats it as a single one, so other tests can check the same file
    // with either spelling.
    EXPECT_EQ(patches.itemPath(0, patches.bankPath(0)), "/mnt/sd/library/bank01//patch01/");
    EXPECT_EQ(sequences.itemPath(15, sequences.bankPath(15)),
              "/mnt/sd/library/sequences/bank16//seq16/");
    // itemFile takes the file name from itemNames_, so the name has to be set before the path is
    // asked for.
    patches.itemNames_[2][11] = "My Patch";
    EXPECT_EQ(patches.itemFile(2, 11), "/mnt/sd/library/bank03//patch12/My Patch.jvp");
    patches.bankNames_[0] = "bank01";
    EXPECT_EQ(patches.bankFile(0), "/mnt/sd/library/bank01/bank01.bank");
    EXPECT_EQ(DiskManager::defaultBankName(15), "bank16");
    EXPECT_EQ(patches.itemNames_[7][7], "initial patch");
    EXPECT_EQ(sequences.itemNames_[0][0], "new sequence");
}

TEST_F(DiskManagerTest, FolderEntriesAreClassifiedAndCleaned) {
    struct Case {
        const char* entry;
        bool accepted;
        const char* clean;
    };
    // The limit passed below is 16 bytes. A 20-letter name loses its last four, and the row of
    // punctuation is exactly 16 long and stays whole. Cleaning works on bytes, so the two-byte é
    // becomes two underscores. A dot inside the name is replaced too, while a leading dot, another
    // ending or an ending in capitals gets the entry refused.
    const Case cases[] = {
        {"Lead.jvp", true, "Lead"},
        {"Bad:Name[1].jvp", true, "Bad_Name_1]"},
        {"abcdefghijKLMNOPqrst.jvp", true, "abcdefghijKLMNOP"},
        {"a.b.jvp", true, "a_b"},
        {"Sl/ash?*<>|\".jvp", true, "Sl_ash______"},
        {"caf\xc3\xa9.jvp", true, "caf__"},
        {";=@!#$%&'()+,-]^.jvp", true, ";=@!#$%&'()+,-]^"},
        {"_`{}~ 09az.jvp", true, "_`{}~ 09az"},
        {"Lead.jvp.bak", false, ""},
        {".hidden.jvp", false, ""},
        {"Lead.JVP", false, ""},
        {"Lead", false, ""},
        {"", false, ""},
        {"Lead.jv", false, ""},
    };
    for (const Case& c : cases) {
        const auto entry = storage::classifyLibraryEntry(c.entry, "jvp", 16);
        EXPECT_EQ(entry.isLibraryFile, c.accepted) << c.entry;
        // The clean name is compared for accepted entries only; the empty strings in the refused
        // rows are fillers.
        if (c.accepted) {
            EXPECT_EQ(entry.cleanName, c.clean) << c.entry;
        }
    }
}

TEST_F(DiskManagerTest, LoadCleansNamesWithoutReplacingAnotherFile) {
    putFile("/mnt/sd/library/bank01//patch01/Bad:Name[1].jvp", "a = 1;");
    putFile("/mnt/sd/library/bank01//patch02/abcdefghijKLMNOPqrst.jvp", "a = 2;");
    // The cleaned name of the second file is taken by the first: it must not be replaced.
    putFile("/mnt/sd/library/bank01//patch03/Same_.jvp", "a = 3;");
    // Cleaning turns the colon into an underscore, which gives Same_, a name already present in
    // this folder. Both files must keep their own contents.
    putFile("/mnt/sd/library/bank01//patch03/Same:.jvp", "a = 4;");
    putFile("/mnt/sd/library/bank01//patch04/.hidden.jvp", "a = 5;");
    putFile("/mnt/sd/library/bank01//patch04/Lead.JVP", "a = 6;");
    putFile("/mnt/sd/library/bank01//patch05/broken.jvp", "a = ;;");
    DiskManager disk(PATCH_LIBRARY);
    // Files that are skipped or cannot be parsed do not make the load fail: it still returns 0.
    EXPECT_EQ(disk.loadLibrary(NO_EXTERNAL), 0);

    EXPECT_EQ(disk.itemNames_[0][0], "Bad_Name_1]");
    // Cleaning during a load also renames the file on disk, so that a path built from the name in
    // memory leads to it.
    EXPECT_TRUE(fileExists("/mnt/sd/library/bank01/patch01/Bad_Name_1].jvp"));
    EXPECT_EQ(disk.itemNames_[0][1], "abcdefghijKLMNOP");
    EXPECT_EQ(disk.itemNames_[0][2], "Same_");
    EXPECT_EQ(readFile("/mnt/sd/library/bank01/patch03/Same_.jvp"), "a = 3;");
    EXPECT_EQ(readFile("/mnt/sd/library/bank01/patch03/Same:.jvp"), "a = 4;");
    EXPECT_EQ(disk.itemNames_[0][3], "initial patch");
    EXPECT_EQ(disk.itemNames_[0][4], "initial patch") << "an unreadable file is passed over";
    // An item whose file was passed over has an empty document as well as the default name, with
    // nothing kept from the failed parse.
    EXPECT_EQ(disk.item(0, 4).getRoot().getLength(), 0);
    int a = 0;
    EXPECT_TRUE(disk.item(0, 0).lookupValue("a", a));
    EXPECT_EQ(a, 1);

    EXPECT_EQ(disk.bankNames_[0], "bank01");
    EXPECT_TRUE(fileExists("/mnt/sd/library/bank01/bank01.bank"));
    // The load creates the folders of empty items too, up to the last item of the last bank.
    EXPECT_TRUE(fileExists("/mnt/sd/library/bank16/patch16/"));
}

TEST_F(DiskManagerTest, AnUnreadableFileBeforeAGoodOneIsPassedOver) {
    putFile("/mnt/sd/library/bank02//patch07/a.jvp", "x = ;");
    putFile("/mnt/sd/library/bank02//patch07/b.jvp", "x = 7;");
    // The bank's name is taken from the file name alone, so an empty file is enough to name it
    // Keys.
    putFile("/mnt/sd/library/bank02/Keys.bank", "");
    DiskManager disk(PATCH_LIBRARY);
    disk.loadLibrary(NO_EXTERNAL);
    EXPECT_EQ(disk.itemNames_[1][6], "b");
    EXPECT_EQ(disk.bankNames_[1], "Keys");
}

// With a reader, each item with a usable file reaches it once, read by whichever reader took
// it, and nothing stays in memory.
TEST_F(DiskManagerTest, AReaderTakesEachUsableItemOnce) {
    putFile("/mnt/sd/library/bank01//patch01/Fast.jvp", "a = 1;");
    putFile("/mnt/sd/library/bank01//patch02/bad.jvp", "a = ;;");
    // The fast reader refuses the unknown escape \q and libconfig keeps it as written, so this
    // item arrives in doc->full instead of doc->flat.
    putFile("/mnt/sd/library/bank01//patch02/Slow.jvp", "a = \"\\q\";");
    putFile("/mnt/sd/library/bank16//patch16/Last.jvp", "a = 3;");
    DiskManager disk(PATCH_LIBRARY);
    // Guards the map in case the reader is called from more than one thread at a time.
    std::mutex lock;
    std::map<int, std::pair<bool, std::string>> seen;
    EXPECT_EQ(disk.loadLibrary(
                  NO_EXTERNAL,
                  [&](int bank, int item, std::unique_ptr<storage::LoadedDocument> doc) {
                      std::string a;
                      if (doc->isFlat) {
                          a = std::to_string(static_cast<int>(doc->flat.root()["a"]));
                      } else {
                          doc->full.lookupValue("a", a);
                      }
                      const std::lock_guard<std::mutex> hold(lock);
                      // Bank and item are folded into one key: (0, 1) gives 1 and (15, 15) gives
                      // 255. The emplace reports false for a key already present, so an item
                      // delivered twice fails here.
                      EXPECT_TRUE(seen.emplace(bank * 16 + item, std::pair{doc->isFlat, a}).second);
                  }),
              0);
    const std::map<int, std::pair<bool, std::string>> expected = {
        {0, {true, "1"}}, {1, {false, "\\q"}}, {255, {true, "3"}}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(disk.itemNames_[0][1], "Slow");
    EXPECT_EQ(disk.itemNames_[15][15], "Last");
    EXPECT_EQ(disk.itemNames_[0][2], "initial patch");
    // The names are filled in as usual, but the documents went to the reader and the manager's own
    // copy stays empty.
    EXPECT_EQ(disk.item(0, 0).getRoot().getLength(), 0);
}

TEST_F(DiskManagerTest, AnExternalLibraryReplacesTheCardForTheWholeRun) {
    putFile("/mnt/sd/library/bank01//patch01/Card.jvp", "a = 1;");
    putFile("/media/usb0/vask-external/library/bank01//patch01/Stick.jvp", "a = 2;");
    DiskManager disk(PATCH_LIBRARY);
    disk.loadLibrary(storage::PATCH_EXTERNAL_ROOT);
    EXPECT_EQ(disk.itemNames_[0][0], "Stick");
    // The root chosen by the load also serves later operations: the rename happens on the stick,
    // and the card's file keeps its name.
    EXPECT_EQ(disk.renameItem(0, 0, "Moved"), 0);
    EXPECT_TRUE(fileExists("/media/usb0/vask-external/library/bank01/patch01/Moved.jvp"));
    EXPECT_TRUE(fileExists("/mnt/sd/library/bank01/patch01/Card.jvp"));
}

// A bank without a file gets an empty one at the load, through the same whole-file writer as
// every other write: a temporary file renamed over the name.
TEST_F(DiskManagerTest, ABankWithoutAFileGetsAnEmptyOneWrittenWhole) {
    putFile("/mnt/sd/library/bank01/Drums.bank", "kept");
    // Drops what the setup logged, so that the renames counted below come from the load alone. No
    // item file needs cleaning here, so they are all for bank files.
    platform::commands().clearLog();
    DiskManager disk(PATCH_LIBRARY);
    disk.loadLibrary(NO_EXTERNAL);
    int renamed = 0;
    for (const auto& c : platform::commands().log()) {
        if (c.kind != platform::CommandKind::Rename) continue;
        // In a logged rename, args[1] is the source and args[2] the target.
        EXPECT_NE(c.args[1].find(std::string(platform::TEMPORARY_PREFIX)), std::string::npos);
        EXPECT_NE(c.args[2].rfind(".bank"), std::string::npos) << c.args[2];
        ++renamed;
    }
    // Bank01 already has Drums.bank, so one rename fewer than there are banks is expected.
    EXPECT_EQ(renamed, storage::LIBRARY_BANKS - 1);
    EXPECT_EQ(readFile("/mnt/sd/library/bank01/Drums.bank"), "kept");
    EXPECT_EQ(disk.bankNames_[1], "bank02");
    EXPECT_TRUE(std::filesystem::is_regular_file(platform::hostPath(disk.bankFile(1))));
}

TEST_F(DiskManagerTest, WritesGoThroughATemporaryFileAndARename) {
    DiskManager disk(PATCH_LIBRARY);
    disk.loadLibrary(NO_EXTERNAL);
    disk.itemNames_[0][0] = "Lead";
    disk.item(0, 0).getRoot().add("Version", libconfig::Setting::TypeInt) = 14;
    putFile(disk.itemFile(0, 0), "old = 1;");
    platform::commands().clearLog();

    // Makes one rename fail. The script is used up by the first write, so the second succeeds
    // without a reset.
    platform::commands().scriptStatus(platform::CommandKind::Rename, 1);
    EXPECT_EQ(disk.writeItem(0, 0), -1);
    EXPECT_EQ(readFile(disk.itemFile(0, 0)), "old = 1;") << "a failed write keeps the old file";
    // The one file left is the old item; the temporary file of the failed write has been removed.
    EXPECT_EQ(filesUnder("/mnt/sd/library/bank01/patch01").size(), 1u);

    EXPECT_EQ(disk.writeItem(0, 0), 0);
    EXPECT_NE(readFile(disk.itemFile(0, 0)).find("Version"), std::string::npos);
    const auto log = platform::commands().log();
    ASSERT_GE(log.size(), 3u);
    // The log spans both writes: its first entry is the remount that opened the failed one, its
    // last the remount to read-only that closed the good one. Ending in any other way would leave
    // the card writable.
    EXPECT_EQ(log.front().kind, platform::CommandKind::Mount);
    EXPECT_NE(log.front().args[2].find("remount,sync"), std::string::npos);
    EXPECT_EQ(log.back().kind, platform::CommandKind::Mount);
    EXPECT_NE(log.back().args[2].find("remount,ro"), std::string::npos);
}

// A small library: two banks with files, the rest empty.
void seedLibrary() {
    putFile("/mnt/sd/library/bank01/Drums.bank", "");
    putFile("/mnt/sd/library/bank01//patch01/Lead.jvp", "a = 1;");
    putFile("/mnt/sd/library/bank01//patch02/Pad.jvp", "a = 2;");
    putFile("/mnt/sd/library/bank02//patch01/Bass.jvp", "a = 3;");
    // Has the same name as the item in bank01/patch01, so that swapItems(0, 0, 1, 1) has to
    // exchange two files called Lead.jvp without one overwriting the other.
    putFile("/mnt/sd/library/bank02//patch02/Lead.jvp", "a = 4;");
}

// Memory agrees with what a fresh load of the disk finds.
void expectConsistent(DiskManager& disk) {
    // The second manager knows only what is on disk, so a name changed in memory but not in the
    // files, or the other way round, shows up as a difference.
    DiskManager again(PATCH_LIBRARY);
    again.loadLibrary(NO_EXTERNAL);
    EXPECT_EQ(stateOf(again), stateOf(disk));
}

struct BankOperation {
    const char* name;
    std::function<int(DiskManager&)> run;
    bool allOrNothing;  // a failure leaves everything as it was
};

// These run against the tree of seedLibrary. Item (2, 5) has no file there, which makes
// swapItemWithEmpty a move in one direction. A failed initBank may leave part of its work done, so
// it is only held to memory and disk agreeing.
const BankOperation OPERATIONS[] = {
    {"renameBank", [](DiskManager& d) { return d.renameBank(0, "Beats"); }, true},
    {"renameItem", [](DiskManager& d) { return d.renameItem(0, 0, "Solo"); }, true},
    {"copyBank", [](DiskManager& d) { return d.copyBank(0, 1); }, true},
    {"swapBanks", [](DiskManager& d) { return d.swapBanks(0, 1); }, true},
    {"swapItems", [](DiskManager& d) { return d.swapItems(0, 0, 1, 0); }, true},
    {"swapItemsSameName", [](DiskManager& d) { return d.swapItems(0, 0, 1, 1); }, true},
    {"swapItemWithEmpty", [](DiskManager& d) { return d.swapItems(0, 1, 2, 5); }, true},
    {"initBank", [](DiskManager& d) { return d.initBank(1); }, false},
};

// Counts the commands that can be made to fail in turn. Remounts are left out so that the count
// matches the numbering of scriptFailureAfter.
int stepsOf(const std::vector<platform::CommandRecord>& log) {
    int steps = 0;
    for (const auto& r : log) steps += r.kind != platform::CommandKind::Mount;
    return steps;
}

TEST_F(DiskManagerTest, EveryBankOperationSurvivesAFailureAtEveryStep) {
    for (const BankOperation& op : OPERATIONS) {
        SCOPED_TRACE(op.name);
        int steps = 0;
        {
            // A fresh root for each run keeps the files changed by one operation away from the
            // next.
            testsupport::TempRoot fresh;
            seedLibrary();
            DiskManager disk(PATCH_LIBRARY);
            disk.loadLibrary(NO_EXTERNAL);
            platform::commands().clearLog();
            ASSERT_EQ(op.run(disk), 0);
            // A clean run first tells how many steps the operation takes. With five steps, for
            // example, the loop below repeats it with k from 0 to 4, failing a different step each
            // time.
            steps = stepsOf(platform::commands().log());
            expectConsistent(disk);
        }
        ASSERT_GT(steps, 0);
        for (int k = 0; k < steps; ++k) {
            SCOPED_TRACE(k);
            testsupport::TempRoot fresh;
            seedLibrary();
            DiskManager disk(PATCH_LIBRARY);
            disk.loadLibrary(NO_EXTERNAL);
            const auto filesBefore = filesUnder(LIB);
            const LibraryState before = stateOf(disk);
            // Starts counting after the load, so that k = 0 means the first command of the
            // operation itself.
            platform::commands().reset();
            platform::commands().scriptFailureAfter(k, 1);
            const int result = op.run(disk);
            // Removes any failure still pending, which would otherwise hit the load inside
            // expectConsistent.
            platform::commands().reset();
            // Only a failure after the change is complete (clearing scratch) may succeed.
            EXPECT_TRUE(result == -1 || k == steps - 1);
            if (op.allOrNothing && result == -1) {
                EXPECT_EQ(filesUnder(LIB), filesBefore);
                EXPECT_TRUE(stateOf(disk) == before);
            } else {
                expectConsistent(disk);
            }
        }
    }
}

TEST_F(DiskManagerTest, OperationsMoveWhatTheySay) {
    seedLibrary();
    DiskManager disk(PATCH_LIBRARY);
    disk.loadLibrary(NO_EXTERNAL);

    EXPECT_EQ(disk.swapItems(0, 0, 1, 0), 0);
    EXPECT_EQ(disk.itemNames_[0][0], "Bass");
    EXPECT_EQ(readFile("/mnt/sd/library/bank01/patch01/Bass.jvp"), "a = 3;");
    EXPECT_EQ(readFile("/mnt/sd/library/bank02/patch01/Lead.jvp"), "a = 1;");
    EXPECT_FALSE(fileExists("/mnt/sd/library/bank01/patch01/Lead.jvp"));

    // Bank01 now holds Bass and Pad after the item swap, so the bank swap has to carry both, and
    // the name Drums, to bank02.
    EXPECT_EQ(disk.swapBanks(0, 1), 0);
    EXPECT_EQ(disk.bankNames_[1], "Drums");
    EXPECT_EQ(disk.itemNames_[1][0], "Bass");
    EXPECT_TRUE(fileExists("/mnt/sd/library/bank02/Drums.bank"));
    EXPECT_FALSE(fileExists("/mnt/sd/library/bank00"));

    // Source and target are the same folder here, so clearing the target before copying would lose
    // the files.
    EXPECT_EQ(disk.copyBank(1, 1), 0);
    EXPECT_EQ(readFile("/mnt/sd/library/bank02/patch01/Bass.jvp"), "a = 3;")
        << "a bank copied onto itself keeps its files";
    EXPECT_EQ(disk.copyBank(1, 3), 0);
    EXPECT_EQ(disk.bankNames_[3], "Drums");
    EXPECT_EQ(readFile("/mnt/sd/library/bank04/patch01/Bass.jvp"), "a = 3;");
    expectConsistent(disk);
}

TEST_F(DiskManagerTest, RenamesCleanTheNameAndNeverReplaceAFile) {
    seedLibrary();
    putFile("/mnt/sd/library/bank01//patch01/Other.jvp", "b = 1;");
    DiskManager disk(PATCH_LIBRARY);
    disk.loadLibrary(NO_EXTERNAL);
    // Patch01 holds two usable files and either may be the one loaded, so the test asks which it
    // was and uses the other as the name already taken.
    const std::string kept = disk.itemNames_[0][0];
    const std::string other = kept == "Lead" ? "Other" : "Lead";

    EXPECT_EQ(disk.renameItem(0, 0, other), -1) << "another file of that name exists";
    EXPECT_EQ(disk.itemNames_[0][0], kept);
    // The six dots and slashes at the front and the later slash become underscores and the result
    // is cut to 16 characters, so the name cannot lead out of the item's folder.
    EXPECT_EQ(disk.renameItem(0, 0, "../../bank02/patch01/Bass"), 0);
    EXPECT_EQ(disk.itemNames_[0][0], "______bank02_pat");
    EXPECT_EQ(readFile("/mnt/sd/library/bank02/patch01/Bass.jvp"), "a = 3;");
    EXPECT_EQ(disk.renameItem(0, 0, ""), -1);
    EXPECT_EQ(disk.renameItem(0, 5, "Unsaved"), -1) << "no file to rename";
    // The call reports failure because there is no file, yet the new name stays in memory for a
    // later write.
    EXPECT_EQ(disk.itemNames_[0][5], "Unsaved");

    EXPECT_EQ(disk.renameBank(0, "Long Bank Name"), 0);
    // Bank names are cut shorter than item names: nine of these 14 characters remain.
    EXPECT_EQ(disk.bankNames_[0], "Long Bank");
    EXPECT_TRUE(fileExists("/mnt/sd/library/bank01/Long Bank.bank"));
}

TEST_F(DiskManagerTest, InitialisingABankSkipsMissingFilesWithoutFailing) {
    seedLibrary();
    DiskManager disk(PATCH_LIBRARY);
    disk.loadLibrary(NO_EXTERNAL);
    // A name in memory with no file behind it: initBank must reset the name and not count the
    // absent file as an error.
    disk.itemNames_[0][7] = "Never saved";
    EXPECT_EQ(disk.initBank(0), 0);
    EXPECT_EQ(disk.bankNames_[0], "bank01");
    EXPECT_EQ(disk.itemNames_[0][0], "initial patch");
    EXPECT_EQ(disk.itemNames_[0][7], "initial patch");
    EXPECT_FALSE(fileExists("/mnt/sd/library/bank01/patch01/Lead.jvp"));
    EXPECT_TRUE(fileExists("/mnt/sd/library/bank01/bank01.bank"));
    expectConsistent(disk);
}

TEST_F(DiskManagerTest, OutOfRangeIndicesAreRefused) {
    DiskManager disk(PATCH_LIBRARY);
    // Covers one below the range, the first index past the end and one far beyond. No load is
    // needed, since the calls must be refused on the index alone.
    for (int bad : {-1, 16, 1000}) {
        EXPECT_EQ(disk.writeItem(bad, 0), -1);
        EXPECT_EQ(disk.writeItem(0, bad), -1);
        EXPECT_EQ(disk.renameBank(bad, "x"), -1);
        EXPECT_EQ(disk.renameItem(0, bad, "x"), -1);
        EXPECT_EQ(disk.initBank(bad), -1);
        EXPECT_EQ(disk.copyBank(bad, 0), -1);
        EXPECT_EQ(disk.swapBanks(0, bad), -1);
        EXPECT_EQ(disk.swapItems(0, 0, bad, 0), -1);
    }
}

}  // namespace
}  // namespace storagetest
