// The text key under which a kit's sample source is remembered.
#pragma once

#include "kit/record/KitDescription.h"

#include <string>

namespace halvek::sampler
{
// The pack id when there is one, else "folder:", the source's name, ":" and the first probe.
std::string sampleSourceKey (const SampleSource& source);
} // namespace halvek::sampler
