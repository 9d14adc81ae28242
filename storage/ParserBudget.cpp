/*
 * Scans the text once with a stack of the open groups, arrays and lists, each with its own count.
 * A new setting or comma adds the count of those before it, so the sums grow with the square of
 * the members. The scan stops as soon as a sum passes its limit.
 */
#include "storage/ParserBudget.h"

#include <vector>

namespace storage {
namespace {

struct Aggregate {
    bool group;
    std::uint64_t members;
};

// Index past the end of the comment or string starting at i, or i when none starts there.
std::size_t skipped(std::string_view text, std::size_t i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '#' || (c == '/' && next == '/')) {
        const std::size_t end = text.find('\n', i);
        return end == std::string_view::npos ? text.size() : end + 1;
    }
    if (c == '/' && next == '*') {
        const std::size_t end = text.find("*/", i + 2);
        return end == std::string_view::npos ? text.size() : end + 2;
    }
    if (c == '"') {
        for (std::size_t j = i + 1; j < text.size(); ++j) {
            // Steps over the escaped character, so an escaped quote does not end the string.
            if (text[j] == '\\') {
                ++j;
            } else if (text[j] == '"') {
                return j + 1;
            }
        }
        return text.size();
    }
    return i;
}

}  // namespace

bool withinParserBudget(std::string_view text, std::string& why) {
    // The first entry stands for the root group, which has no brace of its own. It is never
    // popped, so open.back() stays valid even after stray closing brackets.
    std::vector<Aggregate> open{{true, 0}};
    std::uint64_t groupPairs = 0;
    std::uint64_t elementPairs = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t past = skipped(text, i); past != i) {
            i = past;
            continue;
        }
        switch (text[i]) {
            case '{':
                open.push_back({true, 0});
                break;
            case '[':
            case '(':
                open.push_back({false, 0});
                break;
            case '}':
            case ']':
            case ')':
                if (open.size() > 1) open.pop_back();
                break;
            case '=':
            case ':':
                // Adds the count before raising it: four settings give 0+1+2+3 = 6 pairs.
                if (open.back().group) groupPairs += open.back().members++;
                break;
            case ',':
                // Four values have three commas and give 0+1+2 = 3 pairs. Commas directly inside a
                // group are ignored.
                if (!open.back().group) elementPairs += open.back().members++;
                break;
            default:
                break;
        }
        if (groupPairs > MAX_GROUP_MEMBER_PAIRS) {
            why = "too many settings in one group";
            return false;
        }
        if (elementPairs > MAX_ELEMENT_PAIRS) {
            why = "too many values in one array or list";
            return false;
        }
        ++i;
    }
    return true;
}

}  // namespace storage
