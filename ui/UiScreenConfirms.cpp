#include "ui/UiScreenConfirms.h"

namespace ui {}  // namespace ui
