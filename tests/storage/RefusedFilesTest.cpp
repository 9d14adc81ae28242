// Library files refused before or by the parsers: what is refused, how quickly, and the log
// line that says why.
#include <gtest/gtest.h>

#include <libconfig.h++>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/DataRoot.h"

#include "storage/LibraryDocument.h"
#include "storage/ParserBudget.h"
#include "storage/PatchFile.h"
#include "storage/PatchLoader.h"
#include "storage/PatchManager.h"
#include "tests/storage/StorageFixture.h"

namespace storagetest {
namespace {

using storage::LoadedDocument;

// A form the fast reader declines and the general parser reads.
const std::string DECLINED = "note = \"\\q\";\n";

std::string groupOf(int members) {
    std::string text;
    for (int i = 0; i < members; ++i) text += "k" + std::to_string(i) + " = 1;\n";
    return text;
}

std::string arrayOf(int values) {
    std::string text = "a = [0";
    for (int i = 1; i < values; ++i) text += ",1";
    return text + "];\n";
}

TEST_F(StorageTest, FilesBeyondTheLimitOfTheirKindAreRefusedUnread) {
    const std::string path = "/mnt/sd/library/bank01/patch01/Big.jvp";
    const std::string fits = "a = 1;\n" + std::string(1000 - 7, ' ');
    putFile(path, fits);
    LoadedDocument doc;
    EXPECT_TRUE(storage::readLoadedDocument(doc, path, 1000));
    EXPECT_EQ(doc.refusal, "");
    putFile(path, fits + " ");
    EXPECT_FALSE(storage::readLoadedDocument(doc, path, 1000));
    EXPECT_EQ(doc.refusal, "too large (1001 bytes, at most 1000)");
    libconfig::Config full;
    std::string why;
    EXPECT_FALSE(storage::readDocument(full, path, 1000, &why));
    EXPECT_EQ(why, "too large (1001 bytes, at most 1000)");
    // A patch's limit is far above any patch written, far below what holds a start up.
    EXPECT_GE(storage::PATCH_LIBRARY.maxItemBytes, 100'000u);
    EXPECT_LE(storage::PATCH_LIBRARY.maxItemBytes, 1'000'000u);
}

// What the general parser is given: nothing it would take more than a fraction of a second
// over. The fast reader reads any size up to the file's limit.
TEST(ParserBudget, TheGeneralParserGetsOnlyWhatItReadsQuickly) {
    struct Case {
        const char* what;
        std::string text;
        const char* refusal;  // null: read
    };
    std::string nested = DECLINED;
    for (int g = 0; g < 60; ++g)
        nested += "g" + std::to_string(g) + " : {\n" + groupOf(300) + "};\n";
    // Comments and strings hold no settings: thousands of assignments in them cost nothing.
    std::string inComments = DECLINED;
    for (int i = 0; i < 4000; ++i) inComments += "# k = 1, 2\n/* k = [1, 2]; */ // k = 1\n";
    inComments += "s = \"" + groupOf(4000) + "\";\n";
    const std::string huge = DECLINED + std::string(1u << 20, ' ');
    const std::string hugeRefusal =
        "too large (" + std::to_string(huge.size()) + " bytes, at most 1048576)";
    const Case cases[] = {
        {"a group of a thousand", DECLINED + groupOf(1000), nullptr},
        {"a group of three thousand", DECLINED + groupOf(3000), "too many settings in one group"},
        {"many groups of a few hundred", nested, "too many settings in one group"},
        {"an array of twenty thousand", DECLINED + arrayOf(20'000), nullptr},
        {"an array of a hundred thousand", DECLINED + arrayOf(100'000),
         "too many values in one array or list"},
        {"assignments in comments and strings", inComments, nullptr},
        {"beyond the general parser's size", huge, hugeRefusal.c_str()},
        {"a syntax error", "a = 1;\nb = ;\n", "not parseable at line 2: syntax error"},
        {"an include", "@include \"/etc/passwd\"\n", "holds an include directive"},
        // The parser would stop there and take the text before it for the whole document.
        {"text after a NUL", std::string("a = 1;\0b = ;", 13), "holds a NUL byte at byte 6"},
        {"all zeros", std::string(64, '\0'), "holds a NUL byte at byte 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedDocument doc;
        EXPECT_EQ(storage::parseLoadedDocument(doc, c.text), c.refusal == nullptr);
        EXPECT_FALSE(doc.isFlat);
        EXPECT_EQ(doc.refusal, c.refusal ? c.refusal : "");
    }
    // The fast reader takes a large text whole.
    LoadedDocument fast;
    EXPECT_TRUE(storage::parseLoadedDocument(fast, groupOf(100'000) + arrayOf(500'000)));
    EXPECT_TRUE(fast.isFlat);
}

// Every file the system writes is well within the budget, whichever reader takes it.
TEST_F(PatchTest, AWrittenPatchIsWithinTheGeneralParsersBudget) {
    libconfig::Config doc;
    storage::writePatchDocument(keys(), doc, 0, 0, false);
    std::string why;
    EXPECT_TRUE(storage::withinParserBudget(documentText(doc), why)) << why;
    EXPECT_LT(documentText(doc).size() * 4, storage::MAX_PATCH_BYTES);
}

// Each refused file gets one line naming it and the reason; the slot takes the initial patch.
TEST_F(PatchTest, EveryRefusedPatchIsLoggedWithItsReason) {
    libconfig::Config good;
    storage::writePatchDocument(keys(), good, 0, 0, false);
    const std::string text = documentText(good);
    putFile(storage::INITIAL_PATCH_FILE, text);
    putFile("/mnt/sd/library/bank01//patch01/Good.jvp", text);
    putFile("/mnt/sd/library/bank01//patch02/Big.jvp", text + std::string(300'000, ' '));
    putFile("/mnt/sd/library/bank01//patch03/Broken.jvp", "Version = 14;\nglide = ;\n");
    putFile("/mnt/sd/library/bank02//patch16/Old.jvp", "Version = 13;\n");
    std::string noVersion = text;
    noVersion.replace(noVersion.find("Version"), 7, "Versoin");
    putFile("/mnt/sd/library/bank16//patch16/Last.jvp", noVersion);
    putFile("/mnt/sd/library/bank03//patch01/Empty.jvp", "\n# nothing\n");
    putFile("/mnt/sd/library/bank03//patch02/Cut.jvp", text + std::string("\0tail", 5));
    testing::internal::CaptureStderr();
    storage::loadPatchLibrary(*patches_);
    const std::string log = testing::internal::GetCapturedStderr();
    const char* lines[] = {
        "refused /mnt/sd/library/bank01/patch02/Big.jvp: too large (",
        "refused /mnt/sd/library/bank01/patch03/Broken.jvp: not parseable at line 2: syntax "
        "error\n",
        "refused /mnt/sd/library/bank02/patch16/Old.jvp: no setting \"",
        "refused /mnt/sd/library/bank16/patch16/Last.jvp: no \"Version\"\n",
        "refused /mnt/sd/library/bank03/patch01/Empty.jvp: holds no settings\n",
    };
    const std::string nul =
        "refused /mnt/sd/library/bank03/patch02/Cut.jvp: holds a NUL byte at "
        "byte " +
        std::to_string(text.size()) + "\n";
    EXPECT_NE(log.find(nul), std::string::npos) << log;
    for (const char* line : lines) EXPECT_NE(log.find(line), std::string::npos) << line << log;
    EXPECT_EQ(log.find("Good.jvp"), std::string::npos) << log;
    EXPECT_EQ(log.find("init.jvp"), std::string::npos) << log;
    EXPECT_EQ(patches_->patchNames_[0], "Good");
    for (int slot : {1, 2, 31, 255}) EXPECT_EQ(patches_->patchNames_[slot], "INITIAL PATCH");
}

// The initial patch is optional: none at all logs nothing, one that is there and unusable (a
// damaged file, a folder, a link that leads nowhere) gets its line.
TEST_F(PatchTest, ARefusedInitialPatchIsLoggedAMissingOneIsNot) {
    const std::string host =
        platform::hostPath(storage::INITIAL_PATCH_FILE, platform::FinalLink::Keep);
    struct Case {
        const char* name;
        std::function<void()> plant;
        const char* line;  // null: no line at all
    };
    const Case cases[] = {
        {"missing", [] {}, nullptr},
        {"damaged", [&] { putFile(storage::INITIAL_PATCH_FILE, "Version = 14;\n"); },
         "refused /usr/share/orvo/init.jvp: no setting \""},
        {"folder", [&] { std::filesystem::create_directories(host); },
         "refused /usr/share/orvo/init.jvp: not a regular file"},
        {"dangling link",
         [&] {
             std::filesystem::create_directories(std::filesystem::path(host).parent_path());
             std::filesystem::create_symlink("/nowhere/init.jvp", host);
         },
         "refused /usr/share/orvo/init.jvp: cannot be opened (No such file or directory)"},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        std::filesystem::remove_all(host, ec);
        c.plant();
        testing::internal::CaptureStderr();
        storage::loadPatchLibrary(*patches_);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.line == nullptr) {
            EXPECT_EQ(log.find("refused"), std::string::npos) << c.name << log;
        } else {
            EXPECT_NE(log.find(c.line), std::string::npos) << c.name << log;
        }
        EXPECT_EQ(patches_->patchNames_[INITIAL_SLOT], "INIT PATCH ERR") << c.name;
    }
}

}  // namespace
}  // namespace storagetest
