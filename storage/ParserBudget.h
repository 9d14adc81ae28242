// What a text would cost the general configuration parser, found by one linear scan before it
// is handed over. That parser looks for a name among a group's members on every member it adds
// and grows an array or list in small steps, so its time grows with the square of the members
// of one group, array or list: a crafted file of a few kilobytes can hold a reader for seconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace storage {

// Pairs of members of one group the parser compares, summed over the groups: the two million
// allowed take it about a tenth of a second. A patch's root group has some 90,000.
inline constexpr std::uint64_t MAX_GROUP_MEMBER_PAIRS = 2'000'000;
// The same for the members of arrays and lists, which cost far less each: the calibration
// file's sixteen tables of 16,384 values hold about 2.1e9.
inline constexpr std::uint64_t MAX_ELEMENT_PAIRS = 4'000'000'000;

// True when the text is within both limits; otherwise false with the reason in why. The scan
// skips strings and comments; it may count a little more than the parser would find.
bool withinParserBudget(std::string_view text, std::string& why);

}  // namespace storage
