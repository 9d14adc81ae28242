#include "storage/LibraryDocument.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Commands.h"
#include "platform/DataRoot.h"

namespace storage {
namespace {

bool hasIncludeDirective(std::string_view text) {
    std::size_t line = 0;
    while (line < text.size()) {
        std::size_t i = line;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
        if (text.substr(i, 8) == "@include") return true;
        const std::size_t next = text.find('\n', i);
        if (next == std::string_view::npos) break;
        line = next + 1;
    }
    return false;
}

std::string folderOf(const std::string& systemPath) {
    const std::size_t slash = systemPath.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : systemPath.substr(0, slash + 1);
}

}  // namespace

void clearDocument(libconfig::Config& doc) {
    libconfig::Setting& root = doc.getRoot();
    while (root.getLength() > 0) root.remove(static_cast<unsigned int>(0));
    doc.setOptions(LIBRARY_DOCUMENT_OPTIONS);
}

bool parseDocument(libconfig::Config& doc, std::string_view text) {
    clearDocument(doc);
    if (text.size() > MAX_DOCUMENT_BYTES || hasIncludeDirective(text)) return false;
    // The parser reads a terminated string; an embedded NUL ends the text early, which
    // only ever makes a document shorter.
    const std::string copy(text);
    try {
        doc.readString(copy);
        return true;
    } catch (const libconfig::ParseException&) {
    } catch (const libconfig::ConfigException&) {
    }
    clearDocument(doc);
    return false;
}

bool readDocument(libconfig::Config& doc, const std::string& systemPath) {
    clearDocument(doc);
    const std::string host = platform::hostPath(systemPath);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(host, ec)) return false;
    const auto size = std::filesystem::file_size(host, ec);
    if (ec || size > MAX_DOCUMENT_BYTES) return false;
    std::ifstream in(host, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    return parseDocument(doc, text);
}

std::string temporaryPathIn(const std::string& systemFolder) {
    std::string folder = systemFolder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + ".pylon-write.tmp";
}

bool writeDocument(const libconfig::Config& doc, const std::string& systemPath) {
    const std::string temporary = temporaryPathIn(folderOf(systemPath));
    const std::string host = platform::hostPath(temporary);
    std::FILE* f = std::fopen(host.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    try {
        doc.write(f);
    } catch (const libconfig::ConfigException&) {
        ok = false;
    }
    ok = ok && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    ok = (std::fclose(f) == 0) && ok;
    if (ok && platform::commands().rename(temporary, systemPath) == 0) return true;
    std::error_code ec;
    std::filesystem::remove(host, ec);
    return false;
}

}  // namespace storage
