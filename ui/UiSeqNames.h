// The name a sequence screen shows for (bank, sequence): the current sequence's own name, else
// the sequence library's stored name.
#pragma once

#include <string>

namespace ui {

class PylonUiMain;

std::string sequenceName(const PylonUiMain& ui, int bank, int sequence);
std::string sequenceBankName(const PylonUiMain& ui, int bank);
// After the library moved names: the current position's stored name becomes the shown one.
void takeCurrentSequenceName(PylonUiMain& ui);

}  // namespace ui
