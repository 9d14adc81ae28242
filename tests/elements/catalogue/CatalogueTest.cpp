/*
 * Checks the element catalogue as one table. The sections are flattened into a list of row
 * pointers, loops over that list compare exact totals and hold rows to the rules of their class,
 * and lookups by name pin the contents of a few rows. Small class predicates decide which rules a
 * row must meet. The tests share no fixture or changing state, so they can run in any order.
 * Adding or removing an element means updating the expected counts as well.
 */
#include "elements/catalogue/Catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/BoardLayout.h"
#include "ui/text/Localizer.h"

namespace {

using catalogue::CatalogueRow;
using catalogue::ElementClass;

// The pointers must lead into the catalogue itself. The loop variable section is a copy, which
// works only while a section is a view of its rows; with an owning container the pointers would
// dangle after each turn of the loop.
std::vector<const CatalogueRow*> allRows() {
    std::vector<const CatalogueRow*> rows;
    for (auto section : catalogue::sections()) {
        for (const CatalogueRow& row : section) rows.push_back(&row);
    }
    return rows;
}

// Builds the full list on each call and returns the first row in section order whose name has the
// same characters, or nullptr when none matches. The first test requires names to be unique, so
// that match is the sole one.
const CatalogueRow* findRow(std::string_view name) {
    for (const CatalogueRow* row : allRows())
        if (name == row->name) return row;
    return nullptr;
}

bool isSelector(ElementClass c) {
    return c == ElementClass::PanelIncDec || c == ElementClass::VirtualIncDec ||
           c == ElementClass::GlobalPanelIncDec || c == ElementClass::GlobalVirtualIncDec;
}

bool isToggle(ElementClass c) {
    return c == ElementClass::PanelToggle || c == ElementClass::VirtualToggle ||
           c == ElementClass::GlobalPanelToggle || c == ElementClass::GlobalVirtualToggle ||
           c == ElementClass::GlobalLatchingPanelToggle;
}

// Endless knobs, the discrete range, the sensor and the 360 pot do not count as knobs here, so the
// range test does not ask them for a curve, a format or min below max.
bool isKnob(ElementClass c) {
    return c == ElementClass::PanelKnob || c == ElementClass::VirtualKnob ||
           c == ElementClass::VirtualCoarseFineKnob || c == ElementClass::GlobalPanelKnob ||
           c == ElementClass::GlobalVirtualKnob;
}

// The class counts add up to 1172 (344 in the first seven classes, 828 in the rest), so the total
// and the table can both pass only while ELEMENT_COUNT is 1172. Change them together.
TEST(CatalogueTest, HoldsEveryElementOnceWithTheClassCounts) {
    const auto rows = allRows();
    EXPECT_EQ(rows.size(), catalogue::ELEMENT_COUNT);

    std::set<std::string> names;
    std::map<ElementClass, int> perClass;
    for (const CatalogueRow* row : rows) {
        // second is false when the name is already in the set. This catches a row pasted over
        // another of the same class, where the counts alone would still match.
        EXPECT_TRUE(names.insert(row->name).second) << row->name;
        ++perClass[row->elementClass];
    }
    const std::map<ElementClass, int> expected{
        {ElementClass::PanelKnob, 37},
        {ElementClass::VirtualKnob, 32},
        {ElementClass::VirtualCoarseFineKnob, 48},
        {ElementClass::PanelToggle, 33},
        {ElementClass::VirtualToggle, 63},
        {ElementClass::PanelIncDec, 8},
        {ElementClass::VirtualIncDec, 123},
        {ElementClass::GlobalPanelKnob, 25},
        {ElementClass::GlobalVirtualKnob, 43},
        {ElementClass::GlobalPanelToggle, 96},
        {ElementClass::GlobalVirtualToggle, 571},
        {ElementClass::GlobalLatchingPanelToggle, 1},
        {ElementClass::GlobalPanelIncDec, 6},
        {ElementClass::GlobalVirtualIncDec, 37},
        {ElementClass::GlobalVirtualDiscreteRange, 39},
        {ElementClass::GlobalVirtualEndlessKnob, 7},
        {ElementClass::GlobalVirtualBitVector, 1},
        {ElementClass::GlobalPanelSensor, 1},
        {ElementClass::Panel360Pot, 1},
    };
    EXPECT_EQ(perClass, expected);
}

TEST(CatalogueTest, KeysPopupsControllersAndPotsHaveTheirCounts) {
    std::map<int, int> keysByType;
    int popups = 0;
    std::set<int> controllers;
    std::set<int> pots;
    int controllerRows = 0;
    int potRows = 0;
    for (const CatalogueRow* row : allRows()) {
        if (row->keyType != catalogue::NO_KEY) ++keysByType[row->keyType];
        if (row->popup) ++popups;
        if (row->controller != catalogue::NONE) {
            ++controllerRows;
            controllers.insert(row->controller);
            // MIDI controller numbers have seven bits, so 127 is the highest that can be sent.
            EXPECT_LT(row->controller, 128) << row->name;
        }
        if (row->pot != catalogue::NONE) {
            ++potRows;
            pots.insert(row->pot);
        }
    }
    const std::map<int, int> expectedKeys{{0, 99},  {1, 19}, {2, 94}, {3, 43},
                                          {4, 115}, {5, 38}, {6, 8},  {7, 1}};
    EXPECT_EQ(keysByType, expectedKeys);
    EXPECT_EQ(popups, 124);
    EXPECT_EQ(controllerRows, 102);
    // The set drops repeats, so its size equals the row count only when no two rows share a
    // number: one number used twice among 102 rows would leave 101.
    EXPECT_EQ(controllers.size(), 102u) << "a controller number is used twice";
    EXPECT_EQ(potRows, 60);
    EXPECT_EQ(pots.size(), 60u) << "an analogue input drives two knobs";
}

// The check runs from key type to class, so a row of any class may go without a key. Type 0 covers
// 99 of the 8 + 123 = 131 non-global selectors, which leaves 32 without one. Classes named in no
// case, such as the latching toggle and the endless knob, must have NO_KEY.
TEST(CatalogueTest, KeyTypesMatchTheElementClasses) {
    for (const CatalogueRow* row : allRows()) {
        const ElementClass c = row->elementClass;
        switch (row->keyType) {
            case catalogue::NO_KEY:
                break;
            case 0:
                EXPECT_TRUE(c == ElementClass::PanelIncDec || c == ElementClass::VirtualIncDec)
                    << row->name;
                break;
            case 1:
                EXPECT_TRUE(c == ElementClass::GlobalPanelIncDec ||
                            c == ElementClass::GlobalVirtualIncDec)
                    << row->name;
                break;
            case 2:
                EXPECT_TRUE(c == ElementClass::PanelToggle || c == ElementClass::VirtualToggle)
                    << row->name;
                break;
            case 3:
                EXPECT_TRUE(c == ElementClass::GlobalPanelToggle ||
                            c == ElementClass::GlobalVirtualToggle)
                    << row->name;
                break;
            case 4:
                EXPECT_TRUE(c == ElementClass::PanelKnob || c == ElementClass::VirtualKnob ||
                            c == ElementClass::VirtualCoarseFineKnob)
                    << row->name;
                break;
            case 5:
                EXPECT_TRUE(c == ElementClass::GlobalPanelKnob ||
                            c == ElementClass::GlobalVirtualKnob)
                    << row->name;
                break;
            case 6:
                EXPECT_EQ(c, ElementClass::GlobalVirtualDiscreteRange) << row->name;
                break;
            case 7:
                EXPECT_EQ(c, ElementClass::GlobalVirtualBitVector) << row->name;
                break;
            default:
                ADD_FAILURE() << row->name << " has key type " << row->keyType;
        }
    }
}

// Stored names go with keys: a selector with a key needs one per position, and every other row
// must have none. A selector may lack value texts altogether, but a partial list fails.
TEST(CatalogueTest, SelectorsHaveOneTextAndOneStoredNamePerPosition) {
    int withNames = 0;
    for (const CatalogueRow* row : allRows()) {
        if (isSelector(row->elementClass)) {
            EXPECT_GE(row->count, 2) << row->name;
            if (!row->valueTextIds.empty()) {
                EXPECT_EQ(row->valueTextIds.size(), static_cast<std::size_t>(row->count))
                    << row->name;
            }
            if (row->keyType != catalogue::NO_KEY) {
                ++withNames;
                EXPECT_EQ(row->storedNames.size(), static_cast<std::size_t>(row->count))
                    << row->name;
            } else {
                EXPECT_TRUE(row->storedNames.empty()) << row->name;
            }
            if (row->ledCount > 0) {
                // A selector may have no LEDs; otherwise it has one per position up to five, so 3
                // positions need 3 LEDs and 12 positions need 5.
                EXPECT_EQ(row->ledCount, std::min(row->count, 5)) << row->name;
            }
        } else {
            EXPECT_TRUE(row->storedNames.empty()) << row->name;
        }
        if (isToggle(row->elementClass)) {
            EXPECT_EQ(row->valueTextIds.size(), 2u) << row->name;
        }
    }
    // These are the rows with key types 0 and 1, the two types allowed on selectors, so a change
    // to those counts must be made here too.
    EXPECT_EQ(withNames, 99 + 19);
}

// The panel pass keeps a level for LEDs 0..255 only; a row's LED beyond them would never light.
TEST(CatalogueTest, LedNumbersHaveALevel) {
    for (const CatalogueRow* row : allRows()) {
        for (int k = 0; k < row->ledCount; ++k) {
            const int led = row->leds[static_cast<std::size_t>(k)];
            EXPECT_TRUE(led >= 0 && led < board::LED_COUNT) << row->name << " LED " << led;
        }
    }
}

TEST(CatalogueTest, TextIdsNameTheDisplayTexts) {
    const TextTable& table = Localizer::defaultTable();
    const std::vector<std::pair<std::string, std::string>> cases{
        {"lfo1RatePot", "LFO 1 RATE"},
        {"gEg1AssignButton", "VCF EG ASSIGN"},
        {"seqParamLaneValue3", "-"},
        {"temperature", "TEMPERATURE"},
        {"voiceControlTimbreACount", "TIMBRE A VOICE COUNT"},
    };
    for (const auto& [name, text] : cases) {
        const CatalogueRow* row = findRow(name);
        ASSERT_NE(row, nullptr) << name;
        ASSERT_NE(table.find(row->textId), nullptr) << name;
        EXPECT_STREQ(table.find(row->textId), text.c_str()) << name;
    }
    EXPECT_EQ(findRow("unnamedKnobA")->textId, 1087);
    EXPECT_EQ(findRow("modMapDest07")->textId, 0);
    EXPECT_EQ(findRow("arrangeB255")->textId, 0);

    for (const CatalogueRow* row : allRows()) {
        for (int id : row->valueTextIds) EXPECT_NE(table.find(id), nullptr) << row->name;
    }
    const CatalogueRow* invert = findRow("lfo1Invert");
    EXPECT_STREQ(table.find(invert->valueTextIds[0]), "INVERT");
    EXPECT_STREQ(table.find(invert->valueTextIds[1]), "OFF");
    const CatalogueRow* wave = findRow("modulationOscillatorWaveshape");
    EXPECT_STREQ(table.find(wave->valueTextIds[1]), "SAWTOOTH");
    // The shown text and the stored name of one position are separate: position 1 displays
    // SAWTOOTH but is stored as ramp, so neither can be derived from the other.
    EXPECT_STREQ(wave->storedNames[1], "ramp");
}

// The loop asks only for a curve, a format and a range that is neither empty nor reversed. The
// named rows after it pin columns the loop does not read, such as detent, calibration and step.
TEST(CatalogueTest, KnobRowsCarryTheirRangeWords) {
    for (const CatalogueRow* row : allRows()) {
        if (isKnob(row->elementClass)) {
            EXPECT_NE(row->curve, catalogue::CurveId::None) << row->name;
            EXPECT_NE(row->format, catalogue::FormatId::None) << row->name;
            EXPECT_LT(row->min, row->max) << row->name;
        }
    }
    const CatalogueRow* wheel = findRow("pitchWheel");
    EXPECT_TRUE(wheel->centreDetent);
    EXPECT_FLOAT_EQ(wheel->detentWidth, 0.166f);
    EXPECT_TRUE(wheel->hasCalibration);
    EXPECT_FLOAT_EQ(wheel->calibration[0], 0.62503815f);
    EXPECT_EQ(findRow("expressionPedal")->smoothingShift, 6);
    EXPECT_EQ(findRow("aftertouchOut")->fullScale, 65520);
    EXPECT_FLOAT_EQ(findRow("modulationOscillatorPitch")->offsetMin, -0.05f);
    EXPECT_EQ(findRow("modMapFunctionParameter05")->coarseSteps, 2);
    EXPECT_FLOAT_EQ(findRow("modMapFunctionDepth16")->detentWidth, 0.005f);
    EXPECT_EQ(findRow("lfo1RateLowLimit")->conversion, catalogue::ConversionId::RateTable);
    EXPECT_FLOAT_EQ(findRow("seqGesture")->step, 5.0f);
    EXPECT_FLOAT_EQ(findRow("stepEncoderVelocity")->step, 10.0f);
}

}  // namespace
