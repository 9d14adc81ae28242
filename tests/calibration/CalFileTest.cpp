/*
 * Checks the round trip of calibration data from a CalibrationData record and the panel's pot
 * points to the text file and back, and what the record holds when that file is absent, damaged or
 * refused. A reading test starts from filled() or defaults(), puts a file in place if it needs
 * one, calls readCalFile and compares fields, so that a value taken from the file can be told from
 * one that was kept. File paths go through platform::hostPath, and the command log shows how the
 * file was replaced. The last test needs no file: it sends the record to the trim DACs on the
 * simulated I2C bus.
 */
#include "calibration/CalFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/VoiceDac.h"
#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "platform/I2c.h"
#include "platform/ReplaceFile.h"
#include "tests/support/TempRoot.h"

namespace {

using calibration::CAL_FILE_PATH;

using Points = std::array<RelaxedWord<float>, 3>;

Points points(float low, float mid, float high) {
    return {RelaxedWord<float>(low), RelaxedWord<float>(mid), RelaxedWord<float>(high)};
}

// Storage for the low, mid and high points of two pots. panel() hands out pointers into a and b,
// so a Pots object must outlive the panel made from it, and a read through that panel changes the
// object itself.
struct Pots {
    Points a = points(0.01f, 0.5f, 0.97f);
    Points b = points(0.02f, 0.49f, 0.95f);
    // The pot numbers become file keys: 12 in the first list is "k12" under global_knobs, and 3 in
    // the second is "k3" under timbral_knobs.
    calibration::PanelCalibration panel() {
        return {{{12, {&a[0], &a[1], &a[2]}}}, {{3, {&b[0], &b[1], &b[2]}}}};
    }
};

class CalFileTest : public ::testing::Test {
  protected:
    // root_ is a member, so it is constructed before SetUp asks for host paths. The command state
    // is shared by the whole process and is reset here, so that the log a test reads holds its own
    // commands.
    void SetUp() override {
        std::filesystem::create_directories(platform::hostPath("/mnt/nv_data"));
        platform::commands().reset();
    }
    std::string host() const { return platform::hostPath(CAL_FILE_PATH); }
    // A missing file reads as an empty string, so a test that must tell the two apart has to look
    // at the file system.
    std::string text() const {
        std::ifstream in(host());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next read. It replaces the old content, and the string's length counts, so NUL bytes are
    // written too.
    void writeText(const std::string& t) const { std::ofstream(host()) << t; }

    testsupport::TempRoot root_;
};

// A record whose every field differs from the defaults.
std::unique_ptr<CalibrationData> filled() {
    auto d = std::make_unique<CalibrationData>();
    d->noiseLevel = 0.375f;
    for (std::size_t v = 0; v < d->voices.size(); ++v) {
        auto& voice = d->voices[v];
        // The comparison covers v * 8 + c, so only channel 0 of voice 0 gets 255, where the
        // formula would give 0. Voice 2 channel 3 gets 65; the step of 31 keeps the voices apart.
        for (std::size_t c = 0; c < CAL_DAC_CHANNELS; ++c)
            voice.calDac[c] = static_cast<std::uint8_t>(v * 8 + c == 0 ? 255 : v * 31 + c);
        // One table rises and the other falls, and both depend on the voice, so swapped tables or
        // voices show up. Element 100 of voice 3 is 403 in vcf1Lut and 65232 in vcf2Lut.
        for (std::size_t i = 0; i < VCF_LUT_SIZE; ++i) {
            voice.vcf1Lut[i] = static_cast<std::uint16_t>(i * 4 + v);
            voice.vcf2Lut[i] = static_cast<std::uint16_t>(65535 - i * 3 - v);
        }
        // The steps are 1/128, which a float holds exactly, so the tests can compare with
        // EXPECT_EQ after the trip through text. Voice 2 gets 0.140625 as its first osc1Pulse
        // value.
        voice.osc1Pulse = {0.125f + v * 0.0078125f, 0.875f};
        voice.osc2Pulse = {0.0625f, 0.9375f - v * 0.0078125f};
    }
    // Low, centre and high differ within an entry and between entries: entry 1 is -0.75, 0.25 and
    // 2.5.
    for (std::size_t i = 0; i < d->cv.size(); ++i)
        d->cv[i] = {-0.5f - i * 0.25f, 0.25f * i, 1.5f + i};
    return d;
}

// Kept on the heap because the record holds two tables of more than 8192 16-bit values per voice,
// which is a lot for a test's stack frame.
std::unique_ptr<CalibrationData> defaults() {
    return std::make_unique<CalibrationData>();
}

TEST_F(CalFileTest, SavedFileReadsBackEqualAndHasTheKeysInOrder) {
    auto saved = filled();
    Pots pots;
    ASSERT_TRUE(calibration::writeCalFile(*saved, pots.panel()));
    const std::string t = text();
    std::size_t at = 0;
    for (const char* key : {"Version",        "kNoiseLevel",   "Voice0",        "CalDac",
                            "kModOscPwmCal",  "kVcf1RangeCal", "vcf1Lut",       "vcf2Lut",
                            "osc1Pulse",      "osc2Pulse",     "Voice7",        "panel_cal",
                            "global_knobs",   "k12",           "timbral_knobs", "k3",
                            "rear_panel_cal", "cvIn1",         "cvIn2",         "cvOut1",
                            "cvOut2",         "expression",    "sustain"}) {
        // The search starts at the previous match, so a key written too early is not found and
        // ends the test with its name. The order also settles partial matches: "panel_cal" occurs
        // inside "rear_panel_cal" too, but a match there would leave no "global_knobs" after it.
        const auto found = t.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    // The loop would accept text in front of "Version"; rfind with position 0 matches only at the
    // very start.
    EXPECT_EQ(t.rfind("Version", 0), 0u) << t.substr(0, 40);

    auto read = defaults();
    Pots back;
    // A new Pots already holds the values that were saved, so it is zeroed first; otherwise the
    // comparison at the end would pass without a read.
    back.a = back.b = points(0.0f, 0.0f, 0.0f);
    calibration::readCalFile(*read, back.panel());
    // filled() does not set the version and a default record has 0, so the 8 is not the value
    // filled() gave.
    EXPECT_EQ(read->version, 8);
    EXPECT_EQ(read->noiseLevel, saved->noiseLevel);
    for (std::size_t v = 0; v < 8; ++v) {
        EXPECT_EQ(read->voices[v].calDac, saved->voices[v].calDac) << v;
        EXPECT_EQ(read->voices[v].vcf1Lut, saved->voices[v].vcf1Lut) << v;
        EXPECT_EQ(read->voices[v].vcf2Lut, saved->voices[v].vcf2Lut) << v;
        EXPECT_EQ(read->voices[v].osc1Pulse, saved->voices[v].osc1Pulse) << v;
        EXPECT_EQ(read->voices[v].osc2Pulse, saved->voices[v].osc2Pulse) << v;
    }
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(read->cv[i].low, saved->cv[i].low);
        EXPECT_EQ(read->cv[i].centre, saved->cv[i].centre);
        EXPECT_EQ(read->cv[i].high, saved->cv[i].high);
    }
    EXPECT_EQ(back.a, pots.a);
    EXPECT_EQ(back.b, pots.b);
    // Written through a temporary file and a rename, no temporary left behind.
    bool renamed = false;
    // Other commands may be in the log as well; one rename among them is enough.
    for (const auto& r : platform::commands().log())
        renamed |= r.kind == platform::CommandKind::Rename;
    EXPECT_TRUE(renamed);
    EXPECT_EQ(platform::findTemporaries("/mnt/nv_data"), std::vector<std::string>{});
}

TEST_F(CalFileTest, FailedWriteIsReportedAndKeepsTheOldFile) {
    writeText("Version = 8;\n");
    // The new content takes the file's place only through the rename, so when that step reports
    // status 1 the write must return false and the old text must still be there.
    platform::commands().scriptStatus(platform::CommandKind::Rename, 1);
    EXPECT_FALSE(calibration::writeCalFile(*filled(), {}));
    EXPECT_EQ(text(), "Version = 8;\n");
    // The second failure comes earlier: without the directory there is nowhere to put a new file.
    std::filesystem::remove_all(platform::hostPath("/mnt/nv_data"));
    EXPECT_FALSE(calibration::writeCalFile(*filled(), {}));
}

TEST_F(CalFileTest, MissingFileGivesDefaultTablesAndKeepsOtherValues) {
    auto d = filled();
    // A second record from filled() serves as the reference, since the read works on d in place.
    const auto before = *filled();
    calibration::readCalFile(*d, {});
    std::array<std::uint16_t, VCF_LUT_SIZE> curve{};
    buildVcfCurveTable(curve);
    // The loop below compares with the output of the same builder, so these two fixed elements pin
    // the curve itself.
    EXPECT_EQ(curve[0], 347);
    EXPECT_EQ(curve[8192], 21776);
    for (const auto& v : d->voices) {
        EXPECT_EQ(v.vcf1Lut, curve);
        EXPECT_EQ(v.vcf2Lut, curve);
    }
    EXPECT_EQ(d->voices[2].calDac, before.voices[2].calDac);
    EXPECT_EQ(d->voices[2].osc1Pulse, before.voices[2].osc1Pulse);
    EXPECT_EQ(d->noiseLevel, before.noiseLevel);
}

// Voices are read in order, and a table of the wrong length ends that part of the read. Voices 0
// to 2 are complete, voice 3 keeps what came before the table, and later voices stay at their
// defaults, yet the rear panel group is still read.
TEST_F(CalFileTest, ShortTableStopsTheVoiceGroupsButNotThePanelGroups) {
    ASSERT_TRUE(calibration::writeCalFile(*filled(), {}));
    std::string t = text();
    // Drop the last element of voice 3's vcf1Lut, make "osc1Pulse" of voice 0 hold only "high".
    const auto v3 = t.find("Voice3");
    // Erasing from the last comma up to the bracket leaves a valid list that is one element short:
    // "[ 1, 2, 3 ]" becomes "[ 1, 2]". Offsets are looked up again after each edit because the
    // text has moved.
    const auto lutEnd = t.find(']', t.find("vcf1Lut", v3));
    const auto lastComma = t.rfind(',', lutEnd);
    t.erase(lastComma, lutEnd - lastComma);
    // The first "osc1Pulse" in the text belongs to voice 0. The erased span includes the
    // semicolon, so the group still parses.
    const auto p0 = t.find("low", t.find("osc1Pulse"));
    t.erase(p0, t.find(';', p0) + 1 - p0);
    const auto rear = t.find("cvIn1");
    // The old value moves to an unknown key: "low = V;" becomes "low = 9.0; x = V;", which stays
    // valid whatever V was.
    t.replace(t.find("low", rear), 3, "low = 9.0; x");
    writeText(t);

    auto d = defaults();
    const auto saved = filled();
    calibration::readCalFile(*d, {});
    // The absent "low" gives 0.0 and not the saved 0.125, and it does not stop "high" or the
    // voices that follow.
    EXPECT_EQ(d->voices[0].osc1Pulse[0], 0.0f);
    EXPECT_EQ(d->voices[0].osc1Pulse[1], saved->voices[0].osc1Pulse[1]);
    EXPECT_EQ(d->voices[2].vcf2Lut, saved->voices[2].vcf2Lut);
    EXPECT_EQ(d->voices[3].calDac, saved->voices[3].calDac);
    std::array<std::uint16_t, VCF_LUT_SIZE> curve{};
    buildVcfCurveTable(curve);
    // The elements that were present are not kept: the short table is replaced as a whole by the
    // default curve.
    EXPECT_EQ(d->voices[3].vcf1Lut, curve);
    const auto fresh = defaults();
    EXPECT_EQ(d->voices[3].vcf2Lut, fresh->voices[3].vcf2Lut);
    EXPECT_EQ(d->voices[3].osc1Pulse, fresh->voices[3].osc1Pulse);
    EXPECT_EQ(d->voices[5].calDac, fresh->voices[5].calDac);
    EXPECT_EQ(d->cv[2].low, 9.0f);  // "cvIn1" is CalibrationData::cv[2]
}

TEST_F(CalFileTest, HostileFilesNeverCrashAndKeepValues) {
    const std::string lut(VCF_LUT_SIZE * 2, ' ');
    // The texts either have values of the wrong type or do not parse. A fraction such as 1.5 for a
    // trim value is not rounded, it leaves the default. The last string is built with its length,
    // since a plain literal would end at the NUL.
    for (const std::string& t :
         {std::string("Version = \"8\"; kNoiseLevel = \"3\";"),  // wrong types
          std::string("Voice0 = { CalDac = { kModOscPwmCal = \"x\"; kOsc1TriCal = 1.5; }; };"),
          std::string("Voice0 = { vcf1Lut = ( 1, \"a\" ); osc1Pulse = 3; };"),
          std::string("Voice0 = { vcf1Lut = { a = 1; }; }; panel_cal = 1; rear_panel_cal = [1];"),
          std::string("Voice0 = 7; Voice1 = [ 1.0 ];"),
          std::string("Version = 8; Voice0 = { CalDac = {"),  // truncated
          std::string("@include \"/etc/passwd\""), std::string("\0\xff\xfe", 3)}) {
        writeText(t);
        auto d = defaults();
        const float noise = d->noiseLevel;
        calibration::readCalFile(*d, {});
        // The truncated text begins with a valid "Version = 8;", so 0 here also shows that a text
        // which fails to parse gives none of its settings.
        EXPECT_EQ(d->version, 0) << t;
        EXPECT_EQ(d->noiseLevel, noise) << t;
        EXPECT_EQ(d->voices[0].calDac, DEFAULT_CAL_DAC) << t;
    }
}

// A hand-edited file may give a whole number where a float is kept: it reads as that float.
TEST_F(CalFileTest, WholeNumbersReadAsFloats) {
    // Pot points use the keys min, mid and max, while the rear jacks use low, mid and high. The
    // whole numbers include one with an L suffix, which must read as 1.0 too.
    writeText(
        "kNoiseLevel = 3; Voice2 = { osc1Pulse = { low = 0; high = 1L; }; };\n"
        "panel_cal = { global_knobs = { k12 = { min = 0; mid = 1; max = 2; }; }; };\n"
        "rear_panel_cal = { cvIn1 = { low = -1; mid = 0.5; high = 4; }; };\n");
    auto d = filled();
    Pots pots;
    calibration::readCalFile(*d, pots.panel());
    EXPECT_EQ(d->noiseLevel, 3.0f);
    EXPECT_EQ(d->voices[2].osc1Pulse, (std::array<float, 2>{0.0f, 1.0f}));
    EXPECT_EQ(pots.a, points(0.0f, 1.0f, 2.0f));
    EXPECT_EQ(d->cv[2].low, -1.0f);  // "cvIn1" is CalibrationData::cv[2]
    EXPECT_EQ(d->cv[2].centre, 0.5f);
    EXPECT_EQ(d->cv[2].high, 4.0f);
}

// The file is read by the fast reader first; one it declines goes to the general parser only
// within that parser's budget, so no text can hold the start up.
TEST_F(CalFileTest, TextsTheGeneralParserWouldTakeSecondsOverAreRefused) {
    // The escape makes the fast reader decline, and the 4000 settings then exceed the general
    // parser's budget. The text is only about 43 KB, while a file of over 1 MiB is accepted in the
    // next test, so the budget is not a plain limit on size.
    std::string crafted = "note = \"\\q\";\nkNoiseLevel = 3.0;\n";
    for (int i = 0; i < 4000; ++i) crafted += "x" + std::to_string(i) + " = 1;\n";
    writeText(crafted);
    auto d = filled();
    const float noise = d->noiseLevel;
    calibration::readCalFile(*d, {});
    EXPECT_EQ(d->noiseLevel, noise);
    // The same settings the general parser may take: it reads them.
    writeText("note = \"\\q\";\nkNoiseLevel = 3.0;\n");
    // These are the first two lines of the crafted text, so the 4000 further settings alone caused
    // the refusal above.
    calibration::readCalFile(*d, {});
    EXPECT_EQ(d->noiseLevel, 3.0f);
}

// A whole file the fast reader declines (edited by hand: here a string escape it does not take)
// is larger than the general parser's limit for library files, and is still read whole; a file
// that is there and refused says why, a missing one says nothing.
TEST_F(CalFileTest, AHandEditedFileIsReadWholeAndARefusedOneIsLogged) {
    auto saved = filled();
    ASSERT_TRUE(calibration::writeCalFile(*saved, {}));
    const std::string written = text();
    // Guards the premise of the test: a written file of 1 MiB or less would not show that the
    // larger limit applies.
    ASSERT_GT(written.size(), std::size_t{1} << 20);
    writeText("note = \"\\q\";\n" + written);
    auto read = defaults();
    testing::internal::CaptureStderr();
    calibration::readCalFile(*read, {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (std::size_t v = 0; v < 8; ++v) {
        EXPECT_EQ(read->voices[v].vcf1Lut, saved->voices[v].vcf1Lut) << v;
        EXPECT_EQ(read->voices[v].calDac, saved->voices[v].calDac) << v;
    }
    EXPECT_EQ(read->noiseLevel, saved->noiseLevel);

    writeText("kNoiseLevel = ;\n");
    testing::internal::CaptureStderr();
    // The record still holds the values of the successful read, so the noise level shows that a
    // refusal keeps it.
    calibration::readCalFile(*read, {});
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "refused /mnt/nv_data/cal.dat: not parseable at line 1"),
              std::string::npos);
    EXPECT_EQ(read->noiseLevel, saved->noiseLevel);

    std::filesystem::remove(host());
    testing::internal::CaptureStderr();
    calibration::readCalFile(*read, {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A file that parses to nothing (empty or blank) or holds a NUL is refused whole with one line:
// the values fall back as without a file, never to what came before the NUL.
TEST_F(CalFileTest, AFileOfNoSettingsOrWithANulIsRefusedWithALine) {
    // The reported position counts from zero: "kNoiseLevel = 3.0;" is 18 bytes long, so the NUL
    // behind it is byte 18, and the length of 20 takes in the NUL and the "x".
    const struct {
        const char* name;
        std::string text;
        const char* why;
    } cases[] = {
        {"empty", "", "holds no settings"},
        {"blank and comments", "\n  # calibration\n", "holds no settings"},
        {"all zeros", std::string(4096, '\0'), "holds a NUL byte at byte 0"},
        {"text after a NUL", std::string("kNoiseLevel = 3.0;\0x", 20),
         "holds a NUL byte at byte 18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(c.text);
        auto d = filled();
        const float noise = d->noiseLevel;
        testing::internal::CaptureStderr();
        calibration::readCalFile(*d, {});
        // The whole output is compared, so a second message would fail as well.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("refused /mnt/nv_data/cal.dat: ") + c.why + "\n");
        EXPECT_EQ(d->noiseLevel, noise);
        std::array<std::uint16_t, VCF_LUT_SIZE> curve{};
        buildVcfCurveTable(curve);
        EXPECT_EQ(d->voices[0].vcf1Lut, curve) << "the default curve, as without a file";
        EXPECT_EQ(text(), c.text) << "left as it was";
    }
}

TEST_F(CalFileTest, CalDacTakesTheLowByteOfEachPresentKey) {
    writeText("Voice1 = { CalDac = { kOsc2TriCal = 511; kVcf1RangeCal = 0; }; };");
    auto d = defaults();
    calibration::readCalFile(*d, {});
    // 511 is 0x1FF, whose low byte is 255. The two keys are channels 2 and 7; the six keys left
    // out keep their defaults.
    auto expected = DEFAULT_CAL_DAC;
    expected[2] = 255;
    expected[7] = 0;
    EXPECT_EQ(d->voices[1].calDac, expected);
}

TEST_F(CalFileTest, TrimDacsGetEveryValueShiftedIntoTheDataField) {
    // Open DACs and the simulated bus outlive a test, so both are cleared before and after this
    // one.
    closeVoiceDacs();
    platform::simI2c().reset();
    auto d = defaults();
    d->voices[5].calDac[2] = 0xAB;
    platform::simI2c().setDevicePresent(0, 0x4A, false);
    EXPECT_EQ(calibration::writeTrimDacs(*d), 8);  // voice 2's DAC is absent
    bool seen = false;
    // Voice 5 answers at address 0x49 on bus 1. Its value 0xAB is shifted up by four bits to
    // 0x0AB0, which gives the last two bytes, 0x0A and 0xB0.
    for (const auto& t : platform::simI2c().transfers())
        if (t.bus == 1 && t.address == 0x49 &&
            t.bytes == std::vector<std::uint8_t>{0x0A, 0x0A, 0xB0})
            seen = true;
    EXPECT_TRUE(seen);
    // Voice 0 received its values although the DAC of voice 2 did not answer.
    EXPECT_EQ(platform::simI2c().dacChannel(0, 0x48, 7), DEFAULT_CAL_DAC[7]);
    closeVoiceDacs();
    platform::simI2c().reset();
}

}  // namespace
