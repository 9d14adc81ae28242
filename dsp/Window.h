// Analysis window generator for the spectrum analyser.
#pragma once

namespace Orvo {

// Window types: -2/-1 rectangular, 0 sinc^5, 1 Hann, 2 Hamming, 3 Gaussian, 4 Blackman-like,
// 6 sine, 7 Hann (periodic in n - 1), 8 triangular, 9 Blackman, 10 Blackman-Harris. Any other
// type writes nothing. The result is symmetric: the first half is mirrored onto the second.
void makeWindow(float* out, int n, int type);

}  // namespace Orvo
