#include "storage/LibraryDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/DataRoot.h"
#include "platform/ReplaceFile.h"
#include "storage/ParserBudget.h"

namespace storage {
namespace {

std::string tooLarge(std::size_t size, std::size_t maxBytes) {
    return "too large (" + std::to_string(size) + " bytes, at most " + std::to_string(maxBytes) +
           ")";
}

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

// The whole file, when it is a regular file of at most maxBytes, into the buffer that
// room(capacity) returns; got is the length read. Opened without blocking, so a stray pipe or
// device in the library cannot stall the load. On failure why holds the reason.
template <class Room>
bool readFile(const std::string& systemPath, std::size_t maxBytes, Room room, std::size_t& got,
              std::string& why) {
    got = 0;
    const int fd =
        ::open(platform::hostPath(systemPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok) why = "not a regular file";
    if (ok && static_cast<std::size_t>(info.st_size) > maxBytes) {
        ok = false;
        why = tooLarge(static_cast<std::size_t>(info.st_size), maxBytes);
    }
    if (ok) {
        // One byte past the size found, so a file at the limit that grew meanwhile is refused.
        const std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;
        char* buffer = room(capacity);
        while (got < capacity) {
            const ssize_t n = ::read(fd, buffer + got, capacity - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                if (!ok) why = std::string("cannot be read (") + std::strerror(errno) + ")";
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        if (ok && got > maxBytes) {
            ok = false;
            why = tooLarge(got, maxBytes);
        }
    }
    ::close(fd);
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

// Refusals that come before any parser sees the text.
bool refusedUnparsed(std::string_view text, std::size_t maxBytes, std::string& why) {
    if (text.size() > maxBytes) {
        why = tooLarge(text.size(), maxBytes);
        return true;
    }
    // The parser would stop at a NUL and take the text before it as the whole document.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        why = "holds a NUL byte at byte " + std::to_string(nul);
        return true;
    }
    if (hasIncludeDirective(text)) {
        why = "holds an include directive";
        return true;
    }
    return false;
}

}  // namespace

bool readStoredText(const std::string& systemPath, std::size_t maxBytes, std::string& text,
                    std::string& why) {
    std::size_t got = 0;
    const bool ok = readFile(
        systemPath, maxBytes,
        [&](std::size_t capacity) {
            text.resize(capacity);
            return text.data();
        },
        got, why);
    text.resize(got);
    return ok;
}

void clearDocument(libconfig::Config& doc) {
    libconfig::Setting& root = doc.getRoot();
    while (root.getLength() > 0) root.remove(static_cast<unsigned int>(0));
    doc.setOptions(LIBRARY_DOCUMENT_OPTIONS);
}

bool parseDocument(libconfig::Config& doc, std::string_view text, std::string* why,
                   std::size_t parserBytes) {
    clearDocument(doc);
    std::string reason;
    if (refusedUnparsed(text, parserBytes, reason) || !withinParserBudget(text, reason)) {
        if (why) *why = reason;
        return false;
    }
    // The parser reads a terminated string.
    const std::string copy(text);
    try {
        doc.readString(copy);
        if (why) why->clear();
        return true;
    } catch (const libconfig::ParseException& e) {
        reason = "not parseable at line " + std::to_string(e.getLine()) + ": " + e.getError();
    } catch (const libconfig::ConfigException&) {
        reason = "not parseable";
    }
    if (why) *why = reason;
    clearDocument(doc);
    return false;
}

bool readDocument(libconfig::Config& doc, const std::string& systemPath, std::size_t maxBytes,
                  std::string* why) {
    clearDocument(doc);
    std::string text;
    std::string reason;
    if (readStoredText(systemPath, maxBytes, text, reason)) return parseDocument(doc, text, why);
    if (why) *why = reason;
    return false;
}

bool parseLoadedDocument(LoadedDocument& doc, std::string_view text) {
    doc.isFlat = false;
    doc.refusal.clear();
    clearDocument(doc.full);
    if (refusedUnparsed(text, MAX_DOCUMENT_BYTES, doc.refusal)) return false;
    doc.isFlat = doc.flat.parse(text);
    return doc.isFlat || parseDocument(doc.full, text, &doc.refusal);
}

bool readLoadedDocument(LoadedDocument& doc, const std::string& systemPath, std::size_t maxBytes,
                        std::size_t parserBytes) {
    doc.isFlat = false;
    doc.refusal.clear();
    clearDocument(doc.full);
    // Straight into the fast reader's buffer; a text it refuses is read again for libconfig,
    // as the fast reader changes the text it parses.
    std::size_t got = 0;
    if (!readFile(
            systemPath, maxBytes,
            [&](std::size_t capacity) { return doc.flat.prepareText(capacity); }, got,
            doc.refusal)) {
        return false;
    }
    doc.isFlat = doc.flat.parsePrepared(got);
    if (doc.isFlat) return true;
    std::string text;
    return readStoredText(systemPath, maxBytes, text, doc.refusal) &&
           parseDocument(doc.full, text, &doc.refusal, parserBytes);
}

bool holdsSettings(const LoadedDocument& doc) {
    return (doc.isFlat ? doc.flat.root().getLength() : doc.full.getRoot().getLength()) > 0;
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
