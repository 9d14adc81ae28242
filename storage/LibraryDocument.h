// Reading and writing the libconfig documents of the libraries (patches, sequences, banks).
#pragma once

#include <libconfig.h++>

#include <string>
#include <string_view>

#include "storage/FlatDocument.h"

namespace storage {

// Semicolon separators, colon assignment for groups, open brace on its own line, fsync.
inline constexpr int LIBRARY_DOCUMENT_OPTIONS = 86;
// The largest file of each kind that is read, far beyond the largest written (a patch is about
// 24 KB, a sequence about 220 KB, the calibration file about 1.8 MB); anything larger is not
// one of ours and is refused before it is parsed.
inline constexpr std::size_t MAX_DOCUMENT_BYTES = 4u << 20;
inline constexpr std::size_t MAX_PATCH_BYTES = 256u << 10;
inline constexpr std::size_t MAX_SEQUENCE_BYTES = 1u << 20;
inline constexpr std::size_t MAX_BANK_BYTES = 64u << 10;
// The general parser reads about ten megabytes a second at best: a text the fast reader
// declined goes to it only up to this size, and only within its budget (ParserBudget.h). The
// calibration file, larger than that and read once at start, is given its own limit.
inline constexpr std::size_t MAX_GENERAL_PARSER_BYTES = 1u << 20;

// The whole file at a system path, when it is a regular file of at most maxBytes; opened
// without waiting, so a pipe there cannot hold the reader. False with the reason in why ("cannot
// be opened (...)", "not a regular file", "too large (...)", "cannot be read (...)").
bool readStoredText(const std::string& systemPath, std::size_t maxBytes, std::string& text,
                    std::string& why);

// Removes every top-level setting and sets the library options.
void clearDocument(libconfig::Config& doc);

// Parses text into a cleared document. False, leaving it empty, for a parse error, a text
// over parserBytes or beyond the parser's budget, a NUL byte, or an include directive (a
// document never pulls in other files). why, when given, receives the reason.
bool parseDocument(libconfig::Config& doc, std::string_view text, std::string* why = nullptr,
                   std::size_t parserBytes = MAX_GENERAL_PARSER_BYTES);

// Reads the file at a system path into a cleared document; false (document empty) when the
// file is not a regular file of at most maxBytes or cannot be read or parsed.
bool readDocument(libconfig::Config& doc, const std::string& systemPath,
                  std::size_t maxBytes = MAX_DOCUMENT_BYTES, std::string* why = nullptr);

// A document read for loading only: the fast reader's tree when it took the text, else
// libconfig's. Either reads to the same values.
struct LoadedDocument {
    FlatDocument flat;
    libconfig::Config full;
    bool isFlat = false;
    // Why the last read or parse refused the text ("too large (...)", "not parseable at line
    // 3: syntax error", ...); empty after a success.
    std::string refusal;
};

// As parseDocument and readDocument (same refusals, up to MAX_DOCUMENT_BYTES for a text),
// trying the fast reader first.
bool parseLoadedDocument(LoadedDocument& doc, std::string_view text);
bool readLoadedDocument(LoadedDocument& doc, const std::string& systemPath,
                        std::size_t maxBytes = MAX_DOCUMENT_BYTES,
                        std::size_t parserBytes = MAX_GENERAL_PARSER_BYTES);

// Why a text that parses to no setting at all (empty, blank or comments only) is refused: no
// document of ours is empty but a bank-name file, which the load itself creates so.
inline constexpr const char* NO_SETTINGS = "holds no settings";
bool holdsSettings(const LoadedDocument& doc);

// A setting read as a number: a float, or a whole number where a hand-edited file wrote one for
// a float. False, out untouched, for a setting of another kind. Node is a libconfig::Setting or
// a FlatSetting.
template <class Node>
bool numberValue(const Node& s, double& out) {
    switch (s.getType()) {
        case libconfig::Setting::TypeInt:
            out = static_cast<int>(s);
            return true;
        case libconfig::Setting::TypeInt64:
            out = static_cast<double>(static_cast<long long>(s));
            return true;
        case libconfig::Setting::TypeFloat:
            out = static_cast<double>(s);
            return true;
        default:
            return false;
    }
}

// Writes the document through a temporary file of its own beside the target, flushed to the
// card and renamed over the target (platform::replaceFile), so a power cut leaves either the
// old file or the new one. False when any step failed; the target is then untouched.
bool writeDocument(const libconfig::Config& doc, const std::string& systemPath);

// The document as the writer lays it out, in memory.
std::string documentText(const libconfig::Config& doc);

}  // namespace storage
