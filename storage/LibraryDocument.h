// Reading and writing the libconfig documents of the libraries (patches, sequences, banks).
#pragma once

#include <libconfig.h++>

#include <string>
#include <string_view>

#include "storage/FlatDocument.h"

namespace storage {

// Semicolon separators, colon assignment for groups, open brace on its own line, fsync.
inline constexpr int LIBRARY_DOCUMENT_OPTIONS = 86;
// A library document is a few hundred KiB at most; anything far larger is not one of ours.
inline constexpr std::size_t MAX_DOCUMENT_BYTES = 4u << 20;

// Removes every top-level setting and sets the library options.
void clearDocument(libconfig::Config& doc);

// Parses text into a cleared document. False, leaving it empty, for a parse error, a text
// over MAX_DOCUMENT_BYTES, or an include directive (a document never pulls in other files).
bool parseDocument(libconfig::Config& doc, std::string_view text);

// Reads the file at a system path into a cleared document; false (document empty) when the
// file cannot be read or parsed.
bool readDocument(libconfig::Config& doc, const std::string& systemPath);

// A document read for loading only: the fast reader's tree when it took the text, else
// libconfig's. Either reads to the same values.
struct LoadedDocument {
    FlatDocument flat;
    libconfig::Config full;
    bool isFlat = false;
};

// As parseDocument and readDocument (same refusals), trying the fast reader first.
bool parseLoadedDocument(LoadedDocument& doc, std::string_view text);
bool readLoadedDocument(LoadedDocument& doc, const std::string& systemPath);

// Writes the document through a temporary file of its own beside the target, flushed to the
// card and renamed over the target (platform::replaceFile), so a power cut leaves either the
// old file or the new one. False when any step failed; the target is then untouched.
bool writeDocument(const libconfig::Config& doc, const std::string& systemPath);

// The document as the writer lays it out, in memory.
std::string documentText(const libconfig::Config& doc);

}  // namespace storage
