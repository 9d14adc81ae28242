/*
 * Sorts out which entries of a folder belong to a library and under what name. An entry is split
 * at its last dot, its stem is cleaned, and the file is renamed on disk when the two names differ.
 * The caller's outName is set only on success.
 */
#include "storage/LibraryFileName.h"

#include <filesystem>

#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "storage/SdCard.h"

namespace storage {
namespace {

// Dot and slash are absent, so a cleaned name adds neither an extension nor a path step: "a/b.c"
// becomes "a_b_c".
constexpr std::string_view ALLOWED = " abcdefghijklmnopqrstuvwxyz0123456789;=@!#$%&'()+,-]^_`{}~";

bool allowed(char c) {
    const auto u = static_cast<unsigned char>(c);
    // A multi-byte UTF-8 character yields one underscore per byte.
    if (u >= 128) return false;
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower != '\0' && ALLOWED.find(lower) != std::string_view::npos;
}

}  // namespace

std::string cleanLibraryName(std::string_view name, int maxLength) {
    // A negative length counts as zero; cast directly, it would become a huge size and cut
    // nothing.
    std::string out(name.substr(0, maxLength < 0 ? 0 : static_cast<std::size_t>(maxLength)));
    for (char& c : out) {
        if (!allowed(c)) c = '_';
    }
    return out;
}

LibraryEntry classifyLibraryEntry(std::string_view entryName, std::string_view extension,
                                  int maxLength) {
    LibraryEntry entry;
    if (entryName.empty() || entryName.front() == '.') return entry;
    const std::size_t dot = entryName.rfind('.');
    if (dot == std::string_view::npos) return entry;
    const std::string_view ext = entryName.substr(dot + 1);
    // An extension under three characters is refused even when it equals the wanted one.
    if (ext.size() < 3 || ext != extension) return entry;
    entry.isLibraryFile = true;
    entry.foundName = std::string(entryName.substr(0, dot));
    entry.cleanName = cleanLibraryName(entry.foundName, maxLength);
    return entry;
}

bool matchLibraryFile(const std::string& folder, std::string_view entryName, std::string& outName,
                      std::string_view extension, int maxLength) {
    LibraryEntry entry = classifyLibraryEntry(entryName, extension, maxLength);
    if (!entry.isLibraryFile) return false;
    if (entry.cleanName == entry.foundName) {
        outName = std::move(entry.cleanName);
        return true;
    }
    const std::string target = folder + entry.cleanName + "." + std::string(extension);
    std::error_code ec;
    // A failed existence test also passes the entry over, since the target might be there.
    if (std::filesystem::exists(platform::hostPath(target), ec) || ec) return false;
    SdWriteBracket writable;
    if (platform::commands().rename(folder + std::string(entryName), target) != 0) return false;
    outName = std::move(entry.cleanName);
    return true;
}

}  // namespace storage
