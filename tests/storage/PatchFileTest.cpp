/*
 * Checks the patch file format in both directions: panel values written out as a document, and
 * documents read back into a slot. Most tests write the live panel, alter the libconfig tree by
 * hand (another version number, a removed key, a wrong type) and pass it to the fixture's load,
 * which runs the same text through two readers and compares what they did. The stored result is
 * then examined through slotText or directly in an element's slotValues_. Order matters in that
 * path: writing also stores the live values into slot 0, and loading replaces the document with
 * its upgraded form. The later tests go through the older version numbers, where missing keys,
 * retired choices and changed value scales are accepted or corrected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string_view>

#include "elements/GlobalKnob.h"
#include "elements/GlobalToggle.h"
#include "elements/IncDec.h"
#include "elements/Knob.h"
#include "elements/MiscElements.h"
#include "elements/Toggle.h"
#include "storage/LibraryDocument.h"
#include "storage/PatchFile.h"
#include "storage/PatchUpgrade.h"
#include "tests/storage/StorageFixture.h"

namespace storagetest {
namespace {

using libconfig::Setting;
using storage::loadPatch;
using storage::writePatchDocument;

// Declared ahead of the fixture because load compares slots with it; the definition follows the
// class.
std::string slotText(const PatchKeyTable& keys, int slot);

// Tests share one panel within a test body, so a value set on an element stays set for every
// document written afterwards. The helpers report through EXPECT and ASSERT, so a failure inside
// them fails the calling test even where it ignores the result.
class PatchFileTest : public PatchTest {
  protected:
    // A version-14 document of the panel's live values, stored into slot 0 too.
    void writeLive(libconfig::Config& doc) { writePatchDocument(keys(), doc, 0, 0, false); }

    // Reads the document text back through the parser, as a file would be.
    void reparse(libconfig::Config& doc) {
        // The text has to be taken first, since parsing overwrites the same document.
        const std::string text = documentText(doc);
        ASSERT_TRUE(storage::parseDocument(doc, text));
    }

    // Loads the document's text into the slot through the fast reader, and the document
    // through libconfig's tree (upgraded in place) into a second slot: both must agree.
    bool load(libconfig::Config& doc, int slot) {
        // Both readers start from this one text. It is taken before anything touches doc, because
        // the tree reader below upgrades doc in place.
        const std::string text = documentText(doc);
        storage::LoadedDocument fast;
        EXPECT_TRUE(storage::parseLoadedDocument(fast, text));
        EXPECT_TRUE(fast.isFlat);
        const bool read = loadPatch(keys(), fast, slot);
        // Half the slot range away, so it stays within 0 to 255 and never equals slot: 77 pairs
        // with 205, and 200 would pair with 72. A test that loads a slot therefore also overwrites
        // its partner, and must not keep anything there.
        const int other = (slot + 128) % 256;
        EXPECT_TRUE(storage::parseDocument(doc, text));
        // The upgrade happens on doc itself, so after load a test can look at the root and find
        // the version and the keys as the upgrade left them.
        EXPECT_EQ(loadPatch(keys(), doc, other), read);
        // The slots are compared only when the load was accepted. For a refused document the
        // readers have to agree on the refusal alone.
        if (read) {
            EXPECT_EQ(slotText(keys(), other), slotText(keys(), slot));
        }
        return read;
    }

    std::map<std::string, int> countsByType() const {
        std::map<std::string, int> counts;
        for (const auto& [key, entry] : keys().paramTable_)
            ++counts[std::to_string(int(entry.type))];
        return counts;
    }
};

// Every stored value of the slot, as text, for whole-slot comparisons.
std::string slotText(const PatchKeyTable& keys, int slot) {
    std::string out;
    const auto s = static_cast<std::size_t>(slot);
    for (const auto& [key, entry] : keys.paramTable_) {
        out += key;
        out += '=';
        // The table keeps a plain BaseElement pointer, and entry.type alone decides which class it
        // is cast to. A key listed under the wrong type would be read through the wrong class, so
        // type and element must be changed together.
        BaseElement* e = entry.element;
        switch (entry.type) {
            case ParamValueType::TimbreSelector: {
                auto& v = static_cast<BaseIncDec*>(e)->slotValues_[s];
                out += std::to_string(v[0]) + "," + std::to_string(v[1]);
                break;
            }
            case ParamValueType::GlobalSelector:
                out += std::to_string(static_cast<GlobalBaseIncDec*>(e)->slotValues_[s]);
                break;
            case ParamValueType::TimbreToggle: {
                auto& v = static_cast<BaseToggle*>(e)->slotValues_[s];
                out += std::to_string(v[0]) + "," + std::to_string(v[1]);
                break;
            }
            case ParamValueType::GlobalToggle:
                out += std::to_string(static_cast<GlobalBaseToggle*>(e)->slotValues_[s]);
                break;
            case ParamValueType::TimbreKnob: {
                auto& v = static_cast<BaseKnob*>(e)->slotValues_[s];
                char text[64];
                // Five significant digits hide the small rounding of a trip through text:
                // 0.60000002 and 0.6 both print as 0.6. Differences that matter to a knob still
                // show.
                std::snprintf(text, sizeof text, "%.5g,%.5g", v[0], v[1]);
                out += text;
                break;
            }
            case ParamValueType::GlobalKnob: {
                char text[64];
                std::snprintf(text, sizeof text, "%.5g",
                              static_cast<GlobalBaseKnob*>(e)->slotValues_[s]);
                out += text;
                break;
            }
            case ParamValueType::GlobalInteger:
                out += std::to_string(static_cast<GlobalVirtualDiscreteRange*>(e)->slotValues_[s]);
                break;
            case ParamValueType::GlobalBitVector:
                out += std::to_string(static_cast<GlobalVirtualBitVector*>(e)->slotValues_[s]);
                break;
        }
        out += '\n';
    }
    return out;
}

// Walks the reparsed document and the key table side by side, so an added, dropped or reordered
// key fails here. Adding a parameter means changing the total and the count of its type below.
TEST_F(PatchFileTest, WrittenDocumentHasEveryKeyInTableOrderWithItsShape) {
    PanelState& p = *panel_;
    // Only timbre B moves, so the two entries of filtersOrder differ and a swap of the timbres
    // would show in the name checks at the end.
    p.filtersOrder.setIndex(TIMBRE_B, 1);
    // The top bit is set on purpose. The file keeps a signed 64-bit integer, so this pattern is
    // written as -1152921504606846961 and must come back with the same bits.
    p.arpRestSteps.bits_ = 0xF00000000000000Full;
    libconfig::Config doc;
    writeLive(doc);
    reparse(doc);
    const Setting& root = doc.getRoot();
    // One setting for "Version" plus 417 keys, which is the sum of the counts per type further
    // down: 99 + 19 + 94 + 43 + 115 + 38 + 8 + 1.
    ASSERT_EQ(root.getLength(), 418);
    EXPECT_STREQ(root[0].getName(), "Version");
    EXPECT_EQ(static_cast<int>(root[0]), 14);

    // Position 0 is "Version", so the first key of the table is expected at position 1.
    int index = 1;
    std::map<ParamValueType, int> counts;
    for (const auto& [key, entry] : keys().paramTable_) {
        SCOPED_TRACE(key);
        const Setting& group = root[index++];
        ASSERT_STREQ(group.getName(), key);
        ASSERT_TRUE(group.isGroup());
        ASSERT_EQ(group.getLength(), 1);
        ++counts[entry.type];
        const Setting& content = group[0];
        if (isPerTimbre(entry.type)) {
            EXPECT_STREQ(content.getName(), "timbreValues");
            ASSERT_TRUE(content.isArray());
            ASSERT_EQ(content.getLength(), 2);
        } else {
            EXPECT_STREQ(content.getName(), "value");
        }
        // Indexed by the number of the ParamValueType enumerator, so this list has to follow the
        // order of the enum.
        const Setting::Type expected[] = {
            Setting::TypeString, Setting::TypeString, Setting::TypeBoolean, Setting::TypeBoolean,
            Setting::TypeFloat,  Setting::TypeFloat,  Setting::TypeInt,     Setting::TypeInt64};
        // Looking at one of the two timbre entries is enough, because a libconfig array holds
        // scalars of a single type.
        const Setting& scalar = isPerTimbre(entry.type) ? content[1] : content;
        EXPECT_EQ(scalar.getType(), expected[static_cast<int>(entry.type)]);
    }
    const std::map<ParamValueType, int> table = {
        {ParamValueType::TimbreSelector, 99}, {ParamValueType::GlobalSelector, 19},
        {ParamValueType::TimbreToggle, 94},   {ParamValueType::GlobalToggle, 43},
        {ParamValueType::TimbreKnob, 115},    {ParamValueType::GlobalKnob, 38},
        {ParamValueType::GlobalInteger, 8},   {ParamValueType::GlobalBitVector, 1}};
    EXPECT_EQ(counts, table);

    // Selectors are stored by the name of the choice and not by its index, so the expected text
    // comes from the same table the writer uses.
    EXPECT_STREQ(static_cast<const char*>(root["filtersOrder"]["timbreValues"][0]),
                 keys().valueName(&p.filtersOrder, 0));
    EXPECT_STREQ(static_cast<const char*>(root["filtersOrder"]["timbreValues"][1]),
                 keys().valueName(&p.filtersOrder, 1));
    EXPECT_EQ(static_cast<long long>(root["arpRestSteps"]["value"]),
              static_cast<long long>(0xF00000000000000Full));
}

// Changes at least one element of each value type, so that the trip through text is tried away
// from the built values for all of them.
TEST_F(PatchFileTest, LiveValuesRoundTripThroughAFile) {
    PanelState& p = *panel_;
    p.filter1Cutoff.setTimbreValue(TIMBRE_A, 0.3f);
    p.filter1Cutoff.setTimbreValue(TIMBRE_B, 0.8f);
    p.oscillatorsSync.setTimbreValue(TIMBRE_B, 1.0f);
    p.filtersOrder.setIndex(TIMBRE_A, 2);
    p.arpOrder.setIndex(1);
    p.delayMix.setValue(0.4f);
    p.voiceControlTimbreACount.setIntValue(4);
    p.arpRestSteps.bits_ = 0x0F0F;
    p.gEg1Loop.setState(1);
    p.modMapSource[3].setIndex(TIMBRE_B, 5);
    libconfig::Config doc;
    writeLive(doc);
    reparse(doc);
    ASSERT_TRUE(load(doc, 77));
    // Slot 0 received the live values when writeLive made the document, so it serves as the
    // reference for what was read into slot 77.
    EXPECT_EQ(slotText(keys(), 77), slotText(keys(), 0));
    // The text comparison alone would pass if both slots had missed the change. These checks tie
    // the loaded slot to the values set above.
    EXPECT_EQ(p.filtersOrder.slotValues_[77][0], 2);
    EXPECT_EQ(p.modMapSource[3].slotValues_[77][1], 5);
    EXPECT_EQ(p.arpRestSteps.slotValues_[77], 0x0F0Fu);
}

// Writes with slot 40 as the source and 41 as the target, the last argument choosing the slot's
// stored values over the live ones.
TEST_F(PatchFileTest, SavingFromASlotWritesThatSlotAndLeavesTheTarget) {
    PanelState& p = *panel_;
    p.glide.setTimbreValue(TIMBRE_BOTH, 0.6f);
    patches_->storeCurrentToSlot(40);
    // Moves the live glide away from what slot 40 holds. Had the writer taken the live values,
    // slot 42 would read 0.1 and not match slot 40.
    p.glide.setTimbreValue(TIMBRE_BOTH, 0.1f);
    libconfig::Config doc;
    writePatchDocument(keys(), doc, 40, 41, true);
    ASSERT_TRUE(load(doc, 42));
    EXPECT_EQ(slotText(keys(), 42), slotText(keys(), 40));
    EXPECT_NE(slotText(keys(), 41), slotText(keys(), 40))
        << "from a slot, the target is not stored";
}

// Rejected documents, each made from a good one by one change; both readers give the same
// reason.
TEST_F(PatchFileTest, MalformedDocumentsAreRejected) {
    // Each spoil receives the root of a freshly written document, so the cases don't build on one
    // another. The reason is compared as exact text, so rewording a message in a reader means
    // changing it here.
    struct Case {
        const char* what;
        std::function<void(Setting&)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"no version", [](Setting& r) { r.remove("Version"); }, "no \"Version\""},
        {"version of another kind",
         [](Setting& r) {
             // A libconfig setting keeps the type it was created with, so a change of kind means
             // removing it and adding it again. The new one lands at the end of the document.
             r.remove("Version");
             r.add("Version", Setting::TypeString) = "14";
         },
         "wrong type at \"Version\""},
        {"a key missing at version 14", [](Setting& r) { r.remove("pitchLfoRate"); },
         "no setting \"pitchLfoRate\""},
        {"selector with one value",
         [](Setting& r) { r["filtersOrder"]["timbreValues"].remove(1u); },
         "wrong type at \"filtersOrder\""},
        {"selector with three values",
         [](Setting& r) { r["filtersOrder"]["timbreValues"].add(Setting::TypeString) = "x"; },
         "wrong type at \"filtersOrder\""},
        {"unknown selector name",
         [](Setting& r) {
             // The whole array is rebuilt with two unknown names, so the count and the type are
             // right and only the range check can refuse it.
             r["lfo1Waveshape"].remove("timbreValues");
             Setting& a = r["lfo1Waveshape"].add("timbreValues", Setting::TypeArray);
             a.add(Setting::TypeString) = "no such shape";
             a.add(Setting::TypeString) = "no such shape";
         },
         "out of range at \"lfo1Waveshape\""},
        {"toggle with one value", [](Setting& r) { r["sustainOn"]["timbreValues"].remove(0u); },
         "wrong type at \"sustainOn\""},
        {"knob value of the wrong kind",
         [](Setting& r) {
             // An array that already holds floats does not accept a string, so the array is
             // replaced and not just its entries.
             r["glide"].remove("timbreValues");
             Setting& a = r["glide"].add("timbreValues", Setting::TypeArray);
             a.add(Setting::TypeString) = "0.5";
             a.add(Setting::TypeString) = "0.5";
         },
         "wrong type at \"glide\""},
        {"global bool as an int",
         [](Setting& r) {
             r["gEg1Loop"].remove("value");
             r["gEg1Loop"].add("value", Setting::TypeInt) = 1;
         },
         "wrong type at \"gEg1Loop\""},
        {"group replaced by a scalar",
         [](Setting& r) {
             r.remove("delayMix");
             r.add("delayMix", Setting::TypeFloat) = 0.5;
         },
         "wrong type at \"delayMix\""},
        {"knob out of range", [](Setting& r) { r["filter1Cutoff"]["timbreValues"][0] = 1.0e9; },
         "out of range at \"filter1Cutoff\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        libconfig::Config doc;
        writeLive(doc);
        c.spoil(doc.getRoot());
        // Taken before load, which may already have altered doc, so that both readers below see
        // the spoiled document as it was written.
        const std::string text = documentText(doc);
        // Here load only shows that both readers refuse. It passes no string for the reason, so
        // each reader is run once more below to compare the wording.
        EXPECT_FALSE(load(doc, 5));
        storage::LoadedDocument fast;
        ASSERT_TRUE(storage::parseLoadedDocument(fast, text));
        std::string fastWhy;
        EXPECT_FALSE(loadPatch(keys(), fast, 6, &fastWhy));
        EXPECT_EQ(fastWhy, c.reason);
        libconfig::Config full;
        ASSERT_TRUE(storage::parseDocument(full, text));
        std::string fullWhy;
        EXPECT_FALSE(loadPatch(keys(), full, 7, &fullWhy));
        EXPECT_EQ(fullWhy, c.reason);
    }
}

// A hand-edited file may give a whole number where a float is kept: it reads as that float,
// for a global knob as for a per-timbre one.
TEST_F(PatchFileTest, WholeNumbersReadAsFloats) {
    // Two documents that mean the same are built, one with floats and one with whole numbers, and
    // the slots they load into must match. Each affected value is set to zero, which both kinds
    // hold exactly.
    libconfig::Config asFloats;
    writeLive(asFloats);
    Setting& r = asFloats.getRoot();
    r["delayMix"]["value"] = 0.0;
    r["delayFeedback"]["value"] = 0.0;
    r["glide"]["timbreValues"][1] = 0.0;
    libconfig::Config asWholes;
    writeLive(asWholes);
    Setting& w = asWholes.getRoot();
    // Removed first because the setting must change from a float to an integer type. One key gets
    // a 32-bit and the other a 64-bit integer, so both kinds are covered.
    for (const char* key : {"delayMix", "delayFeedback"}) w[key].remove("value");
    w["delayMix"].add("value", Setting::TypeInt) = 0;
    w["delayFeedback"].add("value", Setting::TypeInt64) = 0LL;
    w["glide"].remove("timbreValues");
    // A list and not an array, since only a list may mix a float with an integer. The reader
    // therefore has to accept both containers for a pair of timbre values.
    Setting& glide = w["glide"].add("timbreValues", Setting::TypeList);
    // Timbre A takes its float from the other document, so the integer in timbre B is the only
    // difference between the two.
    glide.add(Setting::TypeFloat) = static_cast<double>(r["glide"]["timbreValues"][0]);
    glide.add(Setting::TypeInt) = 0;
    ASSERT_TRUE(load(asFloats, 10));
    ASSERT_TRUE(load(asWholes, 11));
    EXPECT_EQ(slotText(keys(), 11), slotText(keys(), 10));
}

TEST_F(PatchFileTest, NewerVersionsReadAsTheCurrentOne) {
    libconfig::Config doc;
    writeLive(doc);
    doc.getRoot()["Version"] = 15;
    EXPECT_TRUE(load(doc, 5));
    // Reading doc through the tree also rewrites its version, so a document marked 15 says 14
    // after load.
    EXPECT_EQ(static_cast<int>(doc.getRoot()["Version"]), 14);
}

// For each older version: the keys its row adds may be missing (and come back with the
// element's default); a key a later version added is still required.
TEST_F(PatchFileTest, EachOlderVersionGetsExactlyItsMissingKeys) {
    for (int version = 0; version <= 13; ++version) {
        SCOPED_TRACE(version);
        const auto added = storage::keysMissingFrom(version);
        libconfig::Config doc;
        writeLive(doc);
        doc.getRoot()["Version"] = version;
        for (const char* key : added) doc.getRoot().remove(key);
        EXPECT_TRUE(load(doc, 9));
        // The upgrade puts the missing keys into the tree, which is why they are expected in doc
        // itself and not only in the slot.
        for (const char* key : added) EXPECT_TRUE(doc.getRoot().exists(key)) << key;
        EXPECT_EQ(static_cast<int>(doc.getRoot()["Version"]), 14);

        // A key an earlier version already had is still required.
        for (const char* key : storage::keysMissingFrom(0)) {
            if (std::find(added.begin(), added.end(), std::string_view(key)) != added.end()) {
                continue;
            }
            libconfig::Config strict;
            writeLive(strict);
            strict.getRoot()["Version"] = version;
            strict.getRoot().remove(key);
            EXPECT_FALSE(load(strict, 9)) << key;
            break;
        }
    }
    EXPECT_EQ(storage::keysMissingFrom(14).size(), 0u);
    EXPECT_EQ(storage::keysMissingFrom(13).size(), 2u);
    // A document of version 0 may lack 81 keys in all, the sum of these terms; one of the current
    // version may lack none.
    EXPECT_EQ(storage::keysMissingFrom(0).size(), 13u + 4 + 2 + 3 + 1 + 51 + 5 + 2);
}

// The document is written first and the live values are moved afterwards. A reader that filled the
// gap from the live panel would give 0.9 and 0.7 instead of the default.
TEST_F(PatchFileTest, AMissingPerTimbreKeyTakesEachTimbresDefault) {
    PanelState& p = *panel_;
    p.filterEnvelopeVelocityAmount.resetTimbreToDefault(TIMBRE_A);
    // Read from the panel straight after the reset, so the test follows the element's default and
    // holds no number of its own.
    const float fallback = p.filterEnvelopeVelocityAmount.timbreDisplayValue(TIMBRE_A);
    libconfig::Config doc;
    writeLive(doc);
    // Live values away from the default in both timbres; the edit timbre is A.
    p.filterEnvelopeVelocityAmount.setTimbreValue(TIMBRE_A, 0.9f);
    p.filterEnvelopeVelocityAmount.setTimbreValue(TIMBRE_B, 0.7f);
    p.displayTimbre_ = 0;
    // Version 4 is old enough to go without this key. With 14 the same document would be refused
    // for a missing setting.
    doc.getRoot()["Version"] = 4;
    doc.getRoot().remove("filterEnvelopeVelocityAmount");
    ASSERT_TRUE(load(doc, 12));
    EXPECT_FLOAT_EQ(p.filterEnvelopeVelocityAmount.slotValues_[12][0], fallback);
    EXPECT_FLOAT_EQ(p.filterEnvelopeVelocityAmount.slotValues_[12][1], fallback);
}

// One timbre with another order is enough for a refusal: A keeps its built choice and B has index
// 1. Versions 4 and 5 are refused, while 6 and later take the value as it stands.
TEST_F(PatchFileTest, FilterOrderOfOldDocumentsMustBeTheFirst) {
    PanelState& p = *panel_;
    p.filtersOrder.setIndex(TIMBRE_B, 1);
    for (auto [version, accepted] : {std::pair{4, false}, {5, false}, {6, true}, {14, true}}) {
        libconfig::Config doc;
        writeLive(doc);
        doc.getRoot()["Version"] = version;
        EXPECT_EQ(load(doc, 3), accepted) << version;
    }
}

// Values of old versions, corrected as read.
TEST_F(PatchFileTest, OldValuesAreCorrectedByVersion) {
    PanelState& p = *panel_;
    struct Case {
        int version;
        float glide;             // expected stored glide for a written 0.5
        float slewParameter;     // for a written 0.4 with function "slew"
        float controllerAmount;  // for a written 0.123
    };
    // Repeats the correction for a glide of 0.5 from a version before 9. The polynomial gives y =
    // 0.15294, so t = 0.09596, which is below 1 and takes the cube root branch: 0.5 * 0.4578 =
    // 0.2289.
    const float glide8 = [] {
        const float x = 0.5f;
        const float y =
            33.747f * x * x * x * x - 33.554f * x * x * x + 10.886f * x * x - 0.967f * x;
        const float t = std::min(y - 0.056981605f, 10.0f);
        return t < 1.0f ? 0.5f * std::cbrt(t) : 0.5f + (t - 1.0f) * 0.055555556f;
    }();
    // The corrections add up as versions get older. Version 9 changes none of the three and 8 only
    // the glide. From 7 down the slew parameter changes too: 0.4 * 15.811388 = 6.32, rounded to 6,
    // gives 0.06. Version 6 also rounds values to hundredths first, so 0.123 becomes 0.12.
    const Case cases[] = {
        {8, glide8, 0.4f, 0.123f},
        {9, 0.5f, 0.4f, 0.123f},
        {7, glide8, std::round(0.4f * 15.811388f) * 0.01f, 0.123f},
        {6, glide8, std::round(std::round(40.0f) * 0.01f * 15.811388f) * 0.01f, 0.12f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        p.glide.assignUnitValue(TIMBRE_BOTH, false, 0.5f);
        // Choice 1 is the "slew" function the expected parameter values are worked out for, so it
        // has to be set along with the parameter.
        p.modMapFunction[0].setIndex(TIMBRE_BOTH, 1);
        p.modMapFunctionParameter[0].assignUnitValue(TIMBRE_BOTH, false, 0.4f);
        p.modMapControllerAmount[0].assignUnitValue(TIMBRE_BOTH, false, 0.123f);
        libconfig::Config doc;
        writeLive(doc);
        doc.getRoot()["Version"] = c.version;
        ASSERT_TRUE(load(doc, 30));
        EXPECT_NEAR(p.glide.slotValues_[30][0], c.glide, 1e-5f);
        EXPECT_NEAR(p.glide.slotValues_[30][1], c.glide, 1e-5f);
        EXPECT_NEAR(p.modMapFunctionParameter[0].slotValues_[30][1], c.slewParameter, 1e-5f);
        EXPECT_NEAR(p.modMapControllerAmount[0].slotValues_[30][0], c.controllerAmount, 1e-5f);
    }
}

// The same unknown name is treated by version: an old document gets a replacement choice, a
// current one does not. One global and one per-timbre selector are tried.
TEST_F(PatchFileTest, UnknownChoicesOfOldDocumentsBecomeTheirNewDefaults) {
    libconfig::Config doc;
    writeLive(doc);
    Setting& root = doc.getRoot();
    root["Version"] = 3;
    root["arpClockDivType"]["value"] = "retired choice";
    root["lfo1UserWaveform"]["timbreValues"][1] = "retired choice";
    ASSERT_TRUE(load(doc, 31));
    EXPECT_EQ(panel_->arpClockDivType.slotValues_[31], 3);
    EXPECT_EQ(panel_->lfo1UserWaveform.slotValues_[31][1], 10);

    // At version 14 the name stays unknown: a global selector keeps 255, which its recall
    // passes over.
    libconfig::Config current;
    // Written anew, because load has already upgraded the first document and replaced its unknown
    // names.
    writeLive(current);
    current.getRoot()["arpClockDivType"]["value"] = "retired choice";
    // Global and per-timbre selectors differ here: a current document with an unknown global
    // choice is accepted, while an unknown name in the per-timbre lfo1Waveshape is refused in
    // MalformedDocumentsAreRejected.
    ASSERT_TRUE(load(current, 31));
    EXPECT_EQ(panel_->arpClockDivType.slotValues_[31], storage::UNKNOWN_CHOICE);
}

TEST_F(PatchFileTest, SyncedSecondOscillatorPitchOfVersionTwoIsRescaled) {
    PanelState& p = *panel_;
    p.oscillator2Pitch.assignUnitValue(TIMBRE_BOTH, false, 6.5f);
    // Sync is on for B and off for A, so one document shows both outcomes: A keeps 6.5, and B
    // becomes 6.5 * 0.53846157 = 3.5.
    p.oscillatorsSync.setTimbreState(TIMBRE_B, 1);
    p.oscillatorsSync.setTimbreState(TIMBRE_A, 0);
    libconfig::Config doc;
    writeLive(doc);
    doc.getRoot()["Version"] = 2;
    load(doc, 32);
    EXPECT_NEAR(p.oscillator2Pitch.slotValues_[32][0], 6.5f, 1e-5f);
    EXPECT_NEAR(p.oscillator2Pitch.slotValues_[32][1], 6.5f * 0.53846157f, 1e-5f);
}

}  // namespace
}  // namespace storagetest
