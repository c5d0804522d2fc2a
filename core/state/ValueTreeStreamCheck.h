// A bounded walk over JUCE's binary value-tree stream format, run on outside bytes (a host's
// saved session, a preset) before juce::ValueTree::readFromStream sees them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace halvek
{
// Deepest nesting of trees and arrays accepted.
inline constexpr int maxValueTreeDepth = 64;

// Returns the problem found, or nothing when the bytes hold exactly one well-formed tree: every
// count no larger than the bytes left, every length inside the data, no property name twice in one
// tree, nesting at most maxValueTreeDepth deep, and the whole input consumed.
std::optional<std::string> checkValueTreeStream (const void* data, std::size_t size);
} // namespace halvek
