// Generates storage/init.jvp, the initial patch the firmware ships at "/usr/share/orvo/init.jvp":
// the patch writer's document of every element at the value it is built with.
//
//     gen_init_patch <file>            rewrites the file when its settings differ
//     gen_init_patch --check <file>    exits 1 when they differ
//
// The writer walks its key table in the order of the key texts' addresses, which differ from
// one build to the next: the file is compared setting by setting, not as text, and left as it
// is when it holds the same settings.
#include <libconfig.h++>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "dsp/LookupTables.h"
#include "elements/PanelState.h"
#include "storage/LibraryDocument.h"
#include "storage/PatchFile.h"

namespace {

using libconfig::Setting;

bool sameValue(const Setting& a, const Setting& b) {
    if (a.getType() != b.getType() || a.getLength() != b.getLength()) return false;
    switch (a.getType()) {
        case Setting::TypeInt:
            return static_cast<int>(a) == static_cast<int>(b);
        case Setting::TypeInt64:
            return static_cast<long long>(a) == static_cast<long long>(b);
        case Setting::TypeFloat:
            return static_cast<double>(a) == static_cast<double>(b);
        case Setting::TypeString:
            return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
        case Setting::TypeBoolean:
            return static_cast<bool>(a) == static_cast<bool>(b);
        default:
            break;
    }
    for (int i = 0; i < a.getLength(); ++i) {
        const char* nameA = a[i].getName();
        const char* nameB = b[i].getName();
        if ((nameA == nullptr) != (nameB == nullptr)) return false;
        if (nameA != nullptr && std::strcmp(nameA, nameB) != 0) return false;
        if (!sameValue(a[i], b[i])) return false;
    }
    return true;
}

// The same top-level settings in any order, each the same all the way down.
bool sameSettings(const Setting& written, const Setting& shipped) {
    if (written.getLength() != shipped.getLength()) return false;
    for (int i = 0; i < written.getLength(); ++i) {
        const char* name = written[i].getName();
        if (name == nullptr || !shipped.exists(name) || !sameValue(written[i], shipped[name]))
            return false;
    }
    return true;
}

std::string readText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: gen_init_patch [--check] <file>\n");
        return 2;
    }
    const char* path = argv[argc - 1];

    buildLookupTables();
    auto panel = std::make_unique<PanelState>();
    panel->changedElementCallback_ = [](BaseElement*) {};
    libconfig::Config doc;
    storage::writePatchDocument(panel->patchKeys_, doc, SCRATCH_SLOT, SCRATCH_SLOT, false);
    // Compared as read back, as the writer rounds floats to text.
    const std::string text = storage::documentText(doc);
    libconfig::Config written;
    libconfig::Config shipped;
    if (storage::parseDocument(written, text) && storage::parseDocument(shipped, readText(path)) &&
        sameSettings(written.getRoot(), shipped.getRoot())) {
        return 0;
    }
    if (check) {
        std::printf("out of date: %s (tools/gen-init-patch.sh rewrites it)\n", path);
        return 1;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return out.good() ? 0 : 1;
}
