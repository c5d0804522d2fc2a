// Whether a path holds a kit's samples: the pack with the source's pack id, or a folder that has
// the source's probe files.
#pragma once

#include "kit/record/KitDescription.h"

#include <string>

namespace halvek::sampler
{
// Reads at most the first 28 bytes of a pack (never sealed, so no key is needed). Never throws.
bool probeSamplesPack (const SampleSource& source, const std::string& path) noexcept;
} // namespace halvek::sampler
