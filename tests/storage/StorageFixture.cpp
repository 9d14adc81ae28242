#include "tests/storage/StorageFixture.h"

#include "storage/LibraryDocument.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/DataRoot.h"

namespace fs = std::filesystem;

namespace storagetest {

std::map<std::string, std::string> filesUnder(const std::string& systemFolder) {
    std::map<std::string, std::string> files;
    const fs::path base = platform::hostPath(systemFolder);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(base, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), base).string();
        if (it->is_directory()) {
            files[rel + "/"] = "";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            files[rel] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return files;
}

void putFile(const std::string& systemPath, const std::string& text) {
    const fs::path host = platform::hostPath(systemPath);
    fs::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << text;
}

std::string readFile(const std::string& systemPath) {
    std::ifstream in(platform::hostPath(systemPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool fileExists(const std::string& systemPath) {
    return fs::exists(platform::hostPath(systemPath));
}

std::string documentText(const libconfig::Config& doc) {
    return storage::documentText(doc);
}

LibraryState stateOf(storage::DiskManager& disk) {
    LibraryState state;
    for (int b = 0; b < storage::LIBRARY_BANKS; ++b) {
        state.banks[b] = disk.bankNames_[b];
        for (int i = 0; i < storage::LIBRARY_ITEMS; ++i) {
            state.items[b][i] = disk.itemNames_[b][i];
            state.docs[b][i] = documentText(disk.item(b, i));
        }
    }
    return state;
}

}  // namespace storagetest
