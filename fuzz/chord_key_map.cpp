// Fuzzes the chord key-map reader: any bytes as a key-map file; an accepted map is a whole file
// and holds only chords that can be played.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "midi/ChordKeyMapFiles.h"
#include "platform/DataRoot.h"

namespace {

constexpr const char* DIR = "/mnt/sd/library/chords";

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

static std::string& scratchRoot() {
    static std::string root;
    return root;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string root = (std::filesystem::temp_directory_path() / "pylon-fuzz-XXXXXX").string();
    if (mkdtemp(root.data())) scratchRoot() = root;
    platform::setDataRoot(scratchRoot());
    std::atexit([] {
        std::error_code ec;
        if (!scratchRoot().empty()) std::filesystem::remove_all(scratchRoot(), ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = platform::hostPath(chordKeyMapPath(DIR, 0));
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    ChordKeyMap map;
    if (!loadChordKeyMap(DIR, 0, map)) return 0;
    check(size == CHORD_FILE_BYTES);  // only a whole file is read
    for (const ChordEntry& entry : map.entries_) {
        check(entry.count_ >= 0 && entry.count_ <= ChordEntry::MAX_INTERVALS);
        for (std::int32_t interval : entry.intervals_) check(interval >= -127 && interval <= 127);
    }
    return 0;
}
