// The eight modes of the step page: what the program/step buttons, COPY, INIT, enter, back
// and page +/- do there.
#pragma once

namespace ui {

class UiScreenProgStep;

// Builds the page's eight mode objects into its state context (construction).
void installStepStates(UiScreenProgStep& page);

}  // namespace ui
