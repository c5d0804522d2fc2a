// Filling a sample's channel head from float samples in the pool's storage format.
#pragma once

#include "sampler/samples/SampleData.h"

namespace halvek::sampler
{
// Integer formats are scaled to the samples' peak, so quiet samples keep full resolution. Writes
// into `destination` when given (an arena slice), else into the channel's own storage.
void convertSamples (SampleData::Channel& channel, const float* samples, int n, int format, void* destination);
} // namespace halvek::sampler
