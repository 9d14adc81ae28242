/*
 * Checks how sequence records travel to and from libconfig documents, and how SeqManager loads and
 * saves them as library files. The first tests work on text alone: a record is written, parsed and
 * read back through both readers by readBoth, with older, out-of-range and wrongly typed documents
 * in between. Records are compared by the text written() gives for them, so a field that is not
 * stored does not take part. The SeqManagerTest cases then put files under the test root, load the
 * library and look at the records, the names and the files left behind.
 */
#include <gtest/gtest.h>

#include <libconfig.h++>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "sequencer/SeqManager.h"
#include "sequencer/SequenceFile.h"
#include "sequencer/SequenceKeys.h"
#include "storage/LibraryDocument.h"
#include "tests/support/TempRoot.h"

namespace {

using libconfig::Setting;
using seqfile::readSequence;
using seqfile::writeSequence;

std::string textOf(const libconfig::Config& doc) {
    return storage::documentText(doc);
}

// Doubles as the equality test for records: two records with the same text agree in their stored
// fields. The modified flag has no key in the document, so a difference there does not show.
std::string written(const Sequence& s) {
    libconfig::Config doc;
    storage::clearDocument(doc);
    writeSequence(doc.getRoot(), s);
    return textOf(doc);
}

// Parses a document text, as reading a file would.
std::unique_ptr<libconfig::Config> parsed(const std::string& text) {
    auto doc = std::make_unique<libconfig::Config>();
    // This check does not stop the test: a text that fails to parse still returns a document, and
    // the checks in the caller run on it.
    EXPECT_TRUE(storage::parseDocument(*doc, text));
    return doc;
}

// Reads the document into the record through libconfig's tree (upgrading the document in
// place) and its text through the fast reader into a copy: both give the same record and
// result.
int readBoth(libconfig::Config& doc, Sequence& sequence) {
    // The text has to be taken before the tree reader runs, because that reader changes doc. Taken
    // afterwards, the fast reader would see an upgraded document and the two results could not be
    // compared.
    storage::LoadedDocument fast;
    EXPECT_TRUE(storage::parseLoadedDocument(fast, textOf(doc)));
    EXPECT_TRUE(fast.isFlat);
    // The copy is made before either read, so both readers start from the same contents. With a
    // caller's non-default record, a field that one reader resets and the other leaves alone shows
    // up as a difference in the text.
    auto copy = std::make_unique<Sequence>(sequence);
    const int fastResult = readSequence(fast, *copy);
    const int result = readSequence(doc.getRoot(), sequence);
    EXPECT_EQ(fastResult, result);
    EXPECT_EQ(written(*copy), written(sequence));
    return result;
}

// Builds a record whose values mostly differ from the defaults and from step to step, so a swapped
// or dropped field changes the text. The bad-document test also uses it as a dirty starting point
// that reading has to clear.
std::unique_ptr<Sequence> sampleSequence() {
    auto s = std::make_unique<Sequence>();
    s->Length = 31;
    s->Direction = 2;
    s->Swing = -0.25f;
    s->Scale = 16;
    s->ScaleRoot = 65;
    s->PatchLockPatch = 3;
    s->PatchLockBank = 15;
    s->ClockDiv = 0.123456f;
    s->BPM = 133.3f;
    s->ParamRecordLane[7] = 99;
    s->ClockDivType = 3;
    s->PostTimeQtzMode = 4;
    s->NoteProbUnipolar = true;
    for (int i = 0; i < SEQ_STEP_COUNT; ++i) {
        SeqStep& step = s->steps[i];
        // Notes fill slot i % 8 and coin tosses the mirrored slot: step 9 has its note in slot 1
        // with pitch 45 and its coin toss in slot 6. The time offset i % 47 - 23 sweeps -23 to 23,
        // the lower end being the limit the clamping test expects.
        step.notes[i % 8] =
            SeqNote{36 + i, 0.25f * (i + 1), 1 + i, i % 47 - 23, i & 1, i % 3 == 0, true};
        step.coinTossNotes[7 - i % 8].Active = true;
        step.coinTossNotes[7 - i % 8].Pitch = 90;
        step.NoteProbabilityB = static_cast<float>(i) / 64.0f;
        step.VelocityProbRangeA = i;
        step.ParamRecord[i % 8] = i;
    }
    return s;
}

TEST(SequenceFile, RoundTripKeepsEveryStoredField) {
    const auto original = sampleSequence();
    const std::string text = written(*original);
    auto doc = parsed(text);
    auto back = std::make_unique<Sequence>();
    EXPECT_EQ(readBoth(*doc, *back), seqfile::READ_COMPLETE);
    EXPECT_EQ(written(*back), text);
    // Equal text alone would miss a field that writer and reader both leave out, so a few values
    // are checked directly. Step 9 wrote pitch 36 + 9 into slot 9 % 8.
    EXPECT_EQ(back->steps[9].notes[1].Pitch, 45);
    EXPECT_FLOAT_EQ(back->ClockDiv, 0.123456f);
    EXPECT_TRUE(back->NoteProbUnipolar);
}

// Pins names, order and types of the stored keys, since files already on a card depend on them. A
// new or moved key has to be changed here on purpose.
TEST(SequenceFile, DocumentLayoutKeyForKey) {
    auto doc = parsed(written(Sequence{}));
    const Setting& root = doc->getRoot();
    ASSERT_EQ(root.getLength(), 3);
    EXPECT_STREQ(root[0].getName(), "Version");
    EXPECT_EQ(static_cast<int>(root[0]), 3);
    const char* settings[] = {"BPM",
                              "ClockDiv",
                              "ClockDivType",
                              "NoteProbUnipolar",
                              "PostTimeQtzMode",
                              "Length",
                              "Direction",
                              "Swing",
                              "Scale",
                              "ScaleRoot",
                              "PatchLockPatch",
                              "PatchLockBank",
                              "ParamRecordLane1",
                              "ParamRecordLane2",
                              "ParamRecordLane3",
                              "ParamRecordLane4",
                              "ParamRecordLane5",
                              "ParamRecordLane6",
                              "ParamRecordLane7",
                              "ParamRecordLane8"};
    const Setting& s = root[1];
    EXPECT_STREQ(s.getName(), "Settings");
    ASSERT_EQ(s.getLength(), 20);
    for (int i = 0; i < 20; ++i) EXPECT_STREQ(s[i].getName(), settings[i]);
    EXPECT_EQ(s["Length"].getType(), Setting::TypeInt);
    EXPECT_EQ(s["BPM"].getType(), Setting::TypeFloat);
    EXPECT_EQ(s["NoteProbUnipolar"].getType(), Setting::TypeBoolean);
    EXPECT_EQ(static_cast<int>(s["Length"]), 15);

    const Setting& steps = root[2];
    EXPECT_STREQ(steps.getName(), "Steps");
    ASSERT_EQ(steps.getLength(), 64);
    // Names count from 1 while indices count from 0, so the last step, index 63, is Step64.
    EXPECT_STREQ(steps[63].getName(), "Step64");
    const Setting& step = steps[0];
    // The 22 plain values are 14 chance settings, seven for timbre A and then seven for B,
    // followed by eight ParamRecord lanes. The 16 groups after them alternate Note and CoinToss,
    // so CoinToss8 stands at 22 + 2 * 7 + 1 = 37.
    ASSERT_EQ(step.getLength(), 22 + 16);
    const auto stepKeys = seqfile::stepKeys();
    EXPECT_STREQ(step[0].getName(), "NoteProbabilityA");
    EXPECT_STREQ(step[6].getName(), "GateProbabilityA");
    EXPECT_STREQ(step[13].getName(), "GateProbabilityB");
    EXPECT_STREQ(step[21].getName(), "ParamRecord8");
    for (std::size_t i = 0; i < stepKeys.size(); ++i)
        EXPECT_STREQ(step[i].getName(), stepKeys[i].key);
    EXPECT_STREQ(step[22].getName(), "Note1");
    EXPECT_STREQ(step[23].getName(), "CoinToss1");
    EXPECT_STREQ(step[37].getName(), "CoinToss8");
    const char* noteOrder[] = {"Velocity",   "Timbre",     "Pitch", "Active",
                               "GateLength", "TimeOffset", "IsTie"};
    ASSERT_EQ(step[22].getLength(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(step[22][i].getName(), noteOrder[i]);
}

// A full document as an older version wrote it: without the keys that version lacked, and
// with one set of chances per step for both timbres. No Version line for version < 0.
std::string oldDocument(int version) {
    // Starts from a document in the current layout and takes keys away, so the steps and notes
    // stay complete and only the differences between versions need spelling out.
    Sequence s;
    s.Length = 7;
    for (SeqStep& step : s.steps) step.notes[2] = SeqNote{40, 0.5f, 100, 0, 0, false, true};
    libconfig::Config doc;
    storage::clearDocument(doc);
    writeSequence(doc.getRoot(), s);
    Setting& root = doc.getRoot();
    // Adding the line again puts it after Steps, so these documents also show that Version is
    // found wherever it stands in the root.
    root.remove("Version");
    if (version >= 0) root.add("Version", Setting::TypeInt) = version;
    Setting& settings = root["Settings"];
    // The three blocks add up: version 0 goes through all of them, version 1 through the last two
    // and version 2 through the last alone. A version of -1 also passes all three conditions and
    // loses the same keys as version 0.
    if (version <= 0) {
        for (const char* key : {"ClockDiv", "BPM"}) settings.remove(key);
    }
    if (version <= 1) {
        for (const char* key : {"ClockDivType", "PostTimeQtzMode", "NoteProbUnipolar"}) {
            settings.remove(key);
        }
    }
    if (version <= 2) {
        for (int n = 0; n < 64; ++n) {
            Setting& step = root["Steps"][n];
            // The first 14 step keys are the chances for timbres A and B. Removing them and adding
            // one unsuffixed pair gives the old form; the ParamRecord keys that follow stay.
            for (int k = 0; k < 14; ++k) step.remove(seqfile::stepKeys()[k].key);
            step.add("NoteProbability", Setting::TypeFloat) = 0.3;
            step.add("NoteProbRange", Setting::TypeInt) = 5;
        }
    }
    return textOf(doc);
}

// Old documents: what each version gains and whether it is written back.
TEST(SequenceFile, OlderVersionsUpgradeByTable) {
    struct Case {
        int version;  // -1: no Version line
        int result;
        bool gainsClockDiv;      // "ClockDiv" and "BPM" added to Settings
        bool gainsClockDivType;  // "ClockDivType", "PostTimeQtzMode", "NoteProbUnipolar"
    };
    // Without a Version line the document lacks the same keys as version 0, yet it counts as
    // complete and gains none of them: the version number, not the missing keys, starts the
    // upgrade.
    const Case cases[] = {
        {0, seqfile::READ_UPGRADED, true, true},    {1, seqfile::READ_UPGRADED, false, true},
        {2, seqfile::READ_UPGRADED, false, false},  {3, seqfile::READ_COMPLETE, false, false},
        {-1, seqfile::READ_COMPLETE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        auto doc = parsed(oldDocument(c.version));
        auto seq = std::make_unique<Sequence>();
        const Setting& settings = doc->getRoot()["Settings"];
        // Noted before the read, because readBoth adds keys to this same tree and the gain could
        // not be told from what was there already.
        const bool hadClockDiv = settings.exists("ClockDiv");
        const bool hadClockDivType = settings.exists("ClockDivType");
        EXPECT_EQ(readBoth(*doc, *seq), c.result);
        // This holds for the document without a Version line too, so reading sets the number in
        // the tree even when the result says that no upgrade took place.
        EXPECT_EQ(static_cast<int>(doc->getRoot()["Version"]), 3);
        EXPECT_EQ(!hadClockDiv && settings.exists("ClockDiv") && settings.exists("BPM"),
                  c.gainsClockDiv);
        EXPECT_EQ(!hadClockDivType && settings.exists("ClockDivType") &&
                      settings.exists("NoteProbUnipolar"),
                  c.gainsClockDivType);
        EXPECT_EQ(seq->Length, 7);
        EXPECT_EQ(seq->steps[5].notes[2].Pitch, 40);
        // Only versions 0 to 2 have their single chance copied to both timbres, giving 0.3 and
        // range 5. Version 3 has the default values written out, and without a Version line the
        // old keys are passed over, so both end at 0.0 and range 12.
        const bool old = c.version >= 0 && c.version <= 2;
        EXPECT_FLOAT_EQ(seq->steps[5].NoteProbabilityA, old ? 0.3f : 0.0f);
        EXPECT_FLOAT_EQ(seq->steps[5].NoteProbabilityB, old ? 0.3f : 0.0f);
        EXPECT_EQ(seq->steps[63].NoteProbRangeB, old ? 5 : 12);
    }
}

TEST(SequenceFile, AnOldDocumentLackingSettingsKeysIsNotRewritten) {
    auto doc = parsed("Version = 2;\nSettings: { Length = 7; };\n");
    auto seq = std::make_unique<Sequence>();
    // The full version 2 document in the table above reads as upgraded; this one has no Steps
    // group and reads as complete.
    EXPECT_EQ(readBoth(*doc, *seq), seqfile::READ_COMPLETE);
}

TEST(SequenceFile, VersionZeroGainsTheRecordsClockValues) {
    auto doc = parsed("Version = 0;\nSettings: { Length = 3; };\n");
    auto seq = std::make_unique<Sequence>();
    readBoth(*doc, *seq);
    // The expected value is the float 0.72f widened to double, not the decimal 0.72: the reader
    // stores the record's own float, and the two differ by more than this comparison allows.
    EXPECT_DOUBLE_EQ(static_cast<double>(doc->getRoot()["Settings"]["ClockDiv"]), 0.72f);
    EXPECT_DOUBLE_EQ(static_cast<double>(doc->getRoot()["Settings"]["BPM"]), 120.0);
}

// A number out of range moves to the nearest limit and is not replaced by the default: Length 80
// becomes 63, not 15, and BPM 1000 becomes 300, not 120.
TEST(SequenceFile, ValuesOutsideTheirRangesAreClamped) {
    auto doc = parsed(
        "Version = 3;\nSettings: { Length = 80; BPM = 1000.0; Swing = -3.0; ScaleRoot = 0; };\n"
        "Steps: { Step1: { GateProbabilityA = 7.0; ParamRecord1 = 500;\n"
        "  Note1: { Velocity = 0; TimeOffset = -30; Pitch = 400; GateLength = 0.0; Timbre = 9; }; "
        "}; };\n");
    auto seq = std::make_unique<Sequence>();
    readBoth(*doc, *seq);
    EXPECT_EQ(seq->Length, 63);
    EXPECT_FLOAT_EQ(seq->BPM, 300.0f);
    EXPECT_FLOAT_EQ(seq->Swing, -1.0f);
    EXPECT_EQ(seq->ScaleRoot, 60);
    const SeqStep& step = seq->steps[0];
    EXPECT_FLOAT_EQ(step.GateProbabilityA, 1.0f);
    EXPECT_EQ(step.ParamRecord[0], 127);
    EXPECT_EQ(step.notes[0].Velocity, 1);
    EXPECT_EQ(step.notes[0].TimeOffset, -23);
    EXPECT_EQ(step.notes[0].Pitch, SEQ_PITCH_MAX);
    EXPECT_FLOAT_EQ(step.notes[0].GateLength, 0.01f);
    EXPECT_EQ(step.notes[0].Timbre, 1);
}

// A hand-edited file may give a whole number where a float is kept ("BPM = 133"): it reads
// as that float, in the settings and in steps and notes alike.
TEST(SequenceFile, WholeNumbersReadAsFloats) {
    // The suffix in 1L makes a 64-bit integer in libconfig, a separate type from a plain whole
    // number, so both integer types are covered. The values expected below differ from those in
    // the sample record and can only come from this document.
    auto doc = parsed(
        "Version = 3;\nSettings: { BPM = 133; Swing = -1; ClockDiv = 1L; };\n"
        "Steps: { Step1: { GateProbabilityA = 0; NoteProbabilityB = 1;\n"
        "  Note1: { GateLength = 1; }; }; };\n");
    auto seq = sampleSequence();
    readBoth(*doc, *seq);
    EXPECT_FLOAT_EQ(seq->BPM, 133.0f);
    EXPECT_FLOAT_EQ(seq->Swing, -1.0f);
    EXPECT_FLOAT_EQ(seq->ClockDiv, 1.0f);
    EXPECT_FLOAT_EQ(seq->steps[0].GateProbabilityA, 0.0f);
    EXPECT_FLOAT_EQ(seq->steps[0].NoteProbabilityB, 1.0f);
    EXPECT_FLOAT_EQ(seq->steps[0].notes[0].GateLength, 1.0f);
}

TEST(SequenceFile, BadDocumentsGiveDefaults) {
    const char* texts[] = {
        "",
        "Version = \"three\";",
        "Version = 3; Settings = 5; Steps = \"x\";",
        "Version = 3; Settings: { Length = \"long\"; BPM = 7; }; Steps: { Step1 = 4; };",
        "Version = 3; Steps: ( 1, 2, 3 );",
    };
    // These texts are valid libconfig with missing or wrongly typed contents, so they pass the
    // parser and test the readers alone.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto doc = parsed(text);
        auto seq = sampleSequence();
        readBoth(*doc, *seq);
        // The sample had an active note here and 40 in lane 0 of step 40. Finding false and -1
        // shows that reading resets what the document does not supply, instead of leaving the
        // previous sequence in place.
        EXPECT_EQ(seq->steps[0].notes[0].Active, false);
        EXPECT_EQ(seq->steps[40].ParamRecord[0], -1);
        EXPECT_EQ(written(*seq).find("Step64") != std::string::npos, true);
    }
    auto doc = parsed("Version = 3;");
    auto seq = sampleSequence();
    readBoth(*doc, *seq);
    EXPECT_EQ(written(*seq), written(Sequence{})) << "no Settings, no Steps: all defaults";
}

// Works on library files by their system paths, which put and get turn into host paths. Scripted
// command results are shared with the code under test, so they are reset before and after a test;
// a leftover failure would break the next test's save.
class SeqManagerTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::commands().reset(); }
    void TearDown() override { platform::commands().reset(); }

    static void put(const std::string& systemPath, const std::string& text) {
        const std::filesystem::path host = platform::hostPath(systemPath);
        // An ofstream does not create directories, so they have to exist first. The unnamed stream
        // on the next line closes at the end of its statement, which puts the text on disk before
        // a manager reads it.
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host) << text;
    }
    // A file that is missing gives an empty string, so a search for text that should be there
    // fails the check instead of throwing.
    static std::string get(const std::string& systemPath) {
        std::ifstream in(platform::hostPath(systemPath));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the root exists for
    // the whole test.
    testsupport::TempRoot root_;
};

TEST_F(SeqManagerTest, AnEmptyCardLoadsDefaultSequencesAndEmptyChains) {
    SeqManager manager;
    auto banks = std::make_unique<SeqBanks>();
    (*banks)[3].settings.ChainOrder[0] = 5;
    (*banks)[3].sequences[2].Length = 40;
    EXPECT_EQ(manager.loadLibrary(*banks), 0);
    // The count is 16 banks of 16 sequences: slots without a file count as loaded too.
    EXPECT_EQ(manager.loadedCount_.load(), 256);
    // The value 5 set before the load is gone, so loading clears a slot that has no file and does
    // not keep what the record held.
    EXPECT_EQ((*banks)[3].settings.ChainOrder[0], -1);
    EXPECT_EQ((*banks)[3].sequences[2].Length, 15);
    EXPECT_EQ(manager.library_.itemNames_[15][15], "new sequence");
    EXPECT_EQ(manager.library_.bankNames_[0], "bank01");
}

TEST_F(SeqManagerTest, OldSequencesAreWrittenBackAsCurrentAtLoad) {
    // Directory names count from 1 and indices from 0: bank02/seq03 is sequences[2] of bank 1.
    const std::string old = "/mnt/sd/library/sequences/bank02/seq03/Groove.jvseq";
    put(old,
        "Version = 2;\nSettings: { Length = 7; };\nSteps: { Step1: { NoteProbability = 0.3; }; "
        "};\n");
    // Chain entries are limited like other values: 2 stays as it is, while 99 becomes 15, the last
    // sequence of a bank.
    put("/mnt/sd/library/sequences/bank02/Chains.bank",
        "Version = 4;\nSettings: { ChainOneShot = true; ChainOrder1 = 2; ChainOrder2 = 99; };\n");
    put("/mnt/sd/library/sequences/bank05/seq01/Plain.jvseq",
        "Version = 3;\nSettings: { Length = 9; };\n");
    SeqManager manager;
    auto banks = std::make_unique<SeqBanks>();
    manager.loadLibrary(*banks);
    const Sequence& groove = (*banks)[1].sequences[2];
    EXPECT_EQ(groove.Length, 7);
    // The single old chance reaches timbre B in the record even though the file on disk stays at
    // version 2.
    EXPECT_FLOAT_EQ(groove.steps[0].NoteProbabilityB, 0.3f);
    EXPECT_FALSE(groove.modified);
    EXPECT_EQ(manager.library_.itemNames_[1][2], "Groove");
    // Version 2 has no missing Step groups only when all 64 are present; this one lacks them,
    // so it reads as complete and stays as it is.
    EXPECT_NE(get(old).find("Version = 2"), std::string::npos);

    EXPECT_TRUE((*banks)[1].settings.ChainOneShot);
    EXPECT_EQ((*banks)[1].settings.ChainOrder[0], 2);
    EXPECT_EQ((*banks)[1].settings.ChainOrder[1], 15);
    EXPECT_EQ((*banks)[4].sequences[0].Length, 9);
    EXPECT_NE(get("/mnt/sd/library/sequences/bank05/seq01/Plain.jvseq").find("Length = 9"),
              std::string::npos)
        << "a current document is not rewritten";
}

TEST_F(SeqManagerTest, AFullOldDocumentIsRewrittenAtOnce) {
    const std::string path = "/mnt/sd/library/sequences/bank01/seq01/Old.jvseq";
    put(path, oldDocument(1));
    SeqManager manager;
    auto banks = std::make_unique<SeqBanks>();
    manager.loadLibrary(*banks);
    const std::string now = get(path);
    EXPECT_NE(now.find("Version = 3"), std::string::npos);
    EXPECT_NE(now.find("NoteProbabilityB = 0.3"), std::string::npos);
    // The test never put a bank file there, so the load itself wrote the chain settings.
    EXPECT_NE(get("/mnt/sd/library/sequences/bank01/bank01.bank").find("ChainOneShot"),
              std::string::npos);
}

TEST_F(SeqManagerTest, ASequenceIsSavedOnlyWhenItsFileWasWritten) {
    SeqManager manager;
    auto banks = std::make_unique<SeqBanks>();
    manager.loadLibrary(*banks);
    Sequence& seq = (*banks)[0].sequences[0];
    seq.modified = true;
    seq.Length = 20;
    // Saving runs a Rename command, and the scripted status 1 makes it fail. The script covers one
    // command only, so the same save succeeds the second time.
    platform::commands().scriptStatus(platform::CommandKind::Rename, 1);
    EXPECT_EQ(manager.saveSequence(0, 0, seq, (*banks)[0].settings), -1);
    EXPECT_TRUE(seq.modified) << "a failed write still needs saving";
    EXPECT_EQ(manager.saveSequence(0, 0, seq, (*banks)[0].settings), 0);
    EXPECT_FALSE(seq.modified);
    EXPECT_NE(get("/mnt/sd/library/sequences/bank01/seq01/new sequence.jvseq").find("Length = 20"),
              std::string::npos);

    EXPECT_EQ(manager.renameSequence(0, 0, "Riff"), 0);
    // A second manager has only the files to go by, so the new name and the length must have
    // reached the disk and not just the first manager's memory.
    SeqManager again;
    auto reread = std::make_unique<SeqBanks>();
    again.loadLibrary(*reread);
    EXPECT_EQ(again.library_.itemNames_[0][0], "Riff");
    EXPECT_EQ((*reread)[0].sequences[0].Length, 20);
}

}  // namespace
