// Timbre selectors as the elements, the engine and the note messages number them.
#pragma once

inline constexpr int TIMBRE_NONE = -1;
inline constexpr int TIMBRE_A = 0;
inline constexpr int TIMBRE_B = 1;
inline constexpr int TIMBRE_BOTH = 2;
