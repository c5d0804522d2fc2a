// How the custom kit reader finds the installed kits it takes pieces from.
#pragma once

#include <functional>
#include <string>

namespace halvek::sampler
{
// (kit name, path text) to the installed kit's file path; empty for a kit it does not know.
// The kit host makes one per load over its own copy of the kit table, so it needs no lock.
using KitResolver = std::function<std::string (const std::string& kitName, const std::string& pathText)>;
} // namespace halvek::sampler
