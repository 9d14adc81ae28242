/*
 * Checks the path from a text id to the text on screen. makeTextIndex turns a list of entries into
 * an array indexed by id, TextTable searches it, and a Localizer asks the table of the current
 * language first, then the default table, and finally returns an empty text. Switching the
 * language changes which table comes first and runs a callback. Tests that switch use a Localizer
 * of their own, because localizer() returns one shared object whose language would carry over into
 * other tests.
 */
#include "ui/text/Localizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>

#include "tests/support/AllocCounter.h"
#include "ui/text/DefaultTextTable.h"

namespace {

// The counts fit together: 1088 listed pairs with one id repeated leave 1087 distinct ids. The
// highest is 1087, so of the 1088 possible ids from 0 exactly one is unused.
TEST(DefaultTextTableTest, HoldsEveryListedPairFirstInsertWinning) {
    ASSERT_EQ(DEFAULT_TEXT_ENTRIES.size(), 1088u);
    EXPECT_EQ(Localizer::defaultTable().entryCount(), 1087u);

    Localizer texts;
    std::set<unsigned> seen;
    for (const TextEntry& entry : DEFAULT_TEXT_ENTRIES) {
        // A repeated id is skipped, as its later text is not the one that lookup returns.
        if (!seen.insert(entry.id).second) continue;
        ASSERT_STREQ(texts.lookup(entry.id), entry.text) << entry.id;
    }
    EXPECT_EQ(seen.size(), 1087u);
    EXPECT_EQ(*seen.rbegin(), 1087u);
}

TEST(DefaultTextTableTest, SampleTextsByteForByte) {
    struct Case {
        unsigned id;
        const char* text;
    };
    const Case cases[] = {
        {0, "X"},
        {55, "SAVE NAME"},  // listed out of id order
        {74, "PITCH\nLFO"},
        {479, "SEQ BANK"},  // listed twice
        {528, "16'"},
        {604, "PITCH\nLFO\n(UNI)"},
        {865, "MOD MAP A FULL"},
        {1017, "ARE YOU SURE? PLEASE READ THE MANUAL TO REVIEW THE PROCEDURE."},
        {1084, "UPDATE COMPLETE\n\nPLEASE POWER-CYCLE"},
        {1085, "MIDI IN OVERFLOW"},
        {1086, "AFTERTOUCH OUT"},
        {1087, "AFTERTOUCH IN"},
    };
    Localizer texts;
    for (const Case& c : cases) EXPECT_STREQ(texts.lookup(c.id), c.text) << c.id;
}

TEST(LocalizerTest, UnknownIdsGiveTheEmptyText) {
    Localizer texts;
    // 401 is the gap inside the table and 1088 the first id past its end. The last two would turn
    // negative in a signed int and slip past a check of the upper bound alone.
    for (unsigned id : {401u, 1088u, 5000u, static_cast<unsigned>(INT_MAX) + 1u, UINT_MAX}) {
        const char* text = texts.lookup(id);
        // Callers may pass the result straight to string functions, so even an unknown id must not
        // give null.
        ASSERT_NE(text, nullptr) << id;
        EXPECT_STREQ(text, "") << id;
    }
}

TEST(LocalizerTest, FirstEntryOfARepeatedIdWins) {
    constexpr std::array<TextEntry, 4> entries{{{1, "first"}, {2, "two"}, {1, "second"}, {9, "x"}}};
    // Built at compile time with four slots, ids 0 to 3, so a write for id 9 would already fail to
    // compile. Ids 1 and 2 fill two slots, hence the count of 2.
    constexpr auto index = makeTextIndex<4>(entries);
    const TextTable table{index};
    EXPECT_STREQ(table.find(1), "first");
    EXPECT_STREQ(table.find(2), "two");
    EXPECT_EQ(table.find(0), nullptr);
    EXPECT_EQ(table.find(9), nullptr);  // beyond the index: ignored, not written out of bounds
    EXPECT_EQ(table.entryCount(), 2u);
}

TEST(LocalizerTest, SecondLanguageFallsBackToDefaultTexts) {
    Localizer texts;
    int changes = 0;
    texts.languageChangeCallback_ = [&changes] { ++changes; };

    ASSERT_TRUE(texts.setLanguage(Localizer::FRENCH_LANGUAGE));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(texts.language(), Localizer::FRENCH_LANGUAGE);
    EXPECT_STREQ(texts.lookup(25), "ACTIV\xC3\x89");
    EXPECT_STREQ(texts.lookup(26), "D\xC3\x89SACTIV\xC3\x89");
    EXPECT_STREQ(texts.lookup(187), "MONTANT DE L'ENVELOPPE VCA");
    EXPECT_STREQ(texts.lookup(24), "OMNI");
    // This id has no text in the second language and comes from the default table; 401 is in
    // neither and gives the empty text.
    EXPECT_STREQ(texts.lookup(1087), "AFTERTOUCH IN");
    EXPECT_STREQ(texts.lookup(401), "");

    // A refused language leaves the current one in place and runs no callback, so the count stays
    // at 1.
    EXPECT_FALSE(texts.setLanguage(2));
    EXPECT_FALSE(texts.setLanguage(-1));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(texts.language(), Localizer::FRENCH_LANGUAGE);

    ASSERT_TRUE(texts.setLanguage(Localizer::DEFAULT_LANGUAGE));
    EXPECT_STREQ(texts.lookup(25), "ON");
    EXPECT_EQ(changes, 2);
}

TEST(LocalizerTest, SecondLanguageTableHasEightEntries) {
    EXPECT_EQ(Localizer::frenchTable().entryCount(), 8u);
}

TEST(LocalizerTest, LanguageChangeWithoutCallbackIsHarmless) {
    Localizer texts;
    EXPECT_TRUE(texts.setLanguage(Localizer::FRENCH_LANGUAGE));
}

TEST(LocalizerTest, LookupAllocatesNothing) {
    Localizer texts;
    texts.setLanguage(Localizer::FRENCH_LANGUAGE);
    // Counting starts after the language switch, so only lookups are measured. The loop runs past
    // 1087 to include unknown ids, and the fallback path is covered because most ids are not among
    // the eight translated ones.
    testsupport::AllocCounter counter;
    std::size_t total = 0;
    for (unsigned id = 0; id < 1200; ++id) total += std::strlen(texts.lookup(id));
    total += std::strlen(localizer().lookup(865));
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_GT(total, 0u);
}

TEST(LocalizerTest, GlobalLocalizerStartsWithDefaultTexts) {
    Localizer& global = localizer();
    // Both calls must return the same object, or a language set through one would not be seen
    // through the other.
    EXPECT_EQ(&global, &localizer());
    EXPECT_EQ(global.language(), Localizer::DEFAULT_LANGUAGE);
    EXPECT_STREQ(global.lookup(26), "OFF");
}

}  // namespace
