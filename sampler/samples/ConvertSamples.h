// Filling a sample's channel head from float samples in the pool's storage format.
#pragma once

#include "sampler/samples/SampleData.h"

namespace halvek::sampler
{
// Integer formats are scaled to the samples' peak, so quiet samples keep full resolution. Writes
// into `destination` when given (an arena slice), else into the channel's own storage.
void convertSamples (SampleData::Channel& channel, const float* samples, int n, int format, void* destination);

// The same conversion into the 24-bit format straight from stored 24-bit PCM: `n` samples of 3
// little-endian bytes, `step` bytes apart (3 x the file's channels). Gives exactly the head that
// convertSamples gives for the samples' float values, without converting them to floats first.
void convertStored24 (SampleData::Channel& channel, const std::uint8_t* stored, int step, int n, void* destination);
} // namespace halvek::sampler
