#include "storage/RandomPatchName.h"

#include <gtest/gtest.h>

#include <algorithm>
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

template <std::size_t N>
void expectWellFormed(const std::array<std::string_view, N>& list, std::string_view first,
                      std::string_view last, std::size_t longest) {
    EXPECT_EQ(list.front(), first);
    EXPECT_EQ(list.back(), last);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    EXPECT_EQ(std::set<std::string_view>(list.begin(), list.end()).size(), N);
    for (std::string_view w : list) {
        EXPECT_FALSE(w.empty());
        EXPECT_LE(w.size(), longest) << w;
        for (char ch : w) {
            EXPECT_TRUE((ch >= 'a' && ch <= 'z') || ch == '-' || ch == ' ' || ch == '\'') << w;
        }
    }
}

TEST(NameWords, SizesOrderAndCharacters) {
    expectWellFormed(adjectiveWords, "aback", "zonked", 18);
    expectWellFormed(nounWords, "aardvark", "zucchini", 19);
    expectWellFormed(verbWords, "abide", "zoom", 13);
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
