/*
 * Turns the written-down rows into a fixed table of voice set-ups while compiling, so that only
 * look-ups are left at run time. A reader parses each row into a running set of values, which lets
 * a row state just its changes, and the result is copied into the record. Names are packed into
 * one character store that the records point into. A bad row or name sets a flag that a static
 * assertion turns into a build error.
 */
#include "calibration/VoiceTestRouting.h"

#include <string_view>

#include "calibration/VoiceTestRoutingRows.h"

namespace {

using namespace voice_test_rows;

struct Values {
    std::array<std::uint8_t, ROUTING_SWITCH_COUNT> switches{};
    std::uint32_t gateMode = 0;
    std::array<float, ROUTING_LEVEL_COUNT> levels{};
};

// Reads the row texts at compile time; any malformed row clears ok and fails the build.
class RowReader {
  public:
    constexpr explicit RowReader(std::string_view text) : text_(text) {}

    constexpr bool ok() const { return ok_; }

    // Starts from blank values, so nothing carries over from the row above. All levels must be
    // present: a missing one fails for want of a digit, and text left after the last one fails
    // too.
    constexpr void readFull(Values& v) {
        v = Values{};
        expect('o');
        expect('n');
        while (skipSpaces() && peek() != ';') setSwitch(v, readInt(), 1);
        expect(';');
        skipSpaces();
        expect('g');
        readGate(v);
        expect(';');
        for (float& level : v.levels) {
            skipSpaces();
            level = readLevel();
        }
        if (skipSpaces()) ok_ = false;
    }

    // What the text does not mention keeps its value, so an empty text is valid and repeats the
    // row above. "+9 L20=0.2" turns switch 9 on and sets level 20, nothing else.
    constexpr void readChanges(Values& v) {
        while (skipSpaces()) {
            const char c = next();
            if (c == '+' || c == '-') {
                setSwitch(v, readInt(), c == '+' ? 1 : 0);
            } else if (c == 'g') {
                readGate(v);
            } else if (c == 'L') {
                const int i = readInt();
                expect('=');
                const float level = readLevel();
                if (i < 0 || i >= ROUTING_LEVEL_COUNT)
                    ok_ = false;
                else
                    v.levels[i] = level;
            } else {
                ok_ = false;
                return;
            }
        }
    }

  private:
    // The end of the text reads as '\0', which is neither a digit nor an expected character, so a
    // text that is cut short fails instead of being read past its end.
    constexpr char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    constexpr char next() { return pos_ < text_.size() ? text_[pos_++] : '\0'; }
    constexpr void expect(char c) {
        if (next() != c) ok_ = false;
    }
    // True while text remains after the spaces.
    constexpr bool skipSpaces() {
        while (peek() == ' ') ++pos_;
        // An earlier error also ends the callers' loops. Without that, a letter among the
        // switches, which readInt() rejects but does not consume, would keep readFull() looping.
        return ok_ && pos_ < text_.size();
    }
    constexpr int readInt() {
        if (peek() < '0' || peek() > '9') ok_ = false;
        int n = 0;
        while (peek() >= '0' && peek() <= '9') n = n * 10 + (next() - '0');
        return n;
    }
    // Decimal digits divided by a power of ten, so each level is the nearest float.
    constexpr float readLevel() {
        long mantissa = readInt();
        long scale = 1;
        if (peek() == '.') {
            ++pos_;
            while (peek() >= '0' && peek() <= '9') {
                mantissa = mantissa * 10 + (next() - '0');
                scale *= 10;
            }
        }
        const float level = static_cast<float>(mantissa) / static_cast<float>(scale);
        // Levels run from 0 to 1. A negative one cannot get here, because '-' is not a digit and
        // readInt() has already cleared ok_.
        if (level > 1.0f) ok_ = false;
        return level;
    }
    constexpr void readGate(Values& v) {
        v.gateMode = static_cast<std::uint32_t>(readInt());
        if (v.gateMode > 2) ok_ = false;
    }
    constexpr void setSwitch(Values& v, int k, std::uint8_t on) {
        if (k < 0 || k >= ROUTING_SWITCH_COUNT)
            ok_ = false;
        else
            v.switches[k] = on;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Slot lists 2 and 3 repeat slot lists 0 and 1 under names ending "-v2" and "-v3".
constexpr std::string_view SLOT_SUFFIXES[VX_MULTI_SLOTS] = {"-v0", "-v1", "-v2", "-v3"};

struct NamedRow {
    std::string_view name;
    int derivedSlot;  // -1, or the slot whose suffix replaces the row's own
};

// Maps a record number to its row. Record 140 is 95 past the first slot list, so it has slot 2 and
// row 5: it takes the name from SLOT0_ROWS[5] and has its suffix replaced.
constexpr NamedRow rowName(int record) {
    if (record == 0) return {CODEC_ROW.name, -1};
    if (record <= 44) return {GENERIC_ROWS[record - 1].name, -1};
    if (record >= 225) return {CAL_ROWS[record - 225].name, -1};
    const int slot = (record - 45) / VX_MULTI_COUNT;
    const int i = (record - 45) % VX_MULTI_COUNT;
    return {(slot % 2 == 0 ? SLOT0_ROWS : SLOT1_ROWS)[i].name, slot >= 2 ? slot : -1};
}

// Counts the rows' own names plus a NUL for each. This also fits the derived names because the
// suffixes are all three characters long.
constexpr std::size_t nameStorageSize() {
    std::size_t n = 0;
    for (int r = 0; r < VOICE_TEST_ROUTING_COUNT; ++r) n += rowName(r).name.size() + 1;
    return n;
}

// Every name, NUL-terminated, in record order.
struct NameStore {
    std::array<char, nameStorageSize()> chars{};
    std::array<std::size_t, VOICE_TEST_ROUTING_COUNT> offsets{};
    bool ok = true;
};

constexpr NameStore buildNames() {
    NameStore store;
    std::size_t at = 0;
    for (int r = 0; r < VOICE_TEST_ROUTING_COUNT; ++r) {
        const NamedRow row = rowName(r);
        store.offsets[r] = at;
        for (char c : row.name) store.chars[at++] = c;
        if (row.derivedSlot >= 0) {
            // Slot 2 comes from rows ending "-v0" and slot 3 from rows ending "-v1". The name has
            // already been copied, so the new suffix overwrites its last three characters.
            const std::string_view from = SLOT_SUFFIXES[row.derivedSlot - 2];
            if (!row.name.ends_with(from)) store.ok = false;
            const std::string_view to = SLOT_SUFFIXES[row.derivedSlot];
            for (std::size_t k = 0; k < to.size(); ++k) store.chars[at - to.size() + k] = to[k];
        }
        store.chars[at++] = '\0';
    }
    return store;
}

// Must have static storage, as the records keep pointers into its characters.
constexpr NameStore NAMES = buildNames();
static_assert(NAMES.ok, "a derived slot-list name lacks its suffix");

struct Table {
    std::array<VoiceTestRouting, VOICE_TEST_ROUTING_COUNT> records{};
    bool ok = true;
};

// v lives outside the loop, which is what carries values from row to row. The first row of a list
// is read in full, so lists do not depend on each other.
template <std::size_t N>
constexpr void buildList(Table& table, int firstRecord, const std::array<Row, N>& rows,
                         bool eachInFull) {
    Values v;
    for (std::size_t i = 0; i < N; ++i) {
        RowReader reader(rows[i].values);
        if (i == 0 || eachInFull)
            reader.readFull(v);
        else
            reader.readChanges(v);
        if (!reader.ok()) table.ok = false;
        VoiceTestRouting& record = table.records[firstRecord + i];
        record.switches = v.switches;
        record.gateMode = v.gateMode;
        record.levels = v.levels;
    }
}

constexpr Table buildTable() {
    Table table;
    buildList(table, 0, std::array<Row, 1>{CODEC_ROW}, true);
    buildList(table, 1, GENERIC_ROWS, false);
    buildList(table, 45, SLOT0_ROWS, false);
    buildList(table, 90, SLOT1_ROWS, false);
    // Must follow both slot lists, because it copies finished records: 135 from 45 and 180 from
    // 90. The copies differ from their sources in name and in switch 17, which is forced on.
    for (int i = 0; i < 2 * VX_MULTI_COUNT; ++i) {
        VoiceTestRouting& record = table.records[135 + i];
        record = table.records[45 + i];
        record.switches[17] = 1;
    }
    buildList(table, 225, CAL_ROWS, true);
    for (int r = 0; r < VOICE_TEST_ROUTING_COUNT; ++r)
        table.records[r].name = NAMES.chars.data() + NAMES.offsets[r];
    return table;
}

constexpr Table TABLE = buildTable();
static_assert(TABLE.ok, "a routing row does not parse");

}  // namespace

// constinit guarantees that the table is filled before any dynamic initialisation, so constructors
// of other globals can already use it.
constinit const std::array<VoiceTestRouting, VOICE_TEST_ROUTING_COUNT> voiceTestRoutings =
    TABLE.records;

const VoiceTestRouting* vxTestRouting(int testIndex) {
    if (testIndex < 0 || testIndex >= VX_TEST_COUNT) return nullptr;
    return &voiceTestRoutings[vxTestRoutings[testIndex]];
}

const VoiceTestRouting* vxMultiRouting(int slot, int testIndex) {
    if (slot < 0 || slot >= VX_MULTI_SLOTS || testIndex < 0 || testIndex >= VX_MULTI_COUNT)
        return nullptr;
    return &voiceTestRoutings[vxMultiRoutings[slot][testIndex]];
}

const VoiceTestRouting& calRoutingForKind(int kind) {
    if (kind < 0 || kind >= CAL_KIND_COUNT) return voiceTestRoutings[INIT_VOICE_ROUTING];
    return voiceTestRoutings[calRoutingByKind[kind]];
}
