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

// Far above any real state: JUCE interns every type and property name in its identifier pool and
// keeps a tree's properties in a list searched on every insert, so both cost time by the square
// of their count.
inline constexpr std::size_t maxValueTreeProperties = 4096;   // per tree
inline constexpr std::size_t maxValueTreeNames = 16384;       // different names in one stream

// Returns the problem found, or nothing when the bytes hold exactly one well-formed tree: every
// count no larger than the bytes left, every length inside the data, no property name twice in one
// tree, no more properties per tree and different names than the limits above, nesting at most
// maxValueTreeDepth deep, and the whole input consumed.
std::optional<std::string> checkValueTreeStream (const void* data, std::size_t size);
} // namespace halvek
