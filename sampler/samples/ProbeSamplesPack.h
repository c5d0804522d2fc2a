// Whether a path holds a kit's samples: the pack with the source's pack id, or a folder that has
// the source's probe files.
#pragma once

#include "kit/record/KitDescription.h"

#include <optional>
#include <string>

namespace halvek::sampler
{
// Reads at most the first 28 bytes of a pack (never sealed, so no key is needed). Never throws.
bool probeSamplesPack (const SampleSource& source, const std::string& path) noexcept;

// The pack id (32 lower-case hexadecimal digits) of the sample pack at the path, from its first
// 28 bytes; empty when the path is not a readable pack of version 1 or 2.
std::optional<std::string> readPackIdText (const std::string& path);
} // namespace halvek::sampler
