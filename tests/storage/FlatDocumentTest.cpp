/*
 * Holds the fast reader FlatDocument to libconfig's behaviour. A text it accepts must give the
 * same tree as libconfig; a text it refuses must leave an empty root, whether or not libconfig can
 * read it. Several tests parse repeatedly with one object to show that no data carries over from
 * an earlier text. The last test follows the whole path, where parseLoadedDocument falls back to
 * libconfig and isFlat tells which reader supplied the document.
 */
#include <gtest/gtest.h>

#include <libconfig.h++>

#include <string>

#include "storage/FlatDocument.h"
#include "storage/LibraryDocument.h"
#include "storage/PatchFile.h"
#include "storage/SameSettings.h"
#include "tests/storage/StorageFixture.h"

namespace storagetest {
namespace {

using storage::FlatDocument;

// Turns libconfig's parse exception into a result. On success the tree is left in doc for
// comparison, while an exception of another kind would still end the test.
bool libconfigReads(const std::string& text, libconfig::Config& doc) {
    try {
        doc.readString(text);
        return true;
    } catch (const libconfig::ParseException&) {
        return false;
    }
}

// Texts the fast reader takes: libconfig reads each to the same tree.
TEST(FlatDocument, AcceptedTextsReadAsLibconfigReadsThem) {
    // The numbers include the smallest and largest 32-bit and 64-bit integers and the largest
    // finite double, where a hand-written reader is most likely to differ. The names A and a count
    // as two settings, and the empty text is a valid document.
    const char* texts[] = {
        "",
        " \n\t\r\n",
        "a = 1; b: 2, c = 3",
        "a = 2147483647; b = -2147483648; c = +5; d = 007",
        "a = 1L; b = -9223372036854775808L; c = 9223372036854775807LL",
        "a = 0x10; b = 0XfF; c = 0xFFFFFFFF; d = 0x80000000; e = 0xFFFFFFFFFFFFFFFFL",
        "a = 1.5; b = -0.0; c = 1.; d = .5; e = -.5; f = 1e5; g = 1.5E-3; h = +2.5e+2",
        "a = 0.1; b = 3.141592653589793; c = 4.9e-324; d = 1.7976931348623157e308",
        "a = true; b = FALSE; c = True",
        "a = \"\"; b = \"x\\\"y\\\\z\\n\\t\\r\\f\"; c = \"\\x41\\x7e\"; d = \"\xc3\xa9\"",
        "a = \"joined \" \"in\" /* c */ \" one\"",
        "a = \"two\nlines\"",
        "a = []; b = (); c = {}",
        "a = [1, 2, 3]; b = [\"x\", \"y\"]; c = [true]; d = [1L, 0x5L]; e = [0.5, 1.5]",
        "a = (1, \"x\", {b = 1; c = [2]}, (), [1.5])",
        "g = { h = { i = { j = 1; }; }; k = 2, };",
        "*star-name_9 = 1; A = 1; a = 2",
        "# comment\n// another\n/* block\n */ a = 1; # trailing\n",
        "a = 1 // after a value\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        FlatDocument flat;
        // Stops at the first refusal, because comparing an empty tree with libconfig's would only
        // add a misleading second failure.
        ASSERT_TRUE(flat.parse(text));
        libconfig::Config full;
        ASSERT_TRUE(libconfigReads(text, full));
        EXPECT_TRUE(storage::sameSettings(flat.root(), full.getRoot()));
    }
}

// Texts the fast reader refuses. Some libconfig reads (rare forms, numbers it wraps or
// saturates, escapes it keeps as written), which then load through libconfig.
TEST(FlatDocument, RefusedTextsAreLeftToLibconfig) {
    struct Case {
        const char* text;
        // Separates texts that still load through the fallback from those that neither reader
        // takes.
        bool libconfigReads;
    };
    // Small differences decide many rows. 2147483648 is one more than a 32-bit integer holds. A #
    // comment has to end in a newline, so the same comment without one fails in both readers.
    // Elements of an array in square brackets must share one type, which is why [1, 2L] fails,
    // while lists in parentheses may mix them.
    const Case cases[] = {
        {"a = 2147483648", true},  // wrapped to 32 bits by libconfig
        {"a = 99999999999999999999L", true},
        {"a = 0x100000000", true},
        {"a = 1e400", true},    // infinite
        {"a = \"\\q\"", true},  // kept as written
        {"a = \"\\x4\"", true},
        {"a = \"\\x00b\"", true},
        {"a = .", true},
        {"a = 1 /* unterminated", true},
        {"a = 1;\fb = 2", true},
        {"a = 1 # no newline", false},
        {"a = 1;;", false},
        {";a = 1", false},
        {"a = 1; a = 2", false},
        {"g = { b = 1; b = 2 }", false},
        {"a = [1, 2L]", false},
        {"a = [1, 1.5]", false},
        {"a = [[1]]", false},
        {"a = [1, 2,]", false},
        {"a = (1,)", false},
        {"a = -0x1", false},
        {"a = 1e", false},
        {"a = truex", false},
        {"9a = 1", false},
        {"FALSE = 1", false},  // the words of the booleans are no names
        {"a = \"open", false},
        {"a = {", false},
        {"a = 1.0e5L", false},
        {"@include \"other.cfg\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FlatDocument flat;
        EXPECT_FALSE(flat.parse(c.text));
        // A refusal leaves nothing half read: in "a = 1;;" the setting a is complete before the
        // error, yet the root must be empty.
        EXPECT_EQ(flat.root().getLength(), 0);
        libconfig::Config full;
        EXPECT_EQ(libconfigReads(c.text, full), c.libconfigReads);
    }
    FlatDocument withNul;
    // The length is given because a plain C string would end at the zero byte: six characters, the
    // zero and six more make 13. Without it the reader would see only the valid "a = 1;".
    EXPECT_FALSE(withNul.parse(std::string("a = 1;\0b = 2;", 13)));
}

// Groups are checked for repeated names pairwise when small and by sorted keys when large;
// names that share their first and last eight letters are still different names.
TEST(FlatDocument, RepeatedNamesAreFoundInGroupsOfEverySize) {
    // Builds a group of numbered members and puts the repeat text last, so a duplicate stands as
    // far as possible from the first use of its name.
    const auto group = [](int members, const std::string& repeat) {
        std::string text = "g = {";
        for (int i = 0; i < members; ++i) {
            text += " SharedStartOf" + std::to_string(i) +
                    "_TheSameLongEnding = " + std::to_string(i) + ";";
        }
        return text + repeat + " };";
    };
    for (const int members : {2, 16, 17, 400}) {
        SCOPED_TRACE(members);
        FlatDocument flat;
        ASSERT_TRUE(flat.parse(group(members, "")));
        EXPECT_EQ(flat.root()["g"].getLength(), members);
        // Members keep the order of the text: the last index holds the last number written, even
        // in groups whose names were checked by sorting.
        EXPECT_EQ(static_cast<int>(flat.root()["g"][members - 1]), members - 1);
        // The repeated setting has the value 9, so it must be caught by its name alone. Member 1
        // is the last one in a group of two, and member 0 in the next check is the first in a
        // group of any size.
        EXPECT_FALSE(flat.parse(group(members, " SharedStartOf1_TheSameLongEnding = 9;")));
        EXPECT_FALSE(flat.parse(group(members, " SharedStartOf0_TheSameLongEnding = 9;")));
    }
}

// Runs of blanks are skipped several bytes at a time; one document object reads a long text
// and then a shorter one without seeing the rest of the first.
TEST(FlatDocument, BlankRunsOfAnyLengthAndReusedBuffers) {
    FlatDocument flat;
    // Going from no blanks to 20 covers runs shorter and longer than one step of several bytes,
    // and text that ends in the middle of such a step.
    for (int spaces = 0; spaces <= 20; ++spaces) {
        const std::string gap(static_cast<std::size_t>(spaces), ' ');
        const std::string text = gap + "a" + gap + "=" + gap + "[1," + gap + "2]" + gap + ";" + gap;
        SCOPED_TRACE(text);
        ASSERT_TRUE(flat.parse(text));
        EXPECT_EQ(static_cast<int>(flat.root()["a"][1]), 2);
    }
    ASSERT_TRUE(flat.parse("long_name_here = 12345678; b = 2;"));
    ASSERT_TRUE(flat.parse("c = 1"));
    EXPECT_EQ(flat.root().getLength(), 1);
    EXPECT_EQ(static_cast<int>(flat.root()["c"]), 1);
    // The setting d is read before the unclosed comment is found. The empty root shows that
    // neither d nor c from the previous text remains.
    EXPECT_FALSE(flat.parse("d = 1;  # unterminated comment"));
    EXPECT_EQ(flat.root().getLength(), 0);
}

TEST(FlatDocument, NestingBeyondAnyDocumentOfOursIsRefused) {
    // Sixty-four nested lists are the deepest accepted and one more is refused. The setting and
    // its root group do not count towards this limit.
    const std::string deep = "a = " + std::string(64, '(') + std::string(64, ')');
    const std::string deeper = "a = " + std::string(65, '(') + std::string(65, ')');
    FlatDocument flat;
    EXPECT_TRUE(flat.parse(deep));
    EXPECT_FALSE(flat.parse(deeper));
}

TEST(FlatDocument, ReadsLikeALibconfigSetting) {
    FlatDocument flat;
    ASSERT_TRUE(flat.parse("g = { i = 7; w = 5000000000L; f = 2.5; s = \"x\"; b = true; };"));
    // A reference into flat, which is therefore not parsed again while g is in use.
    const storage::FlatSetting& g = flat.root()["g"];
    ASSERT_TRUE(g.isGroup());
    EXPECT_EQ(static_cast<int>(g["i"]), 7);
    EXPECT_EQ(static_cast<long long>(g["w"]), 5000000000LL);
    // An integer can be read as a double, so a value written without a decimal point still works
    // where a fraction is expected.
    EXPECT_DOUBLE_EQ(static_cast<double>(g["i"]), 7.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(g["f"]), 2.5);
    EXPECT_STREQ(static_cast<const char*>(g["s"]), "x");
    EXPECT_TRUE(static_cast<bool>(g["b"]));
    // Missing members and members of another type read as nothing.
    EXPECT_FALSE(g.exists("none"));
    // Unlike libconfig, which throws for a missing setting, this yields a setting of type none.
    EXPECT_EQ(g["none"].getType(), libconfig::Setting::TypeNone);
    // A string read from a number is empty and not null, so the caller can use the pointer without
    // checking it.
    EXPECT_STREQ(static_cast<const char*>(g["i"]), "");
    EXPECT_FALSE(static_cast<bool>(g["i"]));
    EXPECT_EQ(g["i"].getLength(), 0);
    EXPECT_EQ(flat.root()[0].getName(), std::string("g"));
    // The root has no name and returns null, so a caller that prints names has to allow for it.
    EXPECT_EQ(flat.root().getName(), nullptr);
}

// A patch file the fast reader refuses still loads, through libconfig, to the same slot.
TEST_F(PatchTest, AFileTheFastReaderRefusesStillLoads) {
    libconfig::Config doc;
    storage::writePatchDocument(keys(), doc, 0, 0, false);
    // The added setting with \q is enough to make the fast reader refuse the whole text, while the
    // patch settings stay the same as in the other load.
    const std::string text = documentText(doc) + "note = \"\\q\";\n";
    storage::LoadedDocument loaded;
    ASSERT_TRUE(storage::parseLoadedDocument(loaded, text));
    EXPECT_FALSE(loaded.isFlat);
    ASSERT_TRUE(storage::loadPatch(keys(), loaded, 50));
    storage::LoadedDocument fast;
    // The same document without the note goes through the fast reader, so slots 50 and 51 differ
    // only in the route their settings took.
    ASSERT_TRUE(storage::parseLoadedDocument(fast, documentText(doc)));
    ASSERT_TRUE(fast.isFlat);
    ASSERT_TRUE(storage::loadPatch(keys(), fast, 51));
    libconfig::Config fromFallback;
    libconfig::Config fromFast;
    storage::writePatchDocument(keys(), fromFallback, 50, 50, true);
    storage::writePatchDocument(keys(), fromFast, 51, 51, true);
    // Compares the slots by writing both out again. The texts can only match if the extra note
    // left no trace in slot 50.
    EXPECT_EQ(documentText(fromFallback), documentText(fromFast));
}

}  // namespace
}  // namespace storagetest
