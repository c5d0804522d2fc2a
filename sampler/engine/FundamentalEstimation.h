// Load-time analysis helpers: the fundamental of one recorded drum hit, and finding an
// articulation of a prepared piece by name with the "Regular"/"Default" fallback.
#pragma once

#include "sampler/engine/PreparedDrum.h"

#include <cstdint>

namespace halvek::sampler
{
// The centre frequency of the lowest strong, prominent, well-separated spectral peak between
// 30 and 1500 Hz of the hit's ring, or 0 when no estimate can be made. Load threads only.
double estimateFundamental (const float* samples, std::int32_t count, double sampleRate);

// Index of the articulation named exactly `name`; for an empty name, "Regular" or "Default"
// without an exact match, the first articulation named "Regular" or "Default", else 0; -1 when
// none fits. Never allocates: safe on the audio thread.
std::int32_t findArticulation (const PreparedPiece& piece, const char* name, std::size_t length);
} // namespace halvek::sampler
