// The parameter rows of each MORE-style page: element names (patch key, or the catalogue name
// of a global setting without one) in the order the page shows them.
#pragma once

#include <span>

namespace ui {

// The rows of a screen id; empty for a screen without a row table.
std::span<const char* const> morePageRowNames(int screenId);

}  // namespace ui
