// Every generated routing record against the row it was written down as: a full row gives the
// whole record, a change row changes exactly what it names in the record above.
#include <gtest/gtest.h>

#include <span>
#include <sstream>
#include <string>

#include "calibration/VoiceTestRouting.h"
#include "calibration/VoiceTestRoutingRows.h"

namespace {

using voice_test_rows::Row;

// The record a row describes, read independently of the generator.
VoiceTestRouting expectedRecord(const Row& row, const VoiceTestRouting* above) {
    // A full row fills this zeroed record and never looks at above. A change row starts from a
    // copy of above, so above may be null only for a full row.
    VoiceTestRouting r{};
    std::string text(row.values);
    std::istringstream in(text);
    std::string token;
    if (text.starts_with("on ")) {
        in >> token;  // "on"
        while (in >> token && token.back() != ';') r.switches[std::stoul(token)] = 1;
        // The semicolon may stand alone or cling to the last number: 17; loses its final character
        // and sets switch 17.
        if (token != ";") r.switches[std::stoul(token.substr(0, token.size() - 1))] = 1;
        in >> token;  // "g<n>;"
        // For g2; the conversion starts at the 2 and stops at the semicolon.
        r.gateMode = static_cast<std::uint32_t>(std::stoul(token.substr(1)));
        for (float& level : r.levels) in >> level;
        return r;
    }
    // above is the generated record, not an expected one, so a wrong record is not carried along
    // through a chain of expectations.
    r = *above;
    while (in >> token) {
        if (token[0] == '+' || token[0] == '-') {
            r.switches[std::stoul(token.substr(1))] = token[0] == '+' ? 1 : 0;
        } else if (token[0] == 'g') {
            r.gateMode = static_cast<std::uint32_t>(std::stoul(token.substr(1)));
        } else {
            const auto eq = token.find('=');
            // One leading character, the index, then the value: in x20=0.2 the equals sign is at
            // 3, so two characters give index 20.
            r.levels[std::stoul(token.substr(1, eq - 1))] = std::stof(token.substr(eq + 1));
        }
    }
    return r;
}

void expectRecordsFollowRows(std::span<const Row> rows, int firstRecord) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int record = firstRecord + static_cast<int>(i);
        const VoiceTestRouting& got = voiceTestRoutings[static_cast<std::size_t>(record)];
        const VoiceTestRouting* above =
            i == 0 ? nullptr : &voiceTestRoutings[static_cast<std::size_t>(record - 1)];
        // The first row of a table has no record above it and must be a full row. Stopping here
        // keeps expectedRecord from reading through null.
        ASSERT_TRUE(above != nullptr || rows[i].values.starts_with("on ")) << rows[i].name;
        const VoiceTestRouting want = expectedRecord(rows[i], above);
        EXPECT_EQ(std::string(got.name), rows[i].name) << record;
        EXPECT_EQ(got.switches, want.switches) << record << " " << got.name;
        EXPECT_EQ(got.gateMode, want.gateMode) << record << " " << got.name;
        EXPECT_EQ(got.levels, want.levels) << record << " " << got.name;
    }
}

TEST(VoiceTestRoutingRecords, EveryRecordIsItsRowAppliedToTheRecordAbove) {
    expectRecordsFollowRows(std::span(&voice_test_rows::CODEC_ROW, 1), CODEC_TEST_ROUTING);
    expectRecordsFollowRows(voice_test_rows::GENERIC_ROWS, START_ROUTING);
    expectRecordsFollowRows(voice_test_rows::SLOT0_ROWS, 45);
    expectRecordsFollowRows(voice_test_rows::SLOT1_ROWS, 45 + VX_MULTI_COUNT);
    // With the init voice at record 238, this table starts at 225.
    expectRecordsFollowRows(voice_test_rows::CAL_ROWS, INIT_VOICE_ROUTING - 13);
}

}  // namespace
