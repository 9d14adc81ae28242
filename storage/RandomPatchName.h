// Random names for patches, sequences and banks, made of listed English words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Indices and form chosen by four random bytes; exposed so the mapping can be checked.
struct RandomNameChoice {
    std::size_t adjective;
    std::size_t noun;
    std::size_t verb;
    int form;  // 0 adjective noun, 1 noun verb, 2 adjective noun verb
};

RandomNameChoice randomNameChoice(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                  std::uint8_t b4);

// Reads four single random bytes (a failed read counts as 0) and joins the chosen words with
// spaces. The caller fits the result to its own length limit.
std::string makeRandomPatchName();
