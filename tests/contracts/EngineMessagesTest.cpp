/*
 * Checks which reply a note message earns and how the engine's messages are laid out as bytes.
 * Messages are built through their factory functions, copied into plain byte arrays and compared
 * at fixed offsets, so a reordered field or a changed code number fails here even when the
 * accessors still agree with each other.
 */
#include "contracts/EngineMessages.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

// Compares raw bytes instead of fields, so the order within the reply is tested too. The length 5
// is written out and must follow the size of NoteReply.
std::array<std::uint8_t, 5> bytesOf(const NoteReply& r) {
    std::array<std::uint8_t, 5> b;
    std::memcpy(b.data(), &r, 5);
    return b;
}

TEST(NoteReply, EachNoteTypeGetsItsCodeAndEchoes) {
    struct Case {
        NoteMessage message;
        bool answered;
        std::array<std::uint8_t, 5> reply;  // unused bytes are 0 here
    };
    // The last number of each message selects the outcome: 0, 1 and 2 are answered, while 3, 6 and
    // 7 are not. Among the rows ending in 1, the sixth number decides the reply: 1 echoes both 7
    // and 8 with code 2, and 0 echoes only the 7 with code 3.
    const Case cases[] = {
        {{60, 100, 0, 2, 0, 0, 7, 8, 0}, true, {0x21, 0, 0, 0, 0}},
        {{60, 100, 0, 1, 0x10, 1, 7, 8, 1}, true, {0x21, 1, 7, 8, 2}},
        {{60, 100, 0, 1, 0x10, 0, 7, 8, 1}, true, {0x21, 1, 7, 0, 3}},
        {{60, 100, 0, 2, 0x10, 0, 7, 8, 1}, true, {0x21, 2, 7, 0, 3}},
        {{60, 0, 0, 0, 0, 0, 7, 8, 2}, true, {0x21, 0, 0, 0, 1}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 3}, false, {}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 6}, false, {}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 7}, false, {}},
    };
    for (const Case& c : cases) {
        const auto reply = noteReplyFor(c.message, 0x21);
        ASSERT_EQ(reply.has_value(), c.answered) << int(c.message.type);
        if (reply) {
            EXPECT_EQ(bytesOf(*reply), c.reply) << int(c.message.type);
        }
    }
}

TEST(EngineRouterMessage, ValueIsLittleEndianBeforeTheCode) {
    const auto rate = EngineRouterMessage::ofFloat(EngineRouterCode::ClockInRate, 2.0f);
    std::uint8_t b[8];
    std::memcpy(b, &rate, 8);
    EXPECT_EQ(b[0], 0x00);
    EXPECT_EQ(b[3], 0x40);  // 2.0f = 0x40000000
    EXPECT_EQ(b[4], 0);
    EXPECT_FLOAT_EQ(rate.floatValue(), 2.0f);

    const auto ack = EngineRouterMessage::ofInt(EngineRouterCode::ReleasedPlayedB, -2);
    std::memcpy(b, &ack, 8);
    // In two's complement -2 is 0xFFFFFFFE, so the low byte comes first as FE and the top byte is
    // FF. The code follows in byte 4.
    EXPECT_EQ(b[0], 0xFE);
    EXPECT_EQ(b[3], 0xFF);
    EXPECT_EQ(b[4], 12);
    EXPECT_EQ(ack.intValue(), -2);
}

TEST(EngineUiMessage, SettingsAndFirmwareDone) {
    const auto tune = EngineUiMessage::setting(UserSettingId::GlobalTune, 0.5f);
    std::uint8_t b[9];
    std::memcpy(b, &tune, 9);
    // The id starts at byte 0, the value fills bytes 4 to 7 with its top byte last, and the code
    // sits in byte 8.
    EXPECT_EQ(b[0], 39);
    EXPECT_EQ(b[7], 0x3F);  // 0.5f = 0x3F000000
    EXPECT_EQ(b[8], 0);
    // The pump hands the value's word to the settings record, which knows the float ids.
    EXPECT_EQ(msgbytes::getWord(tune.value.data()), std::bit_cast<std::uint32_t>(0.5f));

    const auto channel = EngineUiMessage::setting(UserSettingId::MidiInChannel, 9);
    EXPECT_EQ(channel.idValue(), 3);
    EXPECT_EQ(channel.intValue(), 9);

    const auto done = EngineUiMessage::panelFirmwareWritten(1);
    std::memcpy(b, &done, 9);
    EXPECT_EQ(b[8], 1);
    EXPECT_EQ(done.intValue(), 1) << "the flash tool's status travels in the value";
}

}  // namespace
