// Groove ids ("/" separated everywhere), the library roots, linked grooves and their display
// names, and the rules that keep an id inside its folder.
#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <vector>

namespace halvek::drums
{
inline constexpr std::string_view userGroovesRoot = "User Grooves";
inline constexpr std::string_view linkedGroovesRoot = "Linked Grooves";

// Equal to a library root, or a root followed by "/".
bool isLibraryGrooveId (std::string_view id);

// A relative groove path that may be joined to a folder: not empty, no empty, "." or ".." part,
// no backslash or NUL, and no leading "/" or "~".
bool isSafeGroovePath (std::string_view path);

// The folder's child at a safe relative path that stays inside the folder; the empty text else.
std::string childInside (const juce::File& folder, std::string_view relativePath);

struct LinkedGroove
{
    std::string name;
    juce::File file;

    bool operator== (const LinkedGroove&) const = default;
};

// Display names of links, unique ignoring case, in link order.
std::vector<LinkedGroove> linkedGrooves (const std::vector<juce::File>& links);

// The "grooveLinks" setting: one absolute path a line, trimmed, anything from a tab on ignored;
// empty lines, relative paths and "/" itself are skipped.
std::vector<juce::File> parseGrooveLinks (const juce::String& text);

// The id after its last "/" and before its last ".".
std::string grooveNameFromId (std::string_view id);
} // namespace halvek::drums
