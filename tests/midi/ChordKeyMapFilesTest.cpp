/*
 * Saves and loads chord key maps through real files and checks three things: the bytes on disk,
 * the platform command log and the text on stderr. The helpers build a file image in memory, write
 * it to the host path behind a system path, and read files back the same way. ChordManager is then
 * driven over those files, and a second manager or a direct loadChordKeyMap call shows what was
 * really stored. Maps are numbered from 0 in the code and from 1 in the file names, so map 7 is
 * keymap8.jvc.
 */
#include "midi/ChordKeyMapFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "midi/ChordManager.h"
#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "platform/ReplaceFile.h"
#include "tests/support/TempRoot.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, the same result as an empty file, so callers
// that care must also check the size or content.
std::vector<char> fileBytes(const std::string& systemPath) {
    std::ifstream in(platform::hostPath(systemPath), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The parent folders are made first because ofstream does not create them. Opening truncates, so
// each call replaces the earlier content completely.
void writeFile(const std::string& systemPath, const std::vector<char>& bytes) {
    fs::create_directories(fs::path(platform::hostPath(systemPath)).parent_path());
    std::ofstream out(platform::hostPath(systemPath), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file of the given version whose key 60 holds a major triad.
std::vector<char> keyMapFile(std::int32_t version, std::int32_t count = 3) {
    std::vector<char> bytes(CHORD_FILE_BYTES, 0);
    std::memcpy(bytes.data(), &version, 4);
    ChordKeyMap map;
    map.entries_[60].intervals_ = {0, 4, 7};
    // The count is set apart from the three intervals, so 9 or -3 gives a file with the right size
    // and version whose only fault is the chord.
    map.entries_[60].count_ = count;
    std::memcpy(bytes.data() + 4, &map, sizeof map);
    return bytes;
}

// A fresh entry has count 1 and interval 0. Intervals are relative to the key, so such a key
// stands for itself alone.
bool isFresh(const ChordKeyMap& map) {
    for (const ChordEntry& e : map.entries_) {
        if (e.count_ != 1) return false;
        for (int32_t i : e.intervals_)
            if (i != 0) return false;
    }
    return true;
}

class ChordKeyMapFilesTest : public ::testing::Test {
  protected:
    // The command log is reached through a global accessor and would carry over from earlier
    // tests. Clearing it here lets a test index its entries from 0. The member root_ is already
    // constructed when this body runs.
    ChordKeyMapFilesTest() { platform::commands().reset(); }
    testsupport::TempRoot root_;
};

TEST_F(ChordKeyMapFilesTest, SavesTheCurrentMapInTheFileLayoutBetweenRemounts) {
    ChordManager chords;
    EXPECT_EQ(chords.directory(), SD_CHORD_DIR);
    chords.setCurrentMap(7);
    for (uint8_t key : {60, 64, 67}) chords.stageNote(key);
    // Learning stores each staged note as its distance from the learned key: 60 - 48 = 12, 64 - 48
    // = 16 and 67 - 48 = 19.
    chords.learnKey(48);
    ASSERT_TRUE(chords.saveCurrentKeyMap());

    const auto bytes = fileBytes("/mnt/sd/library/chords/keymap8.jvc");
    // 4 bytes of version plus 128 keys of 36 bytes each make 4612.
    ASSERT_EQ(bytes.size(), 4612u);
    const std::vector<char> version(bytes.begin(), bytes.begin() + 4);
    EXPECT_EQ(version, (std::vector<char>{1, 0, 0, 0}));
    // Key 48's entry: intervals 12, 16, 19, then count 3, each a little-endian word.
    const std::size_t at = 4 + 48 * 36;
    // One entry is nine words: eight interval slots, then the count at index 8. Slots past the
    // count stay 0.
    std::int32_t words[9];
    // Copying the bytes out avoids reading integers through a char buffer that may not be aligned
    // for them.
    std::memcpy(words, bytes.data() + at, sizeof words);
    EXPECT_EQ(words[0], 12);
    EXPECT_EQ(words[1], 16);
    EXPECT_EQ(words[2], 19);
    EXPECT_EQ(words[3], 0);
    EXPECT_EQ(words[8], 3);
    EXPECT_EQ(platform::findTemporaries(SD_CHORD_DIR), std::vector<std::string>{});

    // Writable around the write, which ends in one rename over the map.
    const auto log = platform::commands().log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].kind, platform::CommandKind::Mount);
    EXPECT_EQ(log[0].args[2], "remount,sync,noatime,nodiratime,noexec,nodev,errors=continue");
    EXPECT_EQ(log[1].kind, platform::CommandKind::Rename);
    EXPECT_EQ(log[1].args[2], "/mnt/sd/library/chords/keymap8.jvc");
    EXPECT_EQ(log[2].args[2], "remount,ro,sync,noatime,nodiratime,noexec,nodev,errors=continue");
    EXPECT_EQ(log[2].args[3], "/dev/mmcblk0p1");
    EXPECT_EQ(log[2].args[4], "/mnt/sd");

    // A second manager loads what was saved.
    ChordManager again;
    again.loadKeyMaps();
    EXPECT_EQ(std::memcmp(&again.keyMap(7), &chords.keyMap(7), sizeof(ChordKeyMap)), 0);
    // Map 0 has no file, and loading leaves it fresh.
    EXPECT_TRUE(isFresh(again.keyMap(0)));
}

// Only a whole file of version 1 is read: any other, damaged or of a layout this system never
// wrote, leaves the map fresh, is left as it is and logs one line naming it and why.
TEST_F(ChordKeyMapFilesTest, BadFilesLeaveAFreshMapAndSayWhy) {
    const auto cut = [](std::size_t bytes) {
        auto file = keyMapFile(1);
        file.resize(bytes);
        return file;
    };
    const auto longer = [] {
        auto file = keyMapFile(1);
        // 3 << 20 is 3145728 bytes. The start is a good version 1 file, so the length alone must
        // cause the refusal.
        file.resize(3u << 20, 'x');
        return file;
    };
    // Key 60's entry starts at 4 + 60 x 36 = 2164. The file cut one entry later, at 2200 bytes,
    // still holds the whole chord, so a loader that kept partial data would be caught.
    constexpr std::size_t KEY_60 = 4 + 60 * sizeof(ChordEntry);
    const struct {
        const char* name;
        std::vector<char> bytes;
        const char* why;  // null where the file loads
    } cases[] = {
        {"version 1", keyMapFile(1), nullptr},
        {"version 0", keyMapFile(0), "of version 0, which this system does not read"},
        {"version 2", keyMapFile(2), "of version 2, which this system does not read"},
        {"negative version", keyMapFile(-1), "of version -1, which this system does not read"},
        {"all zeros", std::vector<char>(CHORD_FILE_BYTES, 0),
         "of version 0, which this system does not read"},
        {"short, past key 60", cut(KEY_60 + sizeof(ChordEntry)),
         "truncated (2200 bytes, a key map file has 4612)"},
        {"version only", cut(4), "truncated (4 bytes, a key map file has 4612)"},
        {"no whole version", cut(3), "truncated (3 bytes, a key map file has 4612)"},
        {"empty", {}, "empty"},
        {"longer", longer(), "too large (3145728 bytes, at most 4612)"},
        {"count above eight", keyMapFile(1, 9), "holds a chord that cannot be played at key 60"},
        {"negative count", keyMapFile(1, -3), "holds a chord that cannot be played at key 60"},
    };
    const std::string path = "/mnt/sd/library/chords/keymap3.jvc";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.bytes);
        // A new manager per case keeps a map loaded by one case from showing up in the next.
        ChordManager chords;
        testing::internal::CaptureStderr();
        chords.loadKeyMaps();
        const std::string log = testing::internal::GetCapturedStderr();
        const ChordEntry& key60 = chords.keyMap(2).entries_[60];
        if (c.why) {
            // The whole log is compared, so the absent files of the other maps must not log
            // anything either.
            EXPECT_EQ(log, "refused " + path + ": " + c.why + "\n");
            EXPECT_TRUE(isFresh(chords.keyMap(2)));
        } else {
            EXPECT_EQ(log, "");
            EXPECT_EQ(key60.count_, 3);
            EXPECT_EQ(key60.intervals_[2], 7);
        }
        EXPECT_EQ(fileBytes(path), c.bytes) << "left as it was";
        ChordKeyMap map;
        // The direct call logs its refusal again; capturing and dropping it keeps the test output
        // readable.
        testing::internal::CaptureStderr();
        EXPECT_EQ(loadChordKeyMap(SD_CHORD_DIR, 2, map), c.why == nullptr);
        testing::internal::GetCapturedStderr();
    }
    // A missing file: fresh too, and the folder is made for the next save.
    fs::remove_all(platform::hostPath("/mnt/sd/library/chords"));
    ChordKeyMap map;
    EXPECT_FALSE(loadChordKeyMap(SD_CHORD_DIR, 0, map));
    EXPECT_TRUE(isFresh(map));
    EXPECT_TRUE(fs::is_directory(platform::hostPath(SD_CHORD_DIR)));
}

TEST_F(ChordKeyMapFilesTest, AUsbStickWithAChordFolderIsUsedInstead) {
    // The folder has to exist before the manager is built, since directory() is checked right
    // after construction, with no load between.
    fs::create_directories(platform::hostPath(USB_CHORD_DIR));
    writeFile(std::string(USB_CHORD_DIR) + "/keymap1.jvc", keyMapFile(1));
    ChordManager chords;
    EXPECT_EQ(chords.directory(), USB_CHORD_DIR);
    chords.loadKeyMaps();
    EXPECT_EQ(chords.keyMap(0).entries_[60].count_, 3);
    chords.selectKeyMap(1);
    ASSERT_TRUE(chords.saveCurrentKeyMap());
    EXPECT_EQ(fileBytes(std::string(USB_CHORD_DIR) + "/keymap2.jvc").size(), 4612u);
    EXPECT_FALSE(fs::exists(platform::hostPath("/mnt/sd/library/chords/keymap2.jvc")));
}

TEST_F(ChordKeyMapFilesTest, AFileThatCannotBeWrittenKeepsTheOldOneAndStillRemountsReadOnly) {
    writeFile("/mnt/sd/library/chords/keymap1.jvc", keyMapFile(1));
    ChordManager chords;
    // Failing the rename stops the save at its last step, where the old file would have been
    // replaced.
    platform::commands().scriptStatus(platform::CommandKind::Rename, 1);
    EXPECT_FALSE(chords.saveCurrentKeyMap());
    EXPECT_EQ(fileBytes("/mnt/sd/library/chords/keymap1.jvc"), keyMapFile(1));
    EXPECT_EQ(platform::findTemporaries(SD_CHORD_DIR), std::vector<std::string>{});
    const auto log = platform::commands().log();
    // Still three commands: the writable remount, the failed rename and the read-only remount.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].args[2], "remount,ro,sync,noatime,nodiratime,noexec,nodev,errors=continue");
}

}  // namespace

TEST_F(ChordKeyMapFilesTest, LoadingCreatesTheFolderWritableByItsOwnerOnly) {
    // With a mask of 0 the process strips no permission bits, so the folder shows exactly the mode
    // it was created with. The mask is process-wide and is put back before the checks.
    const mode_t previous = ::umask(0);
    ChordManager chords;
    chords.loadKeyMaps();
    ::umask(previous);
    const auto perms = fs::status(platform::hostPath(chords.directory())).permissions();
    EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(perms & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);
}
