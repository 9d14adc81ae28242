// The tables of the running pylon-engine program, read from its memory, equal the builders'
// output: the curve tables are built before main, the lookup tables by the bring-up.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "app/StaticConstruction.h"
#include "dsp/CurveTables.h"
#include "dsp/LookupTables.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace std::chrono_literals;

// The program's file, read once: the sanitizer builds carry large debug sections, and a
// byte-by-byte read per symbol took over a minute there.
std::vector<char> readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<char> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return in ? bytes : std::vector<char>{};
}

// Address (relative to the load address) of a global object in an ELF image, or 0.
std::uint64_t symbolOffset(const std::vector<char>& elf, const std::string& name) {
    if (elf.size() < sizeof(Elf64_Ehdr)) return 0;
    Elf64_Ehdr eh;
    std::memcpy(&eh, elf.data(), sizeof eh);
    for (int i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, elf.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
        if (sh.sh_type != SHT_SYMTAB) continue;
        Elf64_Shdr strings;
        std::memcpy(&strings, elf.data() + eh.e_shoff + sh.sh_link * sizeof sh, sizeof sh);
        for (std::size_t s = 0; s < sh.sh_size / sizeof(Elf64_Sym); ++s) {
            Elf64_Sym sym;
            std::memcpy(&sym, elf.data() + sh.sh_offset + s * sizeof sym, sizeof sym);
            if (name == elf.data() + strings.sh_offset + sym.st_name) return sym.st_value;
        }
    }
    return 0;
}

// Load address of the program in a running process (its first mapping).
std::uint64_t loadAddress(pid_t pid) {
    char exe[4096];
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe);
    if (n <= 0) return 0;
    const std::string target(exe, static_cast<std::size_t>(n));
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.size() < target.size() ||
            line.compare(line.size() - target.size(), target.size(), target) != 0)
            continue;
        return std::stoull(line.substr(0, line.find('-')), nullptr, 16);
    }
    return 0;
}

template <class T>
std::vector<T> readRemote(pid_t pid, std::uint64_t address, std::size_t count) {
    std::vector<T> out(count);
    const int fd = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t n = pread(fd, out.data(), count * sizeof(T), static_cast<off_t>(address));
    close(fd);
    if (n != static_cast<ssize_t>(count * sizeof(T))) return {};
    return out;
}

template <class T, std::size_t N>
bool sameBytes(const std::vector<T>& remote, const std::array<T, N>& local) {
    return remote.size() == N && std::memcmp(remote.data(), local.data(), N * sizeof(T)) == 0;
}

TEST(ProgramTables, CurveTablesAreBuiltBeforeMain) {
    // This test program links the same pass, so it has run before main here too.
    EXPECT_TRUE(app::staticConstructionDone());
    EXPECT_NE(expCurveTable[CURVE_POINTS + 512], 0.0f);
    EXPECT_NE(logCurveTable[CURVE_POINTS + 512], 0.0f);
}

TEST(ProgramTables, TheRunningProgramHoldsEveryBuiltTable) {
    buildCurveTables();
    buildLookupTables();
    testsupport::TempRoot root;
    testsupport::ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + root.path()});
    ASSERT_TRUE(child.waitForOutput("reached pause()\n", 20s)) << child.err();
    const std::uint64_t base = loadAddress(child.pid());
    ASSERT_NE(base, 0u);
    const std::vector<char> elf = readFile(PYLON_ENGINE_PATH);
    ASSERT_FALSE(elf.empty());
    // Each table is reached through its read-only view: a reference to the built storage.
    const auto at = [&](const char* name) {
        const std::uint64_t offset = symbolOffset(elf, name);
        EXPECT_NE(offset, 0u) << name;
        const std::vector<std::uint64_t> target =
            readRemote<std::uint64_t>(child.pid(), base + offset, 1);
        return target.empty() ? 0 : target[0];
    };
    EXPECT_TRUE(sameBytes(readRemote<float>(child.pid(), at("expCurveTable"), expCurveTable.size()),
                          expCurveTable));
    EXPECT_TRUE(sameBytes(readRemote<float>(child.pid(), at("logCurveTable"), logCurveTable.size()),
                          logCurveTable));
    const auto floats = [&](const char* name, const auto& table) {
        EXPECT_TRUE(sameBytes(readRemote<float>(child.pid(), at(name), table.size()), table))
            << name;
    };
    floats("pitchTable", pitchTable);
    floats("rateTable", rateTable);
    floats("responseCurve1", responseCurve1);
    floats("responseCurve2", responseCurve2);
    floats("modMapExpCurve", modMapExpCurve);
    floats("modMapLogCurve", modMapLogCurve);
    floats("glideCurve", glideCurve);
    EXPECT_TRUE(
        sameBytes(readRemote<std::uint16_t>(child.pid(), at("logCodeTable"), logCodeTable.size()),
                  logCodeTable));
    child.sendSignal(SIGTERM);
    EXPECT_EQ(child.wait(), 0);
}

}  // namespace
