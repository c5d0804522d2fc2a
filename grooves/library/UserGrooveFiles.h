// The per-user groove lists beside the favourites: "favourites.txt" (content key in hexadecimal,
// tab, name) and "recent.txt" (content key, tab, groove id; newest first). A groove is recognised
// by its content key, so a copy of a favourite under another id is a favourite too.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvek::drums
{
struct RecentGroove
{
    std::uint64_t key = 0;
    std::string id;

    bool operator== (const RecentGroove&) const = default;
};

// Lines split at their first tab; the part before it is trimmed and read as hexadecimal; lines
// whose key part is blank are skipped. A line without a tab is all key, with an empty name or id.
// A later favourite line for the same key replaces the earlier name.
std::map<std::uint64_t, std::string> parseFavouriteGrooves (const juce::String& text);
std::vector<RecentGroove> parseRecentGrooves (const juce::String& text);
// The favourites file's text: per entry in key order the key in lowercase hexadecimal, a tab and
// the name, each line ended by CR LF; a lone CR LF for none.
juce::String formatFavouriteGrooves (const std::map<std::uint64_t, std::string>& favourites);
// The recent file's text: per entry the key in lowercase hexadecimal, a tab and the id, each line
// ended by CR LF.
juce::String formatRecentGrooves (const std::vector<RecentGroove>& recent);

// Replaces a list file with the text (UTF-8, no byte-order mark), its folder made first; a failure
// keeps the old file and answers "path: problem".
juce::Result writeListFile (const juce::File& file, const juce::String& text);

// The file's text when its modification time (asked of the file facts) differs from `seenTime`,
// which then takes the new time; the empty text for a file that is gone, not a regular file or larger
// than 4 MiB. None when the file is unchanged or is the empty juce::File.
std::optional<juce::String> readChangedListFile (const juce::File& file, std::int64_t& seenTime);
} // namespace halvek::drums
