/*
 * Checks the table that ties each patch-file key to a panel element and a value type. The first
 * tests walk the whole table, look it up in both directions and spot-check spellings that must
 * match exactly. Later ones check the element lists that follow the table's order, the names that
 * selector positions have in a file, and the unit used for rate limits. The totals depend on one
 * another: 417 keys split into 308 per-timbre and 109 global ones, so adding or removing a key
 * changes several numbers here.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "ElementFixture.h"
#include "elements/catalogue/Catalogue.h"

namespace {

using catalogue::CatalogueRow;

class PatchKeyTableTest : public ElementTest {
  protected:
    const PatchKeyTable& keys() const { return panel_->patchKeys_; }
};

// Walks every entry and compares four routes between key and element: the entry itself, the
// panel's look-up by key, the reverse look-up by element, and a search by text.
TEST_F(PatchKeyTableTest, EveryKeyLeadsToItsOwnElementAndValueType) {
    EXPECT_EQ(keys().paramTable_.size(), 417u);
    std::set<BaseElement*> elements;
    std::map<ParamValueType, int> byType;
    for (const auto& [key, entry] : keys().paramTable_) {
        // insert() reports false when the element is already in the set, so two keys leading to
        // one element fail here.
        EXPECT_TRUE(elements.insert(entry.element).second) << key << " shares its element";
        ++byType[entry.type];
        EXPECT_EQ(panel_->element(key), entry.element) << key;
        // The type is compared by its number, so renumbering ParamValueType without changing the
        // keyType of the rows breaks this.
        EXPECT_EQ(static_cast<int>(entry.type), panel_->rowOf(entry.element)->keyType) << key;
        EXPECT_STREQ(keys().keyOf(entry.element), key);
        // Look-up by a text read from a file: another address, same text.
        const std::string copy(key);
        const ParamEntry* found = keys().find(copy);
        // A fatal check, because the next line dereferences the result.
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->element, entry.element) << key;
    }
    // The counts add up to 417. Comparing whole maps also catches a type that is missing from this
    // list, not just a wrong count.
    const std::map<ParamValueType, int> expected{
        {ParamValueType::TimbreSelector, 99}, {ParamValueType::GlobalSelector, 19},
        {ParamValueType::TimbreToggle, 94},   {ParamValueType::GlobalToggle, 43},
        {ParamValueType::TimbreKnob, 115},    {ParamValueType::GlobalKnob, 38},
        {ParamValueType::GlobalInteger, 8},   {ParamValueType::GlobalBitVector, 1},
    };
    EXPECT_EQ(byType, expected);

    // Elements without a key are never stored.
    std::size_t unkeyed = 0;
    for (BaseElement* e : panel_->elements_) unkeyed += keys().keyOf(e) == nullptr ? 1 : 0;
    EXPECT_EQ(unkeyed, 755u);
}

// Numbered keys count from 01 with two digits while the arrays count from 0, so
// modMapFunctionDepth16 is index 15 and modMapDest09 is index 8. The key gEg1Sustatin has to stay
// spelled this way, since that is the text looked up.
TEST_F(PatchKeyTableTest, KeysOfTheTypeTable) {
    // A sample spelled as patch files spell them, with the element each must reach.
    const std::tuple<const char*, ParamValueType, BaseElement*> cases[] = {
        {"gEg1Sustatin", ParamValueType::GlobalKnob, &panel_->gEg1Sustatin},
        {"filterEnvelopeMultiTrig", ParamValueType::TimbreToggle, &panel_->filterEnvelopeMultiTrig},
        {"gEg1Multitrig", ParamValueType::GlobalToggle, &panel_->gEg1Multitrig},
        {"savedDisplayTimbre", ParamValueType::GlobalToggle, &panel_->savedDisplayTimbre},
        {"arpRestSteps", ParamValueType::GlobalBitVector, &panel_->arpRestSteps},
        {"voiceControlTimbreBCount", ParamValueType::GlobalInteger,
         &panel_->voiceControlTimbreBCount},
        {"modMapFunctionDepth16", ParamValueType::TimbreKnob, &panel_->modMapFunctionDepth[15]},
        {"modMapMute01", ParamValueType::TimbreToggle, &panel_->modMapMute[0]},
        {"modMapDest09", ParamValueType::TimbreSelector, &panel_->modMapDest[8]},
        {"arpClockDiv", ParamValueType::GlobalKnob, &panel_->arpClockDiv},
        {"timbreEditBeta", ParamValueType::GlobalToggle, &panel_->timbreEditBeta},
        {"pitchWheelRange", ParamValueType::TimbreSelector, &panel_->pitchWheelRange},
    };
    for (const auto& [key, type, element] : cases) {
        const ParamEntry* entry = keys().find(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(entry->type, type) << key;
        EXPECT_EQ(entry->element, element) << key;
    }
    // Near misses must not match. The regular spelling gEg1Sustain is no key, and hold is an
    // element of the panel that patches do not store.
    for (const char* missing : {"gEg1Sustain", "hold", "modMapSourceRow01", "bpm", "", "arpLock"}) {
        EXPECT_EQ(keys().find(missing), nullptr) << missing;
    }
}

// The full list must match the table entry by entry. The per-timbre and global lists are
// subsequences of it, so each has its own counter that advances only when an entry of its kind
// comes by.
TEST_F(PatchKeyTableTest, ElementVectorsFollowTheTableOrder) {
    ASSERT_EQ(keys().keyedElements_.size(), 417u);
    EXPECT_EQ(keys().timbreKeyedElements_.size(), 308u);
    EXPECT_EQ(keys().globalKeyedElements_.size(), 109u);
    std::size_t i = 0, timbre = 0, global = 0;
    for (const auto& [key, entry] : keys().paramTable_) {
        EXPECT_EQ(keys().keyedElements_[i++], entry.element);
        if (isPerTimbre(entry.type)) {
            EXPECT_EQ(keys().timbreKeyedElements_[timbre++], entry.element) << key;
            // The cast checks the real class of the element against its type tag. Code that picks
            // a static_cast by that tag relies on the two agreeing.
            EXPECT_NE(dynamic_cast<PerTimbreElement*>(entry.element), nullptr) << key;
        } else {
            EXPECT_EQ(keys().globalKeyedElements_[global++], entry.element) << key;
            EXPECT_NE(dynamic_cast<GlobalElement*>(entry.element), nullptr) << key;
        }
    }
}

// Sets each position of each selector, turns it into its stored name, and turns that name back
// into a position. Two positions sharing a name would fail, because the name can lead back to only
// one of them.
TEST_F(PatchKeyTableTest, EverySelectorPositionRoundTripsThroughItsStoredName) {
    EXPECT_EQ(keys().timbreValueNames_.size(), 99u);
    EXPECT_EQ(keys().globalValueNames_.size(), 19u);
    for (const auto& [key, entry] : keys().paramTable_) {
        if (entry.type == ParamValueType::TimbreSelector) {
            // The type tag just tested is what justifies this unchecked downcast.
            auto* selector = static_cast<BaseIncDec*>(entry.element);
            // There must be exactly one name per position. at() throws if the selector has no list
            // at all.
            ASSERT_EQ(keys().timbreValueNames_.at(selector).size(),
                      static_cast<std::size_t>(selector->count_))
                << key;
            for (int position = 0; position < selector->count_; ++position) {
                selector->setIndex(TIMBRE_B, position);
                const char* name = keys().valueName(selector, selector->indexB_);
                ASSERT_NE(name, nullptr) << key;
                // Moves the selector away first, so that the next line has to bring the position
                // back through the name.
                selector->setIndex(TIMBRE_B, 0);
                selector->setIndex(TIMBRE_B, keys().positionOfName(selector, std::string(name)));
                EXPECT_EQ(selector->indexB_, position) << key << " " << name;
            }
        } else if (entry.type == ParamValueType::GlobalSelector) {
            auto* selector = static_cast<GlobalBaseIncDec*>(entry.element);
            ASSERT_EQ(keys().globalValueNames_.at(selector).size(),
                      static_cast<std::size_t>(selector->count_))
                << key;
            for (int position = 0; position < selector->count_; ++position) {
                selector->setIndex(position);
                const char* name = keys().valueName(selector, selector->index_);
                ASSERT_NE(name, nullptr) << key;
                selector->setIndex(0);
                selector->setIndex(keys().positionOfName(selector, std::string(name)));
                EXPECT_EQ(selector->index_, position) << key << " " << name;
            }
        } else {
            // Knobs, toggles, integers and bit vectors have no position names, so even position 0
            // gives null.
            EXPECT_EQ(keys().valueName(entry.element, 0), nullptr) << key;
        }
    }
}

// Pins literal names at zero-based positions. They are matched as written, including spellings
// such as waveChhirp, so tidying one up would change what is looked up.
TEST_F(PatchKeyTableTest, StoredNamesAreThoseOfTheFile) {
    const std::tuple<BaseElement*, int, const char*> cases[] = {
        {&panel_->filterLinkMode, 2, "full"},
        {&panel_->modMapDest[15], 73, "delaySend"},
        {&panel_->modulationOscillatorWaveshape, 2, "saw"},
        {&panel_->modulationOscillatorWaveshape, 1, "ramp"},
        {&panel_->arpClockDivType, 0, "straight"},
        {&panel_->gLfo1SyncType, 0, "combined"},
        {&panel_->lfo2UserWaveform, 1, "waveChhirp"},
        {&panel_->oscillator2Octave, 0, "16'"},
        {&panel_->delayResolution, 1, "16bit"},
        {&panel_->modMapSource[3], 34, "offset"},
        {&panel_->modMapFunction[0], 18, "multiply"},
        {&panel_->pitchWheelRange, 12, "12"},
    };
    for (const auto& [element, position, name] : cases) {
        EXPECT_STREQ(keys().valueName(element, position), name);
        EXPECT_EQ(keys().positionOfName(element, name), position) << name;
    }
    // Shown as RAMP, stored as "saw".
    panel_->modulationOscillatorWaveshape.setIndex(TIMBRE_A, 2);
    // Position 1 is the one stored as "ramp", so choosing a stored name from the displayed text
    // would pick the wrong waveform.
    EXPECT_STREQ(panel_->modulationOscillatorWaveshape.timbreValueText(TIMBRE_A), "RAMP");
    // A miss is -1 both for a text that is not among a selector's names and for an element that
    // has no names.
    EXPECT_EQ(keys().positionOfName(&panel_->filterLinkMode, "CUTOFF"), -1);
    EXPECT_EQ(keys().positionOfName(&panel_->hold, "off"), -1);
    // Position 2 is the last one of this selector, so 3 is the first index past the end.
    EXPECT_EQ(keys().valueName(&panel_->filterLinkMode, 3), nullptr);
    EXPECT_EQ(keys().valueName(&panel_->filterLinkMode, -1), nullptr);
}

// Converts the displayed default back with the conversion's second argument set to true and
// expects the stored default again, within 0.001.
TEST_F(PatchKeyTableTest, RateLimitsAreWrittenInHertz) {
    for (VirtualKnob* k : {&panel_->lfo1RateLowLimit, &panel_->pitchLfoRateHighLimit}) {
        k->resetTimbreToDefault(TIMBRE_BOTH);
        EXPECT_NEAR(k->conversion_(k->timbreDisplayValue(TIMBRE_B), true), k->defaultValue_, 1e-3f);
    }
    // The loop left this knob at its default, so 90.005 is the displayed form of that default.
    EXPECT_NEAR(panel_->lfo1RateLowLimit.timbreDisplayValue(TIMBRE_A), 90.005f, 0.01f);
    panel_->gLfo2RateHighLimit.resetToDefault();
    EXPECT_NEAR(panel_->gLfo2RateHighLimit.displayValue(), 775.58f, 0.01f);
}

}  // namespace
