/*
 * Tests the whole-file replacement, the search for and removal of leftover temporaries, and the
 * modes of newly made folders. Paths such as /data/file are system paths; contents and put turn
 * them into real ones with hostPath, so they look at the same files as the functions under test.
 * The scripted command statuses are shared by the process, so the fixture resets them around each
 * test.
 */
#include "platform/ReplaceFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "platform/Folders.h"
#include "tests/support/TempRoot.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so callers compare with text that is not
// empty.
std::string contents(const std::string& systemPath) {
    std::ifstream in(platform::hostPath(systemPath), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void put(const std::string& systemPath, const std::string& text) {
    fs::create_directories(fs::path(platform::hostPath(systemPath)).parent_path());
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file when
    // put returns.
    std::ofstream(platform::hostPath(systemPath), std::ios::binary) << text;
}

class ReplaceFileTest : public ::testing::Test {
  protected:
    ReplaceFileTest() { platform::commands().reset(); }
    // The commands are reset while root_ still exists, because members are destroyed after this
    // body has run.
    ~ReplaceFileTest() override { platform::commands().reset(); }
    testsupport::TempRoot root_;
};

TEST_F(ReplaceFileTest, TheFileIsReplacedWholeOrNotAtAllAndNoTemporaryStays) {
    put("/data/file", "old");
    ASSERT_TRUE(platform::replaceFile("/data/file", "new contents"));
    EXPECT_EQ(contents("/data/file"), "new contents");
    struct stat st {};
    ASSERT_EQ(stat(platform::hostPath("/data/file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "created owner-only";

    // A rename that fails must leave the previous contents in place, and the last check of this
    // test looks for a temporary it might have left.
    platform::commands().scriptStatus(platform::CommandKind::Rename, 1);
    EXPECT_FALSE(platform::replaceFile("/data/file", "lost"));
    EXPECT_EQ(contents("/data/file"), "new contents");
    EXPECT_FALSE(platform::replaceFile("/missing/file", "nowhere"));
    EXPECT_EQ(platform::findTemporaries("/data"), std::vector<std::string>{});
}

// Many writers in one folder at once: each rename carries its own writer's bytes, whole.
TEST_F(ReplaceFileTest, WritersInOneFolderNeverShareATemporaryFile) {
    fs::create_directories(platform::hostPath("/data"));
    constexpr int WRITERS = 4;
    constexpr int ROUNDS = 200;
    // Each thread writes only its own element and the vector never changes size, so no lock is
    // needed.
    std::vector<int> failures(WRITERS, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < WRITERS; ++w) {
        threads.emplace_back([w, &failures] {
            const std::string file = "/data/file" + std::to_string(w);
            for (int i = 0; i < ROUNDS; ++i) {
                // Writers use the letters a to d and lengths from 1000 to 1199, so bytes from
                // another writer, a cut-off file or the previous round's text would all differ.
                const std::string text(1000 + i, static_cast<char>('a' + w));
                if (!platform::replaceFile(file, text) || contents(file) != text) ++failures[w];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, std::vector<int>(WRITERS, 0));
    EXPECT_EQ(platform::findTemporaries("/data"), std::vector<std::string>{});
}

TEST_F(ReplaceFileTest, OnlyPrefixedFilesCountAsLeftoversAndLinksAreNotFollowed) {
    const std::string prefix(platform::TEMPORARY_PREFIX);
    put("/data/" + prefix + "1", "x");
    put("/data/deeper/" + prefix + "2", "x");
    put("/data/keep", "x");
    // Two near misses: a similar name without the prefix, and the prefix short of its last
    // character.
    put("/data/.pylon-write.tmp", "x");
    put("/data/" + prefix.substr(0, prefix.size() - 1), "x");
    // The name matches but it is a folder, so it must be neither listed nor removed.
    fs::create_directories(platform::hostPath("/data/" + prefix + "folder"));
    // A link to a folder elsewhere, and a leftover that is itself a link to a file to keep.
    put("/elsewhere/" + prefix + "3", "x");
    put("/elsewhere/precious", "keep me");
    // If the search went through this link, it would also list the third leftover, which lies
    // outside /data.
    fs::create_symlink(platform::hostPath("/elsewhere"), platform::hostPath("/data/link"));
    // Removing this leftover must delete the link itself and leave the file it points to.
    fs::create_symlink(platform::hostPath("/elsewhere/precious"),
                       platform::hostPath("/data/" + prefix + "4"));

    // The trailing slash must not turn into a double slash in the paths returned.
    std::vector<std::string> found = platform::findTemporaries("/data/");
    // The order of the search is not relied on. The expected list has to be in sorted order too,
    // which holds while the prefix sorts before "deeper".
    std::sort(found.begin(), found.end());
    const std::vector<std::string> expected = {"/data/" + prefix + "1", "/data/" + prefix + "4",
                                               "/data/deeper/" + prefix + "2"};
    EXPECT_EQ(found, expected);
    for (const std::string& path : found) EXPECT_TRUE(platform::removeTemporary(path)) << path;
    EXPECT_EQ(platform::findTemporaries("/data"), std::vector<std::string>{});
    EXPECT_EQ(contents("/elsewhere/precious"), "keep me");
    EXPECT_EQ(contents("/data/keep"), "x");
    EXPECT_TRUE(fs::is_directory(platform::hostPath("/data/" + prefix + "folder")));
}

TEST(Folders, NewFoldersAreWritableByTheirOwnerOnlyWhateverTheUmask) {
    testsupport::TempRoot root;
    // With no umask the modes come from makeFolders alone. The umask belongs to the whole process,
    // so it is put back before the first assertion that could leave the test.
    const mode_t previous = ::umask(0);
    const bool made = platform::makeFolders(root.path() + "/a/b/c");
    ::umask(previous);
    ASSERT_TRUE(made);
    for (const char* folder : {"/a", "/a/b", "/a/b/c"}) {
        struct stat st {};
        ASSERT_EQ(stat((root.path() + folder).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u) << folder;
    }
    // A folder already there keeps its mode; a file in the way is no folder.
    ASSERT_EQ(chmod((root.path() + "/a").c_str(), 0700), 0);
    EXPECT_TRUE(platform::makeFolders(root.path() + "/a/b"));
    struct stat st {};
    ASSERT_EQ(stat((root.path() + "/a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ofstream(root.path() + "/file") << "x";
    // The file stands in the way first as the last part of the path, then as the parent of a new
    // folder.
    EXPECT_FALSE(platform::makeFolders(root.path() + "/file"));
    EXPECT_FALSE(platform::makeFolders(root.path() + "/file/below"));
}

}  // namespace
