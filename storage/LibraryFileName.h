// Library file names: which folder entries are library files, and the cleaning of names.
#pragma once

#include <string>
#include <string_view>

namespace storage {

// Cuts a name to maxLength characters and replaces every character whose lower-case form is
// outside the allowed set (letters, digits, blank and ;=@!#$%&'()+,-]^_`{}~) with "_".
std::string cleanLibraryName(std::string_view name, int maxLength);

// What a folder entry is to a library of one extension.
struct LibraryEntry {
    bool isLibraryFile = false;  // a visible name ending in "." + extension, exactly
    std::string foundName;       // the part before the last dot, as found
    std::string cleanName;       // foundName cleaned and cut
};

// Pure classification of an entry name: empty or hidden names, names without a dot, and other
// extensions (compared with case) are not library files.
LibraryEntry classifyLibraryEntry(std::string_view entryName, std::string_view extension,
                                  int maxLength);

// The load's test of one entry of a folder (a system path ending in "/"): a library file
// whose name is already clean is accepted as it is; one whose name is not is renamed to the
// cleaned name and accepted when that worked. An existing file of the cleaned name is never
// replaced: the entry is then passed over. Gives the name to use, or false.
bool matchLibraryFile(const std::string& folder, std::string_view entryName, std::string& outName,
                      std::string_view extension, int maxLength);

}  // namespace storage
