#include "storage/RandomPatchName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/Random.h"
#include "storage/NameWords.h"

namespace {

class RandomPatchNameTest : public ::testing::Test {
  protected:
    void TearDown() override { platform::clearRandomScript(); }

    static std::string nameFrom(std::vector<std::uint8_t> bytes) {
        platform::scriptRandomBytes(std::move(bytes));
        return makeRandomPatchName();
    }
};

TEST_F(RandomPatchNameTest, ExamplesFromBytes) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* name;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, "aback aardvark"},     {{255, 255, 255, 255}, "zonked zucchini zoom"},
        {{17, 0, 255, 64}, "aardvark zoom"},  {{0, 255, 0, 63}, "aback zucchini"},
        {{255, 0, 0, 191}, "aardvark abide"}, {{0, 0, 255, 192}, "aback aardvark zoom"},
    };
    for (const Case& c : cases) EXPECT_EQ(nameFrom(c.bytes), c.name);
}

TEST_F(RandomPatchNameTest, FailingSourceCountsAsZeroBytes) {
    platform::failRandomBytes();
    EXPECT_EQ(makeRandomPatchName(), "aback aardvark");
    // A source that gives out after two bytes: the last two count as 0.
    EXPECT_EQ(nameFrom({255, 255}), "zonked zucchini");
    EXPECT_EQ(nameFrom({}), "aback aardvark");
}

TEST_F(RandomPatchNameTest, ReadsOneByteAtATimeInOrder) {
    // Eight bytes make two names; the second uses bytes 5 to 8.
    platform::scriptRandomBytes({0, 0, 0, 0, 255, 255, 255, 255});
    EXPECT_EQ(makeRandomPatchName(), "aback aardvark");
    EXPECT_EQ(makeRandomPatchName(), "zonked zucchini zoom");
}

TEST(RandomNameChoice, ByteScaling) {
    struct Case {
        std::uint8_t byte;
        std::size_t adjective, noun, verb;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {1, 6, 18, 4},
        {2, 13, 36, 8},
        {254, 1673, 4603, 1035},
        {255, 1680, 4622, 1040},
    };
    for (const Case& c : cases) {
        const RandomNameChoice choice = randomNameChoice(c.byte, c.byte, c.byte, 0);
        EXPECT_EQ(choice.adjective, c.adjective) << int(c.byte);
        EXPECT_EQ(choice.noun, c.noun) << int(c.byte);
        EXPECT_EQ(choice.verb, c.verb) << int(c.byte);
    }
    // Form boundaries: 0..63, 64..191, 192..255.
    for (int b4 = 0; b4 < 256; ++b4) {
        const int expected = b4 < 64 ? 0 : b4 < 192 ? 1 : 2;
        EXPECT_EQ(randomNameChoice(0, 0, 0, static_cast<std::uint8_t>(b4)).form, expected) << b4;
    }
    // Every byte stays inside the lists.
    for (int b = 0; b < 256; ++b) {
        const auto u = static_cast<std::uint8_t>(b);
        const RandomNameChoice choice = randomNameChoice(u, u, u, u);
        EXPECT_LT(choice.adjective, ADJECTIVE_WORD_COUNT);
        EXPECT_LT(choice.noun, NOUN_WORD_COUNT);
        EXPECT_LT(choice.verb, VERB_WORD_COUNT);
    }
}

std::string lower(std::string_view w) {
    std::string out(w);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

struct ListShape {
    std::string_view first, last, longest;  // longest: the one entry of the greatest length
    std::size_t longestSize;
    int hyphenated, spaced, apostrophes;
    std::vector<std::pair<std::size_t, std::string_view>> at;  // entries at fixed indices
    std::vector<std::string_view> named;
};

template <std::size_t N>
void expectShape(const std::array<std::string_view, N>& list, const ListShape& shape) {
    EXPECT_EQ(list.front(), shape.first);
    EXPECT_EQ(list.back(), shape.last);
    EXPECT_EQ(std::set<std::string_view>(list.begin(), list.end()).size(), N);
    int hyphenated = 0, spaced = 0, apostrophes = 0, longest = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const std::string_view w = list[i];
        if (i > 0) {
            EXPECT_LE(lower(list[i - 1]), lower(w)) << "alphabetical ignoring case at " << i;
        }
        ASSERT_FALSE(w.empty());
        EXPECT_LE(w.size(), shape.longestSize) << w;
        if (w.size() == shape.longestSize) ++longest;
        hyphenated += w.find('-') != std::string_view::npos;
        spaced += w.find(' ') != std::string_view::npos;
        for (char ch : w) {
            apostrophes += ch == '\'';
            const bool capital = ch >= 'A' && ch <= 'Z';
            EXPECT_TRUE((ch >= 'a' && ch <= 'z') || capital || ch == '-' || ch == ' ' || ch == '\'')
                << w;
            // Capitals only in the entries placed at fixed indices.
            if (capital) {
                EXPECT_TRUE(std::any_of(shape.at.begin(), shape.at.end(), [&](const auto& a) {
                    return a.second == w;
                })) << w;
            }
        }
    }
    EXPECT_EQ(hyphenated, shape.hyphenated);
    EXPECT_EQ(spaced, shape.spaced);
    EXPECT_EQ(apostrophes, shape.apostrophes);
    if (!shape.longest.empty()) {
        EXPECT_EQ(longest, 1);
        EXPECT_NE(std::find(list.begin(), list.end(), shape.longest), list.end());
    } else {
        EXPECT_GE(longest, 1);
    }
    for (const auto& [index, w] : shape.at) EXPECT_EQ(list[index], w) << index;
    for (std::string_view w : shape.named)
        EXPECT_NE(std::find(list.begin(), list.end(), w), list.end()) << w;
}

TEST(NameWords, SizesOrderCharactersAndNamedEntries) {
    expectShape(adjectiveWords, {"aback",
                                 "zonked",
                                 "nineteenth-century",
                                 18,
                                 19,
                                 1,
                                 0,
                                 {{406, "Early"}, {407, "early"}, {1365, "sound"}, {1366, "Sound"}},
                                 {"ad hoc"}});
    expectShape(nounWords, {"aardvark",
                            "zucchini",
                            "cross-contamination",
                            19,
                            92,
                            7,
                            1,
                            {{4026, "SUV"}},
                            {"tam-o'-shanter", "contact lens", "creme brulee", "south america",
                             "south korea"}});
    expectShape(verbWords, {"abide", "zoom", "", 13, 1, 0, 0, {}, {"x-ray"}});
}

// A proposed name must never read as an insult or profanity.
TEST(NameWords, NoUnwantedWords) {
    const std::set<std::string_view> unwanted = {"ass",  "bastard", "cock", "crazy", "cripple",
                                                 "damn", "insane",  "shit", "stupid"};
    auto check = [&](auto& words) {
        for (std::string_view w : words) EXPECT_EQ(unwanted.count(w), 0u) << w;
    };
    check(adjectiveWords);
    check(nounWords);
    check(verbWords);
}

}  // namespace
