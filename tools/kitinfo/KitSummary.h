// A short text summary of a kit record, as the kit inspector prints it.
#pragma once

#include "kit/record/KitDescription.h"

#include <string>

namespace halvek::sampler
{
std::string summariseKit (const KitDescription& kit);
} // namespace halvek::sampler
