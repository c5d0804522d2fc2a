// The one rule by which a sample path written in a kit description becomes the path to open.
#pragma once

#include "kit/record/KitDescription.h"

#include <string>

namespace halvek::sampler
{
// "@edits/<rest>" gives the kit's samples, ".edits/" and the rest; an absolute path stays as it
// is; anything else is the kit's samples, '/' and the path. No other normalisation.
std::string resolveSamplePath (const KitDescription& kit, const std::string& path);
} // namespace halvek::sampler
