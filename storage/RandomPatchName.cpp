/*
 * Turns four random bytes into a name of two or three listed words. The bytes are first mapped to
 * word indices and a form, and the words are then looked up and joined, so the same bytes give the
 * same name.
 */
#include "storage/RandomPatchName.h"

#include <algorithm>
#include <cmath>

#include "platform/Random.h"
#include "storage/NameWords.h"

namespace {

// Byte / 255 in single precision, as the list sizes were chosen for.
constexpr float BYTE_SCALE = 0.003921569f;
constexpr float ADJECTIVE_SCALE = 6.588236f;  // 255 lands on the last adjective

// If all four reads fail, the name is the first adjective followed by the first noun.
std::uint8_t readByte() {
    std::uint8_t b = 0;
    if (!platform::readRandomBytes(&b, 1)) return 0;
    return b;
}

// The limit keeps an index inside its list should float scaling round upwards. The count must be
// at least 1, or count - 1 would wrap around.
std::size_t truncated(float x, std::size_t count) {
    return std::min(static_cast<std::size_t>(x), count - 1);
}

}  // namespace

RandomNameChoice randomNameChoice(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                  std::uint8_t b4) {
    RandomNameChoice c;
    c.adjective = truncated(static_cast<float>(b1) * ADJECTIVE_SCALE, ADJECTIVE_WORD_COUNT);
    c.noun =
        truncated(static_cast<float>(b2) * BYTE_SCALE * static_cast<float>(NOUN_WORD_COUNT - 1),
                  NOUN_WORD_COUNT);
    c.verb =
        truncated(static_cast<float>(b3) * BYTE_SCALE * static_cast<float>(VERB_WORD_COUNT - 1),
                  VERB_WORD_COUNT);
    // Rounding makes form 1 twice as likely: bytes 0..63 give 0, 64..191 give 1 and 192..255 give
    // 2.
    c.form = static_cast<int>(std::round(2.0f * (static_cast<float>(b4) * BYTE_SCALE)));
    return c;
}

std::string makeRandomPatchName() {
    // One read per byte, in this order, as the scaling assumes.
    const std::uint8_t b1 = readByte();
    const std::uint8_t b2 = readByte();
    const std::uint8_t b3 = readByte();
    const std::uint8_t b4 = readByte();
    const RandomNameChoice c = randomNameChoice(b1, b2, b3, b4);

    const std::string_view adjective = adjectiveWords[c.adjective];
    const std::string_view noun = nounWords[c.noun];
    const std::string_view verb = verbWords[c.verb];
    std::string name;
    switch (c.form) {
        case 0:
            name.append(adjective).append(" ").append(noun);
            break;
        case 1:
            name.append(noun).append(" ").append(verb);
            break;
        default:
            name.append(adjective).append(" ").append(noun).append(" ").append(verb);
            break;
    }
    return name;
}
