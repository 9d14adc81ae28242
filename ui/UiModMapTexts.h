// The text ids the modulation-map page shows for the values of a slot's choice fields.
#pragma once

namespace ui {

// Each returns the "NONE" text for a value outside its field's range.
int modMapSourceText(int value);
int modMapControllerText(int value);
int modMapFunctionText(int value);
int modMapFunctionDestText(int value);
int modMapDestinationText(int value);

}  // namespace ui
