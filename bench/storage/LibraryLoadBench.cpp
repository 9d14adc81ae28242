// Start-up load of the whole library: 256 patches and 256 sequences, full files on disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "dsp/LookupTables.h"
#include "elements/PanelState.h"
#include "platform/DataRoot.h"
#include "sequencer/SeqManager.h"
#include "sequencer/SequenceFile.h"
#include "storage/LibraryDocument.h"
#include "storage/PatchFile.h"
#include "storage/PatchLoader.h"
#include "storage/PatchManager.h"

namespace {

std::string twoDigits(int index) {
    return (index < 9 ? "0" : "") + std::to_string(index + 1);
}

void put(const std::string& systemPath, const libconfig::Config& doc) {
    const std::filesystem::path host = platform::hostPath(systemPath);
    std::filesystem::create_directories(host.parent_path());
    std::FILE* f = std::fopen(host.c_str(), "w");
    doc.write(f);
    std::fclose(f);
}

// A data root holding a full library, built once for every benchmark of the program.
struct Library {
    Library() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "pylon-bench-XXXXXX").string();
        root = mkdtemp(templ.data());
        platform::setDataRoot(root);
        buildLookupTables();
        panel = std::make_unique<PanelState>();
        panel->changedElementCallback_ = [](BaseElement*) {};
        libconfig::Config patch;
        storage::writePatchDocument(panel->patchKeys_, patch, 0, 0, false);
        put(storage::INITIAL_PATCH_FILE, patch);
        auto sequence = std::make_unique<Sequence>();
        for (SeqStep& step : sequence->steps) step.notes[0].Active = true;
        libconfig::Config seqDoc;
        storage::clearDocument(seqDoc);
        seqfile::writeSequence(seqDoc.getRoot(), *sequence);
        for (int b = 0; b < 16; ++b) {
            for (int i = 0; i < 16; ++i) {
                const std::string n = std::to_string(b * 16 + i);
                put("/mnt/sd/library/bank" + twoDigits(b) + "/patch" + twoDigits(i) + "/P" + n +
                        ".jvp",
                    patch);
                put("/mnt/sd/library/sequences/bank" + twoDigits(b) + "/seq" + twoDigits(i) + "/S" +
                        n + ".jvseq",
                    seqDoc);
            }
        }
    }
    ~Library() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
    std::unique_ptr<PanelState> panel;
};

Library& library() {
    static Library lib;
    return lib;
}

// CPU time of every thread of the process, in milliseconds: the loads run on all cores, and
// the benchmark's own CPU column counts the calling thread only.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Runs the body once per iteration and reports the process CPU time per load.
template <class Body>
void measure(benchmark::State& state, Body body) {
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = processCpuMs();
        body();
        cpu += processCpuMs() - start;
    }
    state.counters["all_threads_cpu_ms"] = cpu / static_cast<double>(state.iterations());
}

void loadPatches() {
    storage::PatchManager patches(*library().panel);
    storage::loadPatchLibrary(patches);
    benchmark::DoNotOptimize(patches.patchNames_[255]);
}

void loadSequences(SeqBanks& banks) {
    SeqManager manager;
    manager.loadLibrary(banks);
    benchmark::DoNotOptimize(banks[15].sequences[15].Length);
}

void BM_LoadPatchLibrary(benchmark::State& state) {
    library();
    measure(state, loadPatches);
}
BENCHMARK(BM_LoadPatchLibrary)->Unit(benchmark::kMillisecond);

void BM_LoadSequenceLibrary(benchmark::State& state) {
    library();
    auto banks = std::make_unique<SeqBanks>();
    measure(state, [&] { loadSequences(*banks); });
}
BENCHMARK(BM_LoadSequenceLibrary)->Unit(benchmark::kMillisecond);

// As at start-up: the two loaders on two threads at once.
void BM_LoadWholeLibraryOnTwoThreads(benchmark::State& state) {
    library();
    auto banks = std::make_unique<SeqBanks>();
    measure(state, [&] {
        std::thread sequences([&] { loadSequences(*banks); });
        loadPatches();
        sequences.join();
    });
}
BENCHMARK(BM_LoadWholeLibraryOnTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
