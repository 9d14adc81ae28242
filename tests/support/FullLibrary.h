// A well-filled library on the current data root: every patch and sequence slot of the first
// banks holds a full file, for start-up and load figures and for tests of a prepared root.
// Header only: the test support objects are linked into programs without the storage library.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "dsp/LookupTables.h"
#include "elements/PanelState.h"
#include "platform/DataRoot.h"
#include "sequencer/SeqManager.h"
#include "sequencer/SequenceFile.h"
#include "storage/LibraryDocument.h"
#include "storage/PatchFile.h"
#include "storage/PatchLoader.h"

namespace testsupport {
namespace fulllibrary {

inline std::string twoDigits(int index) {
    return (index < 9 ? "0" : "") + std::to_string(index + 1);
}

inline void put(const std::string& systemPath, const libconfig::Config& doc) {
    const std::filesystem::path host = platform::hostPath(systemPath);
    std::filesystem::create_directories(host.parent_path());
    std::FILE* f = std::fopen(host.c_str(), "w");
    if (f == nullptr) return;
    doc.write(f);
    std::fclose(f);
}

}  // namespace fulllibrary

// A patch document of a panel built afresh, with the arpeggiator's pattern at its defaults;
// `edit` may change the panel first.
inline void freshPatchDocument(libconfig::Config& doc,
                               const std::function<void(PanelState&)>& edit = {}) {
    buildLookupTables();
    auto panel = std::make_unique<PanelState>();
    panel->changedElementCallback_ = [](BaseElement*) {};
    panel->resetArpPatternElements();
    if (edit) edit(*panel);
    storage::writePatchDocument(panel->patchKeys_, doc, 0, 0, false);
}

// Writes the initial patch file, which every slot without a patch of its own copies.
inline void writeInitialPatch(const std::function<void(PanelState&)>& edit = {}) {
    libconfig::Config patch;
    freshPatchDocument(patch, edit);
    fulllibrary::put(storage::INITIAL_PATCH_FILE, patch);
}

// Writes the first `banks` banks (16 for the whole library) of 16 patches and 16 sequences each,
// every sequence with all 64 steps sounding, and the initial patch file.
inline void writeFullLibrary(int banks = 16) {
    using fulllibrary::put;
    using fulllibrary::twoDigits;
    libconfig::Config patch;
    freshPatchDocument(patch);
    put(storage::INITIAL_PATCH_FILE, patch);
    auto sequence = std::make_unique<Sequence>();
    for (SeqStep& step : sequence->steps) step.notes[0].Active = true;
    libconfig::Config seqDoc;
    storage::clearDocument(seqDoc);
    seqfile::writeSequence(seqDoc.getRoot(), *sequence);
    for (int b = 0; b < banks; ++b) {
        for (int i = 0; i < 16; ++i) {
            const std::string n = std::to_string(b * 16 + i);
            put("/mnt/sd/library/bank" + twoDigits(b) + "/patch" + twoDigits(i) + "/P" + n + ".jvp",
                patch);
            put("/mnt/sd/library/sequences/bank" + twoDigits(b) + "/seq" + twoDigits(i) + "/S" + n +
                    ".jvseq",
                seqDoc);
        }
    }
}

// A temporary data root holding a full library (or the first `banks` banks of it), made the
// process's data root; for benchmark programs (tests use TempRoot).
struct FullLibraryRoot {
    explicit FullLibraryRoot(const char* prefix = "pylon-library", int banks = 16) {
        std::string templ =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(templ.data()) == nullptr) return;
        path = templ;
        platform::setDataRoot(path);
        if (banks > 0) writeFullLibrary(banks);
    }
    ~FullLibraryRoot() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    FullLibraryRoot(const FullLibraryRoot&) = delete;
    FullLibraryRoot& operator=(const FullLibraryRoot&) = delete;
    std::string path;
};

}  // namespace testsupport
