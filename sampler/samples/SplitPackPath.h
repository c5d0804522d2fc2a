// Splitting a sample path into a pack path and an entry name.
#pragma once

#include <string>

namespace halvek::sampler
{
// True when the path is "<pack>.hsamples/<entry>" or "<pack>.hkit/<entry>" (markers tried in that
// order, at their first occurrence, with at least one character after the slash).
bool splitPackPath (const std::string& path, std::string& packPath, std::string& entryName);
} // namespace halvek::sampler
