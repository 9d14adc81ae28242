#include "storage/LibraryDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/DataRoot.h"
#include "platform/ReplaceFile.h"

namespace storage {
namespace {

bool hasIncludeDirective(std::string_view text) {
    if (text.find('@') == std::string_view::npos) return false;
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

// The whole file, when it is a regular file of at most MAX_DOCUMENT_BYTES, into the buffer
// that room(capacity) returns; got is the length read. Opened without blocking, so a stray
// pipe or device in the library cannot stall the load.
template <class Room>
bool readFile(const std::string& systemPath, Room room, std::size_t& got) {
    got = 0;
    const int fd =
        ::open(platform::hostPath(systemPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::size_t>(info.st_size) <= MAX_DOCUMENT_BYTES;
    if (ok) {
        // One byte past the size found, so a file at the limit that grew meanwhile is refused.
        const std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;
        char* buffer = room(capacity);
        while (got < capacity) {
            const ssize_t n = ::read(fd, buffer + got, capacity - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        ok = ok && got <= MAX_DOCUMENT_BYTES;
    }
    ::close(fd);
    return ok;
}

bool readText(const std::string& systemPath, std::string& text) {
    std::size_t got = 0;
    const bool ok = readFile(
        systemPath,
        [&](std::size_t capacity) {
            text.resize(capacity);
            return text.data();
        },
        got);
    text.resize(got);
    return ok;
}

// The document as the writer lays it out; false when it could not be laid out whole.
bool layOut(const libconfig::Config& doc, std::string& text) {
    text.clear();
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    if (!f) return false;
    bool ok = true;
    try {
        doc.write(f);
    } catch (const libconfig::ConfigException&) {
        ok = false;
    }
    ok = (std::fclose(f) == 0) && ok;
    if (ok) text.assign(buffer, size);
    std::free(buffer);
    return ok;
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
    std::string text;
    return readText(systemPath, text) && parseDocument(doc, text);
}

bool parseLoadedDocument(LoadedDocument& doc, std::string_view text) {
    doc.isFlat = false;
    clearDocument(doc.full);
    if (text.size() > MAX_DOCUMENT_BYTES || hasIncludeDirective(text)) return false;
    doc.isFlat = doc.flat.parse(text);
    return doc.isFlat || parseDocument(doc.full, text);
}

bool readLoadedDocument(LoadedDocument& doc, const std::string& systemPath) {
    doc.isFlat = false;
    clearDocument(doc.full);
    // Straight into the fast reader's buffer; a text it refuses is read again for libconfig,
    // as the fast reader changes the text it parses.
    std::size_t got = 0;
    if (!readFile(
            systemPath, [&](std::size_t capacity) { return doc.flat.prepareText(capacity); },
            got)) {
        return false;
    }
    doc.isFlat = doc.flat.parsePrepared(got);
    if (doc.isFlat) return true;
    std::string text;
    return readText(systemPath, text) && parseDocument(doc.full, text);
}

std::string documentText(const libconfig::Config& doc) {
    std::string text;
    layOut(doc, text);
    return text;
}

bool writeDocument(const libconfig::Config& doc, const std::string& systemPath) {
    std::string text;
    return layOut(doc, text) && platform::replaceFile(systemPath, text);
}

}  // namespace storage
