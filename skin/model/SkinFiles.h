// Reading skin files from outside: the caps on their size, nesting and keys, and the rule that
// every path a skin names stays inside the skin's folder (on disk or in a packed kit container).
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>

namespace halvek::drums::skin
{
// Far above any real skin: descriptions of a few hundred elements are tens of kilobytes.
inline constexpr std::uint64_t maxSkinTextBytes = 8ull * 1024 * 1024;
inline constexpr int maxSkinJsonNesting = 64;
inline constexpr int maxSkinIncludes = 32;

// The text of a skin file (plain, or an entry of a packed kit container), or the problem.
struct SkinText
{
    std::optional<juce::String> text;
    std::string problem;
};
SkinText readSkinText (const juce::File& file);

// Parses JSON text after checking its nesting and key counts; an empty answer means success.
std::string parseSkinJson (const juce::String& text, juce::var& parsed);

// The file that `relative` names from the folder `base`, when it lies inside `root` (textually,
// and through symbolic links for files on disk); nothing when it leaves it or is empty.
std::optional<juce::File> resolveInside (const juce::File& root, const juce::File& base, const std::string& relative);

// Whether the file is readable as a regular file or an entry of a packed kit container.
bool skinFileExists (const juce::File& file);
} // namespace halvek::drums::skin
