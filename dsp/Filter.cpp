/*
 * Stores the sample rate and allocates the zeroed 256-sample work buffer.
 */
#include "dsp/Filter.h"

namespace Orvo {

Filter::Filter(int sampleRate) : sampleRate_(sampleRate), workBuffer_(WORK_BUFFER_LENGTH, 0.0f) {}

Filter::~Filter() = default;

}  // namespace Orvo
