#include "ui/UiScreenProgPages.h"

namespace ui {}  // namespace ui
