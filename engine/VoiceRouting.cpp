// Voice set-up application for the test and calibration modes.
#include "engine/VoiceRouting.h"

#include <array>

#include "contracts/BoardLayout.h"
#include "contracts/SystemConstants.h"

namespace {

// Switch 17 goes to byte 18, while every other switch uses the byte of its own number, so byte 17
// is left untouched.
constexpr int SWITCH_17_BYTE = 18;
constexpr int CONTROL_WORDS = 30;

// How the calibration form shapes a level before scaling.
enum class Shape : std::uint8_t { Inverted, Fourth, Direct, Bipolar, Square, CalOutput };

struct WordRule {
    // Index into the routing's levels; the rule's position in the table is the output word it
    // fills.
    std::uint8_t level;
    Shape shape;
};

// Words 0 to 14 take the even levels 0 to 28 and words 15 to 29 the odd levels 1 to 29, so each
// level feeds exactly one word. The test form uses the same order and ignores the shape.
constexpr std::array<WordRule, CONTROL_WORDS> CAL_RULES = {{
    {0, Shape::Inverted},   {2, Shape::Inverted},   {4, Shape::Inverted},  {6, Shape::Inverted},
    {8, Shape::Inverted},   {10, Shape::Inverted},  {12, Shape::Fourth},   {14, Shape::Direct},
    {16, Shape::Bipolar},   {18, Shape::Inverted},  {20, Shape::Inverted}, {22, Shape::Inverted},
    {24, Shape::Fourth},    {26, Shape::Square},    {28, Shape::Bipolar},  {1, Shape::Inverted},
    {3, Shape::Inverted},   {5, Shape::Inverted},   {7, Shape::Inverted},  {9, Shape::Inverted},
    {11, Shape::Inverted},  {13, Shape::Fourth},    {15, Shape::Direct},   {17, Shape::Bipolar},
    {19, Shape::CalOutput}, {21, Shape::CalOutput}, {23, Shape::Inverted}, {25, Shape::Fourth},
    {27, Shape::Square},    {29, Shape::Inverted},
}};

float scaled(float x) {
    return x * 65535.0f;
}

// Returns a float in control-word units that routingWord() still has to truncate. For a level of
// 0.5, Inverted gives 32767.5, Fourth about 4096 and Square about 16384.
float shaped(Shape shape, float x, bool calOutputOn) {
    switch (shape) {
        case Shape::Inverted:
            return scaled(1.0f - x);
        case Shape::Fourth: {
            const float i = 1.0f - x;
            return scaled(i * i * i * i);
        }
        case Shape::Direct:
            return scaled(x);
        case Shape::Bipolar:
            // Takes levels from -1 to 1: -1 gives 0, 0 gives mid-scale and 1 gives 65535.
            return 32767.5f + x * 32767.5f;
        case Shape::Square:
            return scaled(x * x);
        case Shape::CalOutput:
            return calOutputOn ? 65535.0f : 0.0f;
    }
    return 0.0f;
}

// These three switches set their bit when the setting is zero and clear it otherwise.
bool invertedSwitch(int s) {
    return s == 9 || s == 15 || s == 16;
}

}  // namespace

std::uint16_t routingWord(float x) {
    // Written as a negated comparison so that NaN also ends here and gives 0.
    if (!(x > 0.0f)) return 0;
    // The limit rounds to 2^32 as a float; converting a value that large to 32 bits would be
    // undefined, so it returns full scale.
    if (x >= 4294967295.0f) return 0xffff;
    // Values above 65535 wrap rather than saturate: a test level of 1.5 scales to 98302.5 and
    // comes out as 32766.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(x) & 0xffffu);
}

void applyVoiceRouting(const VoiceTestRouting& routing, int voice, RoutingForm form,
                       bool calOutputOn, const RoutingTargets& targets) {
    if (voice < 0 || voice >= ENGINE_VOICES) return;
    const auto bit = static_cast<std::uint8_t>(1u << voice);
    // Each byte holds one switch for all voices, so only this voice's bit is changed.
    for (int s = 0; s < ROUTING_SWITCH_COUNT; ++s) {
        const std::size_t byte = s == 17 ? SWITCH_17_BYTE : static_cast<std::size_t>(s);
        const bool on = (routing.switches[static_cast<std::size_t>(s)] != 0) != invertedSwitch(s);
        if (on)
            targets.controlBlock[byte] |= bit;
        else
            targets.controlBlock[byte] &= static_cast<std::uint8_t>(~bit);
    }

    const auto v = static_cast<std::size_t>(voice);
    // Mode 2 sets a high-byte bit in the voice's first word, mode 1 a low-byte bit in the word
    // eight places on, and other modes clear both. Voice 3 gets 0x0800 in word 3 or 0x0008 in word
    // 11.
    targets.syncWords[v] =
        routing.gateMode == 2 ? static_cast<std::uint16_t>(1u << (voice + 8)) : 0;
    targets.syncWords[v + 8] = routing.gateMode == 1 ? static_cast<std::uint16_t>(bit) : 0;

    std::array<std::uint16_t, CONTROL_WORDS> words{};
    for (int w = 0; w < CONTROL_WORDS; ++w) {
        const WordRule rule = CAL_RULES[static_cast<std::size_t>(w)];
        const float x = routing.levels[rule.level];
        words[static_cast<std::size_t>(w)] =
            routingWord(form == RoutingForm::Test ? scaled(x) : shaped(rule.shape, x, calOutputOn));
    }
    // The words are worked out once and repeated in every frame. Frame 2 of voice 3 starts at (2 *
    // 8 + 3) * 32 = 608; the last two words of each 32-word slot are not written.
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        const std::size_t base =
            (static_cast<std::size_t>(f) * ENGINE_VOICES + v) * board::VOICE_FRAME_WORDS;
        for (int w = 0; w < CONTROL_WORDS; ++w)
            targets.voiceHalf[base + static_cast<std::size_t>(w)] =
                words[static_cast<std::size_t>(w)];
    }
}
