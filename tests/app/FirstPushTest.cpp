// A start changes nothing stored: the bring-up's first push hands every element's value to the
// engine, but the elements whose change asks for an action (clear the key map, save, start the
// sequencer, panic...) were asked by no one, so nothing is cleared, written or started.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "midi/ChordKeyMapFiles.h"
#include "platform/DataRoot.h"
#include "storage/UserSettings.h"
#include "tests/app/Instrument.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempRoot.h"
#include "ui/PylonUiMain.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int MAPS = 8;
// The settings record's byte of the selected key map.
constexpr std::size_t KEY_MAP_SETTING = 44;

// A map of learned chords, every key its own and different in every map.
ChordKeyMap learnedMap(int map) {
    ChordKeyMap m;
    for (int key = 0; key < ChordKeyMap::KEYS; ++key) {
        ChordEntry& e = m.entries_[static_cast<std::size_t>(key)];
        e.count_ = 2 + (key + map) % 7;
        for (int i = 0; i < e.count_; ++i)
            e.intervals_[static_cast<std::size_t>(i)] = (i * (map + 3) + key) % 25 - 12;
    }
    return m;
}

std::string fileBytes(const ChordKeyMap& map) {
    std::string bytes(sizeof(std::int32_t) + sizeof map, '\0');
    const std::int32_t version = CHORD_FILE_VERSION;
    std::memcpy(bytes.data(), &version, sizeof version);
    std::memcpy(bytes.data() + sizeof version, &map, sizeof map);
    return bytes;
}

void put(const std::string& systemPath, const std::string& bytes) {
    const fs::path file = platform::hostPath(systemPath);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string read(const std::string& systemPath) {
    std::ifstream in(platform::hostPath(systemPath), std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
}

std::string mapFile(int map) {
    return chordKeyMapPath(SD_CHORD_DIR, map);
}

// The data roots a start must leave as they are: eight maps of learned chords with the settings
// selecting map 5, and the same with a damaged first map (a version no reader knows).
struct StoredRoot {
    const char* name;
    std::optional<int> damagedMap;
    std::vector<std::string> files;  // each map's file as written

    void write() {
        files.clear();
        for (int n = 0; n < MAPS; ++n) {
            std::string bytes = fileBytes(learnedMap(n));
            if (damagedMap == n) bytes.replace(0, 4, "\x07\x00\x00\x00", 4);
            files.push_back(bytes);
            put(mapFile(n), bytes);
        }
        storage::UserSettings settings;
        settings.setDefaults();
        settings.bytes[KEY_MAP_SETTING] = 4;
        put(storage::USER_SETTINGS_FILE, std::string(settings.bytes.begin(), settings.bytes.end()));
    }
    void expectUnchanged() const {
        for (int n = 0; n < MAPS; ++n)
            EXPECT_TRUE(read(mapFile(n)) == files[static_cast<std::size_t>(n)])
                << "keymap" << n + 1 << ".jvc was rewritten";
    }
};

std::vector<StoredRoot> storedRoots() {
    return {{"learned maps", std::nullopt, {}}, {"a damaged first map", 0, {}}};
}

TEST(FirstPush, TheRunningInstrumentKeepsEveryStoredKeyMap) {
    for (StoredRoot root : storedRoots()) {
        SCOPED_TRACE(root.name);
        testsupport::InstrumentOptions options;
        options.prepareRoot = [&] { root.write(); };
        testsupport::Instrument instrument(options);
        ChordManager& chords = instrument.system().chords;
        // The settings' map is the one the keys play, as it was stored.
        ASSERT_TRUE(instrument.runUntil([&] { return chords.publishedKeyMap().index_ == 4; }));
        const ChordManager::CurrentKeyMap current = chords.publishedKeyMap();
        const ChordKeyMap stored = learnedMap(4);
        EXPECT_EQ(std::memcmp(&current.map_, &stored, sizeof stored), 0);
        // The pump serves a save the start asked for in its first loops.
        instrument.runPeriods(20);
        for (int loop = 0; loop < 3; ++loop) instrument.runOnPump([] {});
        root.expectUnchanged();
    }
}

// No MIDI PANIC: no all-notes-off or reset-controllers message goes out on either port.
TEST(FirstPush, TheStartSendsNoPanic) {
    testsupport::Instrument instrument;
    // A note played on the DIN input sounds once the router has run its loops past what the
    // start posted to it.
    instrument.playableSound();
    instrument.step(5);
    instrument.sendDin(testsupport::noteOnEvent(0, 60, 100));
    ASSERT_TRUE(instrument.runUntil([&] { return instrument.soundingVoices() != 0; }));
    for (const auto& [port, events] :
         {std::pair{"DIN", instrument.takeDinOut()}, std::pair{"USB", instrument.takeUsbOut()}}) {
        for (const snd_seq_event_t& ev : events) {
            if (ev.type == SND_SEQ_EVENT_CONTROLLER) {
                EXPECT_TRUE(ev.data.control.param != 123 && ev.data.control.param != 121)
                    << port << " controller " << ev.data.control.param;
            }
        }
    }
}

TEST(FirstPush, TheProgramKeepsEveryStoredKeyMap) {
    for (StoredRoot root : storedRoots()) {
        SCOPED_TRACE(root.name);
        testsupport::TempRoot dataRoot(testsupport::TempRoot::memoryParent());
        root.write();
        testsupport::ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + dataRoot.path()});
        ASSERT_TRUE(child.waitForOutput("reached pause()\n", 60s)) << child.err();
        // A screenshot is written at the end of a pump loop, after the loop's key-map save: once
        // it is there, a save the start asked for has been made.
        const std::string shot = platform::hostPath(ui::PylonUiMain::SCREENSHOT_FILE);
        put(ui::PylonUiMain::SCREENSHOT_REQUEST_FILE, "");
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(testsupport::conditionWait(5000));
        while (!fs::exists(shot) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(fs::exists(shot)) << "the pump ran no loop";
        child.sendSignal(SIGTERM);
        ASSERT_EQ(child.wait(), 0) << child.err();
        root.expectUnchanged();
    }
}

}  // namespace
